#!/usr/bin/env bash
# Checks the release bundles scripts/bundle.sh left in dist/: each holds
# exactly the files listed here, and each works where it is unpacked: its
# command makes the golden detail table, the Windows zip's header, import
# libraries and .def files link C hosts with MinGW's and LLVM's tools that
# run beside the DLL (tests/install/win32_hosts.cmake), the Debian package
# passes lintian without errors and its systemd examples pass
# systemd-analyze. Installing the .deb on a clean machine is
# scripts/check-deb.sh.
#   scripts/check-bundles.sh [linux|deb|win32 ...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

targets=("$@")
((${#targets[@]})) || targets=(linux deb win32)

for target in "${targets[@]}"; do
  cache=build/bundle-$target/CMakeCache.txt
  [[ -f $cache ]] && break
done
[[ -f $cache ]] || { echo "check-bundles.sh: no build/bundle-*; run scripts/bundle.sh first" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache")
major=${version%%.*}
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT

data=$root/tests/golden/data/sessions_normal.dat
want=$root/tests/golden/expected/detail_all.txt
# The examples every Linux install carries in its doc folder, and the zip in contrib/.
examples="binkd.logrotate cp850.frames dodove-history.cron dodove-keep.service dodove-keep.timer dodove-stats.cron dodove-stats.service dodove-stats.timer"

# contents BUNDLE TOP LISTING-COMMAND... : the files (not folders) it holds,
# below its top folder TOP, must be exactly those given on standard input.
contents() {
  local bundle=$1 top=$2
  shift 2
  if ! diff -u <(sort) <("$@" "$bundle" | grep -v '/$' | sed "s|^$top/||" | sort); then
    echo "$bundle: unexpected contents" >&2
    exit 1
  fi
}

check_linux() {
  local bundle tree e
  bundle=dist/dodove-$version-linux-$(uname -m | tr '[:upper:]' '[:lower:]').tar.gz
  contents "$bundle" "$(basename "$bundle" .tar.gz)" tar tzf <<LIST
bin/dodove
include/dodove.h
lib/libdodove.so
lib/libdodove.so.$major
lib/libdodove.so.$version
lib/cmake/dodove/dodoveConfig.cmake
lib/cmake/dodove/dodoveConfigVersion.cmake
lib/cmake/dodove/dodoveTargets.cmake
lib/cmake/dodove/dodoveTargets-release.cmake
lib/pkgconfig/dodove.pc
share/doc/dodove/LICENSE
share/doc/dodove/README.md
$(for e in $examples; do echo "share/doc/dodove/examples/$e"; done)
share/man/man1/dodove.1
LIST
  tar xzf "$bundle" -C "$check"
  tree=$check/$(basename "$bundle" .tar.gz)
  "$tree/bin/dodove" detail --data "$data" --report "$check/linux.txt" >/dev/null
  cmp "$check/linux.txt" "$want"
  echo "$bundle: contents as listed; works unpacked"
}

check_deb() {
  local bundle multiarch tree depends unit e
  bundle=dist/dodove_${version}_$(dpkg --print-architecture).deb
  multiarch=$(gcc -print-multiarch)
  contents "$bundle" . sh -c 'dpkg-deb --fsys-tarfile "$0" | tar t' <<LIST
usr/bin/dodove
usr/include/dodove.h
usr/lib/$multiarch/libdodove.so
usr/lib/$multiarch/libdodove.so.$major
usr/lib/$multiarch/libdodove.so.$version
usr/lib/$multiarch/cmake/dodove/dodoveConfig.cmake
usr/lib/$multiarch/cmake/dodove/dodoveConfigVersion.cmake
usr/lib/$multiarch/cmake/dodove/dodoveTargets.cmake
usr/lib/$multiarch/cmake/dodove/dodoveTargets-release.cmake
usr/lib/$multiarch/pkgconfig/dodove.pc
usr/share/doc/dodove/README.md
usr/share/doc/dodove/changelog.gz
usr/share/doc/dodove/copyright
$(for e in $examples; do echo "usr/share/doc/dodove/examples/$e"; done)
usr/share/man/man1/dodove.1.gz
LIST
  # dpkg-shlibdeps names the packages of the libraries the binaries load.
  depends=$(dpkg-deb -f "$bundle" Depends)
  for p in libc6 libstdc++6 zlib1g; do
    if [[ ", $depends" != *", $p "* ]]; then
      echo "$bundle: Depends ($depends) lacks $p" >&2
      exit 1
    fi
  done
  lintian --fail-on error "$bundle"

  tree=$check/deb
  dpkg-deb -x "$bundle" "$tree"
  LD_LIBRARY_PATH=$tree/usr/lib/$multiarch "$tree/usr/bin/dodove" detail --data "$data" \
    --report "$check/deb.txt" >/dev/null
  cmp "$check/deb.txt" "$want"
  # The units as shipped, with the command where it was unpacked; the man
  # page they name is not installed here.
  for unit in "$tree"/usr/share/doc/dodove/examples/*.{service,timer}; do
    sed "s|/usr/bin/dodove|$tree/usr/bin/dodove|" "$unit" >"$check/$(basename "$unit")"
  done
  systemd-analyze verify --man=no "$check"/*.service "$check"/*.timer
  echo "$bundle: contents as listed; no lintian errors; works unpacked; units verified"
}

check_win32() {
  local bundle tree
  bundle=dist/dodove-$version-win32.zip
  contents "$bundle" "$(basename "$bundle" .zip)" unzip -Z1 <<LIST
LICENSE
README.md
bin/DODove.dll
bin/dodove.exe
include/dodove.h
lib/DODove-msvc.def
lib/DODove.def
lib/DODove.lib
lib/libDODove.dll.a
$(for e in $examples; do echo "contrib/$e"; done)
LIST
  export WINEDEBUG=-all
  export WINEPREFIX=${WINEPREFIX:-$root/build/win32/wineprefix}
  mkdir -p "$(dirname "$WINEPREFIX")"
  unzip -q "$bundle" -d "$check"
  tree=$check/$(basename "$bundle" .zip)
  for e in $examples; do cmp "$tree/contrib/$e" "contrib/$e"; done
  (cd "$check" && wine "$tree/bin/dodove.exe" detail --data "$data" --report win32.txt >/dev/null)
  cmp "$check/win32.txt" "$want"
  # C hosts built every way from the zip's header, import libraries and
  # .def files, each calling all 19 exports.
  cmake -DTREE="$tree" -DWORK="$check/hosts" -DSOURCE="$root/tests/install" \
    -DGOLDEN="$root/tests/golden" -DREADME="$tree/README.md" -DEMULATOR=wine \
    -DCC=i686-w64-mingw32-gcc-win32 -DDLLTOOL=i686-w64-mingw32-dlltool -DLLVM_DLLTOOL=llvm-dlltool \
    -DLLVM_READOBJ=llvm-readobj -DCLANG=clang -DLLD_LINK=lld-link -P tests/install/win32_hosts.cmake
  # The wine server these runs started, by its prefix.
  wineserver -k || true
  echo "$bundle: contents as listed; works unpacked; hosts linked every way"
}

for target in "${targets[@]}"; do
  case $target in
    linux | deb | win32) "check_$target" ;;
    *) echo "check-bundles.sh: unknown target $target (linux, deb, win32)" >&2; exit 2 ;;
  esac
done
