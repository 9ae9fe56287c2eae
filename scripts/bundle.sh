#!/usr/bin/env bash
# Makes the release bundles in dist/:
#   dodove-VERSION-linux-ARCH.tar.gz  the installed tree: the command, its
#                                     manual page, libdodove.so, dodove.h,
#                                     the CMake package, dodove.pc and the
#                                     daily-statistics examples
#   dodove_VERSION_ARCH.deb           the same for Debian, installed under
#                                     /usr (the library in the multiarch
#                                     folder), dependencies from dpkg-shlibdeps
#   dodove-VERSION-win32.zip          DODove.dll, dodove.exe, dodove.h,
#                                     the import libraries libDODove.dll.a and
#                                     DODove.lib, DODove.def and
#                                     DODove-msvc.def, contrib/, README, license
# Some of them only: scripts/bundle.sh linux | deb | win32 ...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

targets=("$@")
((${#targets[@]})) || targets=(linux deb win32)

# The Linux bundles need only the command's build and dpkg's tools; the
# Windows one needs mingw-w64 as well.
deps=deb
for target in "${targets[@]}"; do
  [[ $target == win32 ]] && deps=full
done
if [[ $deps == full ]]; then bash scripts/install-deps.sh; else bash scripts/install-deps.sh deb; fi
jobs=${DODOVE_JOBS:-$(nproc)}
mkdir -p dist
# The package's changelog is dated by the last commit, not by the build.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && commit_time=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$commit_time
fi

for target in "${targets[@]}"; do
  build=build/bundle-$target
  generator=
  case $target in
    linux) args=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
    deb) args=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DDODOVE_DEB=ON
      -DCMAKE_INSTALL_PREFIX=/usr)
      generator=(-G DEB) ;;
    win32) args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake) ;;
    *) echo "bundle.sh: unknown target $target (linux, deb, win32)" >&2; exit 2 ;;
  esac
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDODOVE_TESTS=OFF -DDODOVE_BENCH=OFF \
    "${args[@]}" >/dev/null
  # Standard output holds the bundles' paths alone; the build's lines go
  # to standard error.
  cmake --build "$build" -j "$jobs" >&2
  rm -f "$build"/dodove-*.tar.gz "$build"/dodove-*.zip "$build"/dodove_*.deb
  (cd "$build" && cpack ${generator:+"${generator[@]}"} >/dev/null)
  for bundle in "$build"/dodove-*.tar.gz "$build"/dodove-*.zip "$build"/dodove_*.deb; do
    [[ -e $bundle ]] || continue
    cp "$bundle" dist/
    echo "$root/dist/$(basename "$bundle")"
  done
done
