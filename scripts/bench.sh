#!/usr/bin/env bash
# Builds the library and the benchmark (Release, gcc), and DODove.dll with
# its timing host (mingw-w64, run under Wine); writes data files of 10^4,
# 10^5 and 10^6 records of every kind a report reads (kept in
# build/bench-data), and prints one table of every report export through
# libdodove.so and through DODove.dll against `wc -l` on the same file,
# with peak memory.
#   bash scripts/bench.sh [N...]
# DODOVE_BENCH_SO and DODOVE_BENCH_DLL time other builds of the two
# libraries (an older commit's, say) with the same hosts and data.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
data=$root/build/bench-data
sizes=("$@")
((${#sizes[@]})) || sizes=(10000 100000 1000000)

. scripts/bench-build.sh dll_bench

so=${DODOVE_BENCH_SO:-$build/libdodove.so}
dll=${DODOVE_BENCH_DLL:-$win32/DODove.dll}

mkdir -p "$data"
for kind in sessions numbered links transfers lines; do
  for n in "${sizes[@]}"; do
    [[ -s "$data/$kind-$n.dat" ]] || "$build/bench/bench_data" "$kind" "$n" "$data/$kind-$n.dat"
  done
done

# One wine server for every Wine process of the run.
export WINEDEBUG=-all WINEPREFIX=$win32/wineprefix
wineserver -p >/dev/null 2>&1 || true
wineboot -i >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

"$build/bench/dodove_bench" "$so" "$data" "${sizes[@]}" --dll="$dll" --dll-host="$win32/dll_bench.exe" \
  --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1 |
  grep -v '^DODOVE\|^Starting\|^$' | tee "$build/table.txt"
