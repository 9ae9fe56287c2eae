# Sourced by scripts/bench.sh and scripts/report-diff.sh (from the tree's
# root, with root set): builds the library and the benchmark hosts (Release,
# gcc) in $build, DODove.dll in $win32 (mingw-w64), and the Windows hosts
# (static runtime, as the tests' hosts are) named in its arguments.
build=$root/build/bench
win32=$root/build/bench-win32
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDODOVE_TESTS=OFF -DDODOVE_BENCH=ON \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$build" -j "${DODOVE_JOBS:-$(nproc)}" >"$build.log" || { cat "$build.log"; exit 1; }
cmake -S . -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDODOVE_TESTS=OFF -DDODOVE_CLI=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$win32" -j "${DODOVE_JOBS:-$(nproc)}" >"$win32.log" || { cat "$win32.log"; exit 1; }
for host in "$@"; do
  i686-w64-mingw32-g++-win32 -std=c++20 -O2 -Wall -Wextra -I"$root/tests" -I"$root/include" \
    "bench/$host.cpp" -static-libgcc -static-libstdc++ -o "$win32/$host.exe"
done
