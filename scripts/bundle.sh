#!/usr/bin/env bash
# Makes the release bundles in dist/:
#   dodove-VERSION-linux-ARCH.tar.gz  the installed tree: the command, its
#                                     manual page, libdodove.so, dodove.h,
#                                     the CMake package and dodove.pc
#   dodove-VERSION-win32.zip          DODove.dll, dodove.exe, dodove.h,
#                                     libDODove.dll.a and DODove.def, README,
#                                     license
# Either target alone: scripts/bundle.sh linux | win32.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

targets=("$@")
((${#targets[@]})) || targets=(linux win32)

bash scripts/install-deps.sh
jobs=$(nproc)
mkdir -p dist

for target in "${targets[@]}"; do
  build=build/bundle-$target
  case $target in
    linux) args=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
    win32) args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake) ;;
    *) echo "bundle.sh: unknown target $target (linux, win32)" >&2; exit 2 ;;
  esac
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDODOVE_TESTS=OFF "${args[@]}" >/dev/null
  cmake --build "$build" -j "$jobs"
  rm -f "$build"/dodove-*.tar.gz "$build"/dodove-*.zip
  (cd "$build" && cpack >/dev/null)
  for bundle in "$build"/dodove-*.tar.gz "$build"/dodove-*.zip; do
    [[ -e $bundle ]] || continue
    cp "$bundle" dist/
    echo "$root/dist/$(basename "$bundle")"
  done
done
