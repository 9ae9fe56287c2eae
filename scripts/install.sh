#!/usr/bin/env bash
# Builds dodove's Debian package (scripts/bundle.sh deb, which installs what
# the build needs) and installs it with apt, so that `dodove`, `man dodove`
# and the daily-statistics examples in /usr/share/doc/dodove/examples are on
# the machine. Run as root on Debian 12. The build's lines go to standard
# error; standard output holds the installed command's path.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=$(bash scripts/bundle.sh deb | tail -n 1)
[[ -f $deb ]] || { echo "install.sh: scripts/bundle.sh deb made no package" >&2; exit 1; }

# man-db shows the manual page; a minimal system may lack it.
packages=("$deb")
command -v man >/dev/null || packages+=(man-db)
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# apt needs its lists for man-db on a machine that never fetched them.
if ((${#packages[@]} > 1)) && ! apt-cache show man-db >/dev/null 2>&1; then
  apt-get -o DPkg::Lock::Timeout=900 update -qq >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
if ! apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${packages[@]}" \
  >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
echo "install.sh: installed $(basename "$deb"); try: dodove --help, man dodove," \
  "ls /usr/share/doc/dodove/examples" >&2
command -v dodove
