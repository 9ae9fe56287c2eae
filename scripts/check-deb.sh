#!/usr/bin/env bash
# Builds the Debian package and installs it as a sysop would, on a machine
# that is thrown away afterwards: it installs and removes packages for the
# whole system. Run it as root on a fresh Debian 12 machine, container or
# chroot:
#   bash scripts/check-deb.sh --throwaway-root
# Steps: note the installed packages; build the .deb (scripts/bundle.sh
# deb installs the build's packages); purge everything the build added, so
# the machine is as it was; `apt-get install ./dodove_...deb` and show what
# it pulled; then the command, its manual page, the loader's cache, a C
# host built with pkg-config and one with the CMake package, lintian, the
# systemd examples, and a clean purge.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ "${1:-}" != --throwaway-root ]]; then
  echo "check-deb.sh installs and purges system packages; run it on a throwaway machine" \
    "as: bash scripts/check-deb.sh --throwaway-root" >&2
  exit 2
fi

export DEBIAN_FRONTEND=noninteractive
step() { printf '\n=== %s\n' "$*"; }
fail() { echo "check-deb.sh: $*" >&2; exit 1; }
installed() { dpkg-query -W -f '${db:Status-Abbrev} ${Package}:${Architecture}\n' | awk '$1 == "ii" { print $2 }' | sort; }
apt_install() { apt-get install -y -qq --no-install-recommends "$@" >/dev/null; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
installed >"$work/before"

step "Building the package"
deb=$(bash scripts/bundle.sh deb | tail -n 1)
[[ -f $deb ]] || fail "scripts/bundle.sh deb made no package"
cp "$deb" "$work/"
deb=$work/$(basename "$deb")
echo "$deb"

step "Purging what the build installed"
installed >"$work/built"
mapfile -t added < <(comm -13 "$work/before" "$work/built")
echo "${#added[@]} packages"
((${#added[@]} == 0)) || apt-get purge -y -qq "${added[@]}" >/dev/null
installed >"$work/purged"
if ! diff -u "$work/before" "$work/purged"; then
  fail "the purge did not bring the package set back to where it was"
fi

step "apt-get install ./$(basename "$deb")"
apt_install "$deb"
installed >"$work/after"
echo "installed: $(comm -13 "$work/before" "$work/after" | tr '\n' ' ')"
echo "Depends: $(dpkg-query -W -f '${Depends}' dodove)"
[[ -n $(dpkg-query -W -f '${Depends}' dodove) ]] || fail "the package depends on nothing"
if ldd /usr/bin/dodove | grep 'not found'; then
  fail "/usr/bin/dodove misses libraries"
fi
ldconfig -p | grep -q 'libdodove\.so\.[0-9]* ' || fail "libdodove is not in the loader's cache"
# Examples only: nothing is set up to run.
if dpkg -L dodove | grep -E '^/(etc|lib/systemd|usr/lib/systemd|var)/'; then
  fail "the package installs files that run or configure something"
fi

step "dodove demo"
data=$root/tests/golden/data/sessions_normal.dat
want=$root/tests/golden/expected/detail_all.txt
(cd "$work" && dodove demo demo >demo.out)
[[ -s $work/demo/report.txt && -s $work/demo.out ]] || fail "dodove demo made no report"
iconv -f CP437 -t UTF-8 "$work/demo/report.txt" | head -n 12
dodove detail --data "$data" --report "$work/detail.txt" >/dev/null
cmp "$work/detail.txt" "$want"

step "The history: /var/lib/dodove, dodove keep and dodove stats --db as ftn"
[[ $(stat -c '%U:%G %a' /var/lib/dodove) == "ftn:ftn 750" ]] ||
  fail "/var/lib/dodove is $(stat -c '%U:%G %a' /var/lib/dodove), not ftn:ftn 750"
logs=$(mktemp -d /tmp/dodove-logs.XXXXXX)
chmod 755 "$logs"
for pid in 11 12; do
  printf '%s\n' "+ 14 Mar 10:$pid:00 [$pid] incoming session with 192.0.2.$pid (4000)" \
    "+ 14 Mar 10:$pid:01 [$pid] addr: 2:5020/$pid@fidonet" \
    "+ 14 Mar 10:$pid:02 [$pid] done (from 2:5020/$pid@fidonet, OK, S/R: 0/1 (0/5$pid bytes))" \
    "  14 Mar 10:$pid:02 [$pid] session closed, quitting..."
done >"$logs/binkd.log"
chmod 644 "$logs/binkd.log"
runuser -u ftn -- dodove keep "$logs/binkd.log" --year 2026
runuser -u ftn -- dodove keep "$logs/binkd.log" --year 2026 2>&1 | grep -q '^dodove: 0 sessions added' ||
  fail "the second keep added sessions"
[[ $(stat -c '%U:%G %a' /var/lib/dodove/history.sqlite) == "ftn:ftn 640" ]] ||
  fail "the history is $(stat -c '%U:%G %a' /var/lib/dodove/history.sqlite), not ftn:ftn 640"
runuser -u ftn -- dodove stats --db --since 2026-03-14 --until 2026-03-14 --report - >"$work/db.txt"
dodove stats "$logs/binkd.log" --year 2026 --report - >"$work/logs.txt"
cmp "$work/db.txt" "$work/logs.txt" || fail "stats --db differs from stats on the log"
iconv -f CP437 -t UTF-8 "$work/db.txt" | head -n 6
rm -rf "$logs" /var/lib/dodove/history.sqlite*

step "man dodove"
apt_install man-db
man -P cat dodove >"$work/man.txt"
if ! grep -q '^NAME' "$work/man.txt" || ! grep -q 'dodove stats' "$work/man.txt"; then
  fail "man dodove does not show the manual page"
fi
head -n 8 "$work/man.txt"

step "A C host built with pkg-config and with the CMake package"
apt_install gcc libc6-dev pkg-config cmake make
version=$(dpkg-query -W -f '${Version}' dodove)
[[ $(pkg-config --modversion dodove) == "$version" ]] || fail "pkg-config --modversion: not $version"
echo "pkg-config --cflags --libs dodove: $(pkg-config --cflags --libs dodove)"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Wpedantic -Werror tests/install/host.c $(pkg-config --cflags --libs dodove) \
  -o "$work/pc-host"
"$work/pc-host" "$data" "$work/pc-host.txt"
cmp "$work/pc-host.txt" "$want"
cmake -S tests/install/consumer -B "$work/cmake-host" -DDODOVE_VERSION="$version" >/dev/null
cmake --build "$work/cmake-host" >/dev/null
"$work/cmake-host/host" "$data" "$work/cmake-host.txt" >/dev/null
cmp "$work/cmake-host.txt" "$want"
grep -q '^dodove_DIR:PATH=/usr/lib/.*/cmake/dodove$' "$work/cmake-host/CMakeCache.txt" ||
  fail "find_package(dodove) did not find the installed package"

step "lintian"
apt_install lintian
lintian --fail-on error "$deb"

step "The systemd examples"
apt_install systemd
systemd-analyze verify /usr/share/doc/dodove/examples/dodove-stats.service \
  /usr/share/doc/dodove/examples/dodove-stats.timer \
  /usr/share/doc/dodove/examples/dodove-keep.service \
  /usr/share/doc/dodove/examples/dodove-keep.timer

step "apt-get purge dodove"
apt-get purge -y -qq dodove >/dev/null
[[ ! -e /usr/bin/dodove && ! -e /usr/share/doc/dodove && ! -e /var/lib/dodove ]] ||
  fail "files left after the purge"
if ldconfig -p | grep 'libdodove'; then
  fail "libdodove is still in the loader's cache"
fi

step "the package installs, works and goes away cleanly"
