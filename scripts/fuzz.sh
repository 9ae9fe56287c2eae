#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan on) and runs each
# for SECONDS (default 20), starting from its checked-in seeds and the golden
# data files tests/fuzz/golden_seeds.txt names for it, with the dictionary
# tests/fuzz/<target>.dict where there is one. Fails on any
# crash, leak, sanitizer report, timeout or out-of-memory; the input that
# caused it is left in build/fuzz/findings/<target>/.
#   bash scripts/fuzz.sh [SECONDS]       # e.g. 3600 for a long run
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDODOVE_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDODOVE_FUZZ=ON >/dev/null
cmake --build "$build" -j "${DODOVE_JOBS:-$(nproc)}" >"$build.log" || { cat "$build.log"; exit 1; }

export DODOVE_GOLDEN=$PWD/tests/golden
# Scratch files in memory where there is such a folder: many runs a second.
[[ -d /dev/shm && -w /dev/shm ]] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for exe in "$build"/tests/*_fuzz; do
  kind=$(basename "$exe" _fuzz)
  # New inputs go to a work corpus, which starts with the golden seeds; the
  # checked-in seeds stay as they are.
  work="$build/corpus/$kind"
  findings="$build/findings/$kind"
  mkdir -p "$work" "$findings"
  patterns=()
  read -r -a patterns < <(sed -n "s/^$kind //p" tests/fuzz/golden_seeds.txt) || true
  for pattern in "${patterns[@]}"; do
    for f in tests/golden/data/$pattern; do
      [[ -f $f ]] && cp "$f" "$work/golden-$(basename "$f")"
    done
  done
  args=("$work")
  [[ -d tests/fuzz/corpus/$kind ]] && args+=("tests/fuzz/corpus/$kind")
  [[ -f tests/fuzz/$kind.dict ]] && args=("-dict=tests/fuzz/$kind.dict" "${args[@]}")
  printf '\n--- %s, %s s\n' "$kind" "$seconds"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/" \
      "${args[@]}" 2>"$build/$kind.log"; then
    tail -n 60 "$build/$kind.log"
    echo "FAIL: $kind (the input is in $findings/)"
    status=1
  else
    # The coverage points reached, then the run's figures.
    grep -E '^#[0-9]+.*cov: ' "$build/$kind.log" | tail -n 1 | grep -oE 'cov: [0-9]+' || true
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$kind.log" || true
  fi
done
exit $status
