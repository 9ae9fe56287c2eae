#!/usr/bin/env bash
# Builds the library and the benchmark (Release, gcc), writes data files of
# 10^4, 10^5 and 10^6 records of every kind a report reads (kept in
# build/bench-data), and prints the table of every report export against
# `wc -l` on the same file.
#   bash scripts/bench.sh [N...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
data=build/bench-data
sizes=("$@")
((${#sizes[@]})) || sizes=(10000 100000 1000000)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDODOVE_TESTS=OFF -DDODOVE_BENCH=ON \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$build" -j "$(nproc)" >"$build.log" || { cat "$build.log"; exit 1; }

mkdir -p "$data"
for kind in sessions numbered links transfers lines; do
  for n in "${sizes[@]}"; do
    [[ -s "$data/$kind-$n.dat" ]] || "$build/bench/bench_data" "$kind" "$n" "$data/$kind-$n.dat"
  done
done
"$build/bench/dodove_bench" "$build/libdodove.so" "$data" "${sizes[@]}" \
  --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1 | grep -v '^DODOVE\|^Starting\|^$' | tee "$build/table.txt"
