#!/usr/bin/env bash
# dodove keep under kills, a full disk and other runs at once, on a
# generated binkd log of many sessions:
#   - killed with SIGKILL at random moments, the history passes SQLite's
#     integrity check and holds either nothing of the run or all of it, and
#     the next run adds what was missing;
#   - with the file size limit reached (a full disk), keep fails with exit 1
#     and the history is as before;
#   - two keeps at once (of other logs, and of the same log) both succeed,
#     each session kept once; stats --db reads while a keep writes.
#
#   keep_stress_test.sh DODOVE
#
# Everything lives in one temporary folder; each process started here is
# ended by its own pid. Exit 77 (skipped) without the sqlite3 command.
set -uo pipefail
dodove=$1
if ! command -v sqlite3 >/dev/null; then
  echo "SKIPPED: no sqlite3 (bash scripts/install-deps.sh installs it)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/dodove-keep.XXXXXX") || exit 1
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# N sessions of binkd's, one every 10 seconds from 1 Jan, with links
# 2:5020/1..500 and a file each.
generate() {  # N FIRST_PID > log
  awk -v n="$1" -v pid0="$2" 'BEGIN {
    for (k = 0; k < n; k++) {
      t = k * 10; d = int(t / 86400) + 1; s = t % 86400
      pid = pid0 + k % 30000; node = 1 + k % 500
      for (j = 0; j < 4; j++) {
        u = s + j; stamp[j] = sprintf("%02d Jan %02d:%02d:%02d [%d]", d, int(u / 3600), int(u % 3600 / 60), u % 60, pid)
      }
      printf "+ %s incoming session with 192.0.2.%d (4%04d)\n", stamp[0], k % 250, k % 10000
      printf "- %s SYS Station %d\n- %s ZYZ Sysop %d\n", stamp[0], node, stamp[0], node
      printf "+ %s addr: 2:5020/%d@fidonet\n", stamp[1], node
      printf "+ %s rcvd: %08x.pkt (%d, 100.00 CPS, 2:5020/%d@fidonet)\n", stamp[2], k, 1000 + k % 977, node
      printf "+ %s done (from 2:5020/%d@fidonet, OK, S/R: 0/1 (0/%d bytes))\n", stamp[3], node, 1000 + k % 977
      printf "  %s session closed, quitting...\n", stamp[3]
    }
  }'
}

sessions() { sqlite3 "$1" 'SELECT count(*) FROM sessions'; }
integrity() { sqlite3 "$1" 'PRAGMA integrity_check'; }

n=120000
generate $n 1000 >"$work/big.log"
generate 2000 40000 | sed 's/ Jan / Feb /' >"$work/small.log"

t0=$(date +%s%N)
"$dodove" keep "$work/big.log" --year 2026 --db "$work/ref.sqlite" 2>"$work/ref.err" ||
  fail "keep of the log: $(cat "$work/ref.err")"
took=$((($(date +%s%N) - t0) / 1000000)) # ms, to kill runs within
want=$(sessions "$work/ref.sqlite")
[[ $want == "$n" ]] || fail "keep added $want sessions of $n"

# ---- Killed at random moments ----
# Each round starts from the same history and kills a keep at a moment
# within the time a whole keep takes; the next run must complete it.
"$dodove" keep "$work/small.log" --year 2026 --db "$work/base.sqlite" 2>/dev/null || fail "keep of the small log"
base=$(sessions "$work/base.sqlite")
db=$work/killed.sqlite
killed=0 finished=0
for ((i = 0; i < 15; i++)); do
  cp "$work/base.sqlite" "$db"
  rm -f "$db-wal" "$db-shm"
  "$dodove" keep "$work/big.log" --year 2026 --db "$db" 2>/dev/null &
  p=$!
  pids+=("$p")
  ms=$((RANDOM % (took + 1)))
  sleep "$((ms / 1000)).$(printf %03d $((ms % 1000)))"
  if kill -KILL "$p" 2>/dev/null; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
  wait "$p" 2>/dev/null
  check=$(integrity "$db")
  [[ $check == ok ]] || fail "after kill $i (at $ms ms) the integrity check says: $check"
  got=$(sessions "$db")
  if [[ $got != "$base" && $got != $((base + n)) ]]; then
    fail "after kill $i (at $ms ms) the history holds $got sessions: neither $base nor $((base + n))"
  fi
  "$dodove" keep "$work/big.log" --year 2026 --db "$db" 2>/dev/null || fail "keep after kill $i"
  got=$(sessions "$db")
  [[ $got == $((base + n)) ]] || fail "after kill $i the next keep holds $got, not $((base + n))"
