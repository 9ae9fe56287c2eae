#!/usr/bin/env bash
# Installs what building and testing dodove needs on Debian 12, skipping
# packages that are already there. Run as root.
set -euo pipefail

# "demo" installs only what the Linux build of the command needs.
# "deb" adds what the Linux release bundles need: dpkg-shlibdeps and file,
# which cpack uses to find the binaries.
if [[ "${1:-}" == demo ]]; then
  packages=(cmake ninja-build g++ libcli11-dev zlib1g-dev libsqlite3-dev)
elif [[ "${1:-}" == deb ]]; then
  packages=(cmake ninja-build g++ libcli11-dev zlib1g-dev libsqlite3-dev dpkg-dev file)
else
  # llvm's llvm-dlltool makes DODove.lib; lld's lld-link links the tests'
  # host of it as Microsoft's linker would. time (GNU time) measures the
  # peak memory of the ingest's hostile-input test. locales has the
  # sources the paths test makes the German and Russian locales of from,
  # which set Wine's ANSI code page.
  packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev groff-base
    libbenchmark-dev libcli11-dev zlib1g-dev libsqlite3-dev sqlite3 pkg-config g++-mingw-w64-i686 libz-mingw-w64-dev
    llvm lld
    wine wine32 zip unzip chromium fonts-dejavu-core dpkg-dev file lintian systemd binkd crashmail
    ifcico ifmail socat time locales)
fi

# wine32 is an i386 package.
if [[ " ${packages[*]} " == *" wine32 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  arch_p="$p"
  [[ "$p" == wine32 ]] && arch_p="wine32:i386"
  if ! dpkg-query -W -f='${Status}' "$arch_p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$arch_p")
  fi
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  # A package's service is not started (binkd's, nor the inetd that ifcico
  # brings and adds its fido ports to): the tests start their own daemons
  # on 127.0.0.1, never the system's.
  if [[ ! -e /usr/sbin/policy-rc.d ]]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  log=$(mktemp)
  if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  rm -f "$log"
fi
