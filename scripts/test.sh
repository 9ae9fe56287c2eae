#!/usr/bin/env bash
# Builds everything and runs every test: the Linux library with gcc (warnings
# as errors), the same with clang under AddressSanitizer and UBSan, and the
# 32-bit Windows DLL with mingw-w64, whose tests run under Wine, and a bounded
# fuzzing run of every libFuzzer target. The golden cases are the same files
# for all three builds, so the targets must agree byte for byte. Last, it
# makes the release bundles (tar.gz, .deb, zip) and checks what they hold.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

jobs=${DODOVE_JOBS:-$(nproc)}  # DODOVE_JOBS caps it on a shared machine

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
# bundle.sh's standard output is the bundles' paths and nothing else.
bundles=$(bash scripts/bundle.sh)
printf '%s\n' "$bundles"
[[ $(printf '%s\n' "$bundles" | wc -l) -eq 3 ]] || { echo "bundle.sh printed more than the three bundles' paths" >&2; exit 1; }
while IFS= read -r f; do
  [[ -f $f ]] || { echo "bundle.sh printed \"$f\", which is no bundle" >&2; exit 1; }
done <<<"$bundles"
bash scripts/check-bundles.sh

step "all passed"
