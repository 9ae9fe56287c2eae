#!/usr/bin/env bash
# Builds the library and the benchmark (Release, gcc), and DODove.dll with
# its timing host (mingw-w64, run under Wine); writes data files of 10^4,
# 10^5 and 10^6 records of every kind a report reads (kept in
# build/bench-data), and prints one table of every report export through
# libdodove.so and through DODove.dll against `wc -l` on the same file,
# with peak memory.
#   bash scripts/bench.sh [N...]
#   bash scripts/bench.sh history
# The second times the history instead: dodove keep of the 1 GB log of
# build/bench/bench/ingest_bench (sessions a second, peak memory, bytes of
# history a session), the same keep again (which reads nothing), and
# dodove ingest and stats --db for one day and for a year of a history of
# 10^7 sessions (DODOVE_BENCH_SESSIONS), kept in build/bench-data.
# DODOVE_BENCH_SO and DODOVE_BENCH_DLL time other builds of the two
# libraries (an older commit's, say) with the same hosts and data.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
data=$root/build/bench-data
sizes=("$@")
((${#sizes[@]})) || sizes=(10000 100000 1000000)

. scripts/bench-build.sh dll_bench

if [[ ${1:-} == history ]]; then
  mkdir -p "$data"
  dodove=$build/cli/dodove
  # time: wall seconds and peak memory of a command, its messages in a file.
  timed() {  # name command...
    local name=$1
    shift
    /usr/bin/time -f "%e %M" -o "$data/$name.time" "$@" 2>"$data/$name.err" >/dev/null ||
      { cat "$data/$name.err"; exit 1; }
    read -r secs kb <"$data/$name.time"
  }
  row() { printf '%-44s %9s s %9s MB  %s\n' "$1" "$secs" "$((kb / 1024))" "$2"; }

  log=${TMPDIR:-/tmp}/dodove-ingest-bench/binkd.log
  "$build/bench/ingest_bench" --benchmark_filter=BM_IngestWithYear >/dev/null 2>&1
  db=$data/keep.sqlite
  rm -f "$db" "$db-wal" "$db-shm"
  timed keep "$dodove" keep "$log" --year 2026 --db "$db"
  added=$(sed -n 's/^dodove: \([0-9]*\) sessions added.*/\1/p' "$data/keep.err")
  mb=$(($(stat -c %s "$log") >> 20))
  row "keep of a ${mb} MB log" "$added sessions, $(awk -v n="$added" -v s="$secs" 'BEGIN {printf "%.0f", n / s}') sessions/s, $(($(stat -c %s "$db") / added)) bytes a session"
  timed again "$dodove" keep "$log" --year 2026 --db "$db"
  row "the same keep again" "$(sed -n 's/^dodove: \(.*sessions added\).* \([0-9]* bytes of log read\).*/\1, \2/p' "$data/again.err")"

  n=${DODOVE_BENCH_SESSIONS:-10000000}
  big=$data/history-$n.sqlite
  [[ -s $big ]] || "$build/bench/history_bench" "$big" "$n" 365
  echo "a history of $n sessions over 2026: $(($(stat -c %s "$big") >> 20)) MB"
  out=$data/history-out
  rm -rf "$out" "$data/history.txt"
  for period in "2026-12-31 2026-12-31 one day" "2026-01-01 2026-12-31 the year"; do
    read -r since until what <<<"$period"
    timed ingest "$dodove" ingest --db "$big" --since "$since" --until "$until" --out "$out"
    row "ingest --db, $what" "$(sed -n 's/^dodove: \([0-9]* sessions written\).*/\1/p' "$data/ingest.err")"
    rm -f "$data/history.txt"
    timed stats "$dodove" stats --db "$big" --since "$since" --until "$until" --report "$data/history.txt"
    row "stats --db, $what" "$(($(stat -c %s "$data/history.txt") >> 10)) kB of reports"
  done
  rm -rf "$out" "$data/history.txt"  # the year's reports fill gigabytes
  exit 0
fi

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
