#!/usr/bin/env bash
# Builds everything and runs every test: the Linux library with gcc (warnings
# as errors), the same with clang under AddressSanitizer and UBSan, and the
# 32-bit Windows DLL with mingw-w64, whose tests run under Wine, and a bounded
# fuzzing run of every libFuzzer target. The golden cases are the same files
# for all three builds, so the targets must agree byte for byte. Last, it
# makes both release bundles and checks what they hold.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

jobs=$(nproc)

step() { printf '\n=== %s\n' "$*"; }

step "Linux, gcc"
cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Release -DDODOVE_WERROR=ON -DDODOVE_BENCH=ON \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc --output-on-failure -j "$jobs"

step "Linux, clang with AddressSanitizer and UBSan"
cmake -S . -B build/clang-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDODOVE_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDODOVE_SANITIZE=ON >/dev/null
cmake --build build/clang-asan -j "$jobs"
ctest --test-dir build/clang-asan --output-on-failure -j "$jobs"

step "Fuzzing, ${DODOVE_FUZZ_SECONDS:-20} s a target"
bash scripts/fuzz.sh "${DODOVE_FUZZ_SECONDS:-20}"

step "Windows, mingw-w64 i686, tests under Wine"
export WINEDEBUG=-all
export WINEPREFIX="$root/build/win32/wineprefix"
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release -DDODOVE_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build/win32 -j "$jobs"
# Keep one wine server for all the tests: each start of a program would
# otherwise pay for a new one. The first start of a fresh Wine prefix takes
# a while; do it once, alone.
wineserver -k >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1 || true
wineboot -i >/dev/null 2>&1 || true
ctest --test-dir build/win32 --output-on-failure -j "$jobs"
wineserver -k || true

step "Release bundles"
bash scripts/bundle.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/bundle-linux/CMakeCache.txt)
major=${version%%.*}
linux_bundle=dist/dodove-$version-linux-$(uname -m | tr A-Z a-z).tar.gz
win32_bundle=dist/dodove-$version-win32.zip
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT

# contents BUNDLE LISTING-COMMAND... : the files (not folders) it holds
# must be exactly those given on standard input, below its top folder.
contents() {
  local bundle=$1 top
  shift
  top=$(basename "$bundle" .zip)
  top=${top%.tar.gz}
  if ! diff -u <(sort) <("$@" "$bundle" | grep -v '/$' | sed "s|^$top/||" | sort); then
    echo "$bundle: unexpected contents" >&2
    exit 1
  fi
}
contents "$linux_bundle" tar tzf <<LIST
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
share/man/man1/dodove.1
LIST
contents "$win32_bundle" unzip -Z1 <<LIST
LICENSE
README.md
bin/DODove.dll
bin/dodove.exe
include/dodove.h
lib/DODove.def
lib/libDODove.dll.a
LIST

# Unpacked anywhere, each bundle works: its command makes the golden
# detail table, and on Windows a C host links with the shipped header and
# import library and runs beside the DLL.
data=$root/tests/golden/data/sessions_normal.dat
want=$root/tests/golden/expected/detail_all.txt
tar xzf "$linux_bundle" -C "$check"
linux_tree=$check/$(basename "$linux_bundle" .tar.gz)
"$linux_tree/bin/dodove" detail --data "$data" --report "$check/linux.txt" >/dev/null
cmp "$check/linux.txt" "$want"
unzip -q "$win32_bundle" -d "$check"
win32_tree=$check/$(basename "$win32_bundle" .zip)
(cd "$check" && wine "$win32_tree/bin/dodove.exe" detail --data "$data" --report win32.txt >/dev/null)
cmp "$check/win32.txt" "$want"
i686-w64-mingw32-gcc-win32 -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$win32_tree/include" \
  tests/install/host.c -L"$win32_tree/lib" -lDODove -o "$win32_tree/bin/host.exe"
(cd "$check" && wine "$win32_tree/bin/host.exe" "$data" host.txt >/dev/null)
cmp "$check/host.txt" "$want"
echo "$linux_bundle and $win32_bundle: contents as listed; both work unpacked"

step "all passed"
