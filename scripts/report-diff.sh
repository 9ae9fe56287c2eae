#!/usr/bin/env bash
# Compares what every report export makes of the same data files in two
# builds: this tree's libdodove.so and DODove.dll (built as scripts/bench.sh
# builds them) against the two given, on the golden data, the fuzz seeds,
# random data files of malformed records and the benchmark's data files.
# Prints the calls whose result or report differs; exits 1 if any does.
#   bash scripts/report-diff.sh OLD.so OLD.dll [RANDOM-FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
old_so=$(realpath "$1") old_dll=$(realpath "$2")
count=${3:-200}
work=$root/build/report-diff

. scripts/bench-build.sh report_dump

rm -rf "$work"
mkdir -p "$work/data" "$work"/{so-old,so-new,dll-old,dll-new}
cp tests/golden/data/*.dat tests/golden/data/*.bin tests/fuzz/corpus/records/* "$work/data/"
"$build/bench/report_dump" --data "$work/data" 16 "$count"
# And the benchmark's realistic files, a few buffers long.
for kind in sessions numbered links transfers lines; do
  "$build/bench/bench_data" "$kind" 3000 "$work/data/bench-$kind.dat"
done
cd "$work/data"
files=(*)

export WINEDEBUG=-all WINEPREFIX=$win32/wineprefix
wineserver -p >/dev/null 2>&1 || true
wineboot -i >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

"$build/bench/report_dump" "$old_so" ../so-old "${files[@]}"
"$build/bench/report_dump" "$build/libdodove.so" ../so-new "${files[@]}"
cp "$old_dll" "$work/old.dll"
cp "$win32/DODove.dll" "$work/new.dll"
wine "$win32/report_dump.exe" ../old.dll ../dll-old "${files[@]}"
wine "$win32/report_dump.exe" ../new.dll ../dll-new "${files[@]}"

cd "$work"
status=0
for pair in so dll; do
  n=$(ls "$pair-new" | wc -l)
  if diff -rq "$pair-old" "$pair-new"; then
    echo "$pair: $n calls, the same bytes"
  else
    status=1
  fi
done
exit $status
