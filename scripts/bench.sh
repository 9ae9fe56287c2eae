#!/usr/bin/env bash
# Builds the library, the command and the benchmarks (Release, gcc), and
# DODove.dll with its timing host (mingw-w64, run under Wine); then prints:
#
# 1. Every report export on data files of 10^4, 10^5 and 10^6 records of
#    every kind a report reads (written once into build/bench-data), through
#    libdodove.so and through DODove.dll, beside `wc -l` of the data file and
#    beside its limit: `cat` of the data file plus the write of a file of the
#    report's size in 64 KiB blocks (`dd bs=64K`), with the ratio to that
#    sum and peak memory.
# 2. `dodove ingest` on a generated 1 GB binkd log, with --year and with the
#    year from the file's date, beside `wc -l` and `cat` of the log and the
#    write of files of the data files' size.
# 3. `dodove stats` on a 70 MB binkd log beside Debian's binkdlogstat
#    (binkd's package) on the same log.
#
# Every figure is the median of interleaved rounds (each round takes each
# figure once), so the load of a shared machine falls on all alike; the
# machine and its load are printed first and last.
#   bash scripts/bench.sh [N...]
#   bash scripts/bench.sh ingest
#   bash scripts/bench.sh history
# The second prints parts 2 and 3 alone.
# The third times the history instead: dodove keep of the generated 1 GB
# log (sessions a second, peak memory, bytes of history a session), the
# same keep again (which reads nothing), and dodove ingest and stats --db
# for one day and for a year of a history of 10^7 sessions
# (DODOVE_BENCH_SESSIONS), kept in build/bench-data.
# DODOVE_BENCH_ROUNDS (5), DODOVE_BENCH_INGEST_MB (1024; 0 leaves parts 2
# and 3 out), DODOVE_BENCH_STATS_MB (70). DODOVE_BENCH_SO and
# DODOVE_BENCH_DLL time other builds of the two libraries (an older
# commit's, say) with the same hosts and data.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
data=$root/build/bench-data
sizes=("$@")
((${#sizes[@]})) || sizes=(10000 100000 1000000)
rounds=${DODOVE_BENCH_ROUNDS:-5}
ingest_mb=${DODOVE_BENCH_INGEST_MB:-1024}
stats_mb=${DODOVE_BENCH_STATS_MB:-70}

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

  log=$("$build/bench/ingest_bench" --log "$data/ingest" 1024)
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
dodove=$build/cli/dodove

machine() {
  echo "machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores," \
    "$(awk '/^MemTotal/ {printf "%.0f", $2 / 1048576}' /proc/meminfo) GB;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg) ($1)"
}
machine "start"

mkdir -p "$data"
if [[ ${1:-} != ingest ]]; then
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

echo
echo "Reports (medians of $rounds interleaved rounds; limit = cat + write; target: .so / limit at 10^6, DLL / .so at most 1.3):"
"$build/bench/dodove_bench" "$so" "$data" "${sizes[@]}" --dll="$dll" --dll-host="$win32/dll_bench.exe" \
  --rounds="$rounds" 2>/dev/null | grep -v '^DODOVE\|^Starting\|^$' | tee "$build/table.txt"
fi

((ingest_mb > 0)) || { machine "end"; exit 0; }

# The sizes of the files a run wrote, in bytes.
bytes_of() { cat "$@" | wc -c; }

# A markdown row per command_rounds line: name, wall and CPU seconds, MB/s
# of CPU time over input_bytes, the ratio to the limit (the sum of the two
# named lines' wall times) and peak memory.
ingest_table() {
  awk -v mb="$1" -v a="$2" -v b="$3" '
    { name[NR] = $1; wall[$1] = $2; cpu[$1] = $3; peak[$1] = $4 }
    END {
      limit = wall[a] + wall[b]
      print "| run | log MB | s | CPU s | MB/s of CPU | / limit | peak MiB |"
      print "|---|---:|---:|---:|---:|---:|---:|"
      for (i = 1; i <= NR; ++i) {
        n = name[i]
        printf "| %s | %d | %.3f | %.3f | %.0f | %.2f | %.1f |\n", n, mb, wall[n], cpu[n],
               (cpu[n] > 0 ? mb / cpu[n] : 0), (limit > 0 ? wall[n] / limit : 0), peak[n] / 1024
      }
    }'
}

echo
log=$("$build/bench/ingest_bench" --log "$data/ingest" "$ingest_mb")
out=$data/ingest-out
"$dodove" ingest "$log" --out "$out" --year 2026 2>/dev/null
written=$(bytes_of "$out"/*.dat)
log_mb=$(($(stat -c %s "$log") / 1000000))
echo "Ingest of a generated $log_mb MB binkd log ($(tr -d '\r' <"$out/sessions.dat" | wc -l | awk '{print int($1 / 12)}') sessions, $((written / 1000000)) MB of data files; limit = cat + write):"
"$build/bench/command_rounds" --rounds="$rounds" \
  "ingest_--year" "'$dodove' ingest '$log' --out '$out' --year 2026 2>/dev/null" \
  "ingest,_year_from_the_file_date" "'$dodove' ingest '$log' --out '$out' 2>/dev/null" \
  "wc_-l" "wc -l '$log' >/dev/null" \
  "cat" "cat '$log' >/dev/null" \
  "write" "dd if=/dev/zero of='$out/limit-write.out' bs=64K count=$written iflag=count_bytes status=none" |
  ingest_table "$log_mb" cat write | tr _ ' '
rm -f "$out/limit-write.out"

echo
log=$("$build/bench/ingest_bench" --log "$data/stats" "$stats_mb")
log_mb=$(($(stat -c %s "$log") / 1000000))
report=$data/stats-report.txt
echo "dodove stats beside Debian's binkdlogstat on the same $log_mb MB binkd log:"
"$build/bench/command_rounds" --rounds="$rounds" \
  "dodove_stats" ": >'$report'; '$dodove' stats '$log' --report '$report' 2>/dev/null" \
  "binkdlogstat" "binkdlogstat <'$log' >/dev/null" |
  awk '{ wall[$1] = $2; cpu[$1] = $3 }
    END {
      printf "dodove stats %.3f s (CPU %.3f s), binkdlogstat %.3f s (CPU %.3f s): %.1f x faster\n",
             wall["dodove_stats"], cpu["dodove_stats"], wall["binkdlogstat"], cpu["binkdlogstat"],
             wall["binkdlogstat"] / wall["dodove_stats"]
    }'
echo "(binkdlogstat also leaves out the sessions that end \"done (?, failed\" and the failed connects, which dodove counts)"
echo
machine "end"