done
((killed > 0)) || fail "no run was killed while it ran"
"$dodove" keep "$work/big.log" --year 2026 --db "$db" 2>"$work/again.err"
grep -q "^dodove: 0 sessions added" "$work/again.err" || fail "keep again: $(cat "$work/again.err")"
echo "killed $killed runs (a whole keep takes $took ms; $finished finished first); the history stayed whole"

# ---- A full disk: the file size limit ----
db=$work/full.sqlite
"$dodove" keep "$work/small.log" --year 2026 --db "$db" 2>/dev/null || fail "keep of the small log"
before=$(sessions "$db")
(
  ulimit -f 2048
  trap '' XFSZ
  exec "$dodove" keep "$work/big.log" --year 2026 --db "$db"
) 2>"$work/full.err"
rc=$?
[[ $rc == 1 ]] || fail "keep on a full disk exited $rc, not 1: $(cat "$work/full.err")"
grep -q "history" "$work/full.err" || fail "the full disk's message names no history: $(cat "$work/full.err")"
[[ $(integrity "$db") == ok ]] || fail "after the full disk the integrity check fails"
[[ $(sessions "$db") == "$before" ]] || fail "the full disk's run left $(sessions "$db") sessions"
"$dodove" keep "$work/big.log" --year 2026 --db "$db" 2>/dev/null || fail "keep after the full disk"
[[ $(sessions "$db") == $((before + n)) ]] || fail "after the full disk the next keep holds $(sessions "$db")"

# ---- Runs at once ----
db=$work/both.sqlite
"$dodove" keep "$work/small.log" --year 2026 --db "$db" 2>/dev/null || fail "keep of the small log"
generate $n 1000 | sed 's/ Jan / Mar /' >"$work/other.log"
"$dodove" keep "$work/big.log" --year 2026 --db "$db" 2>"$work/a.err" &
a=$!
pids+=("$a")
"$dodove" keep "$work/other.log" --year 2026 --db "$db" 2>"$work/b.err" &
b=$!
pids+=("$b")
"$dodove" keep "$work/big.log" --year 2026 --db "$db" 2>"$work/c.err" &
c=$!
pids+=("$c")
# A report while they write: it reads what was committed before.
sleep 0.2
DODOVE_NOW=2026-02-02 "$dodove" stats --db "$db" --since 2026-02-01 --until 2026-02-28 \
  --report "$work/during.txt" 2>"$work/stats.err" || fail "stats --db while keeping: $(cat "$work/stats.err")"
grep -q "^dodove: 2000 sessions written" "$work/stats.err" || fail "stats --db while keeping: $(cat "$work/stats.err")"
wait "$a" || fail "the first of two keeps at once: $(cat "$work/a.err")"
wait "$b" || fail "the second of two keeps at once: $(cat "$work/b.err")"
wait "$c" || fail "a keep of the same log at once: $(cat "$work/c.err")"
[[ $(sessions "$db") == $((2000 + 2 * n)) ]] || fail "keeps at once left $(sessions "$db") sessions, not $((2000 + 2 * n))"
[[ $(integrity "$db") == ok ]] || fail "after the keeps at once the integrity check fails"

# ---- Links not heard from ----
# small.log's 500 links last called in February; on 20 March, a report of
# that day lists them as silent for 10 days, on standard error and in the
# report, after its caption.
DODOVE_NOW=2026-03-20 "$dodove" stats --db "$work/base.sqlite" --since today --until today \
  --silent-days 10 --report "$work/silent.txt" 2>"$work/silent.err" || fail "stats --silent-days: $(cat "$work/silent.err")"
grep -q "^dodove: 500 links not heard from for 10 days or more" "$work/silent.err" ||
  fail "stats --silent-days: $(head -3 "$work/silent.err")"
[[ $(grep -c "^dodove: 2:5020/[0-9]* last heard [0-9][0-9] Feb 2026" "$work/silent.err") == 500 ]] ||
  fail "stats --silent-days does not list every link with its last session"
grep -q "Links not heard from for 10 days" "$work/silent.txt" || fail "the report has no silent links' caption"
grep -q "2:5020/500 " "$work/silent.txt" || fail "the report's table of silent links lacks 2:5020/500"
DODOVE_NOW=2026-02-10 "$dodove" stats --db "$work/base.sqlite" --since today --until today \
  --silent-days 10 --report "$work/silent2.txt" 2>"$work/silent2.err"
grep -q "^dodove: 0 links not heard from" "$work/silent2.err" ||
  fail "links heard a day ago are listed as silent: $(head -3 "$work/silent2.err")"

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "the history stayed whole under kills, a full disk and runs at once"
