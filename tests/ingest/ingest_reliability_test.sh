#!/usr/bin/env bash
# dodove ingest under the blows of a hostile tester, one part of them a run:
#
#   kill        kill -9 at random moments of ingest runs into a folder that
#               holds a complete set: after every kill each data file under
#               its final name is whole, and the folder holds the old set,
#               the new one, or a commit cut off between its renames whose
#               note vouches for what is missing
#   concurrent  two ingest runs into one folder at once: both succeed, one
#               of them waits, and the set is one run's whole
#   full-disk   ingest into a folder on a small file system (a tmpfs of a
#               private mount namespace, else a file-size limit): exit 1
#               with the reason, the old set intact, nothing left over
#   pipes       logs and histories through pipes, /dev/stdin and named
#               FIFOs give the data files the files themselves give
#   hostile     /dev/zero, files of zeros, histories whose records share a
#               second, a log that opens sessions and never ends them, and
#               binkd configurations that include a device, list an
#               address out of range or hundreds of thousands of nodes:
#               each ends (with a message where it is refused) and the
#               memory stays small
#
#   ingest_reliability_test.sh DODOVE PART [sanitized]
#
# "sanitized": the command was built with AddressSanitizer, whose memory
# use says nothing of the command's; the memory checks are left out. Every
# command started here runs under a time limit and is ended by its own pid.
set -uo pipefail
export LC_ALL=C TZ=UTC

dodove=$1
part=$2
sanitized=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/dodove-reliability.XXXXXX") || exit 1
failures=0
background=()  # pids of writers started here

finish() {
  local p
  for p in "${background[@]}"; do kill -KILL "$p" 2>/dev/null; done
  [[ -n ${DODOVE_KEEP:-} ]] && echo "kept $work" || rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

names=(sessions.dat numbered.dat links.dat transfer.dat lines.dat)

# A binkd log of about MB megabytes: incoming sessions of one link each,
# ten seconds apart from 1 January; SEED changes the nodes and sizes, so
# two logs give data files that differ everywhere.
make_log() {  # file mb seed
  awk -v mb="$2" -v seed="$3" 'BEGIN {
    split("Jan Feb Mar", mon, " ")
    want = mb * 1048576; size = 0; t = 0
    for (n = 0; size < want; n++) {
      node = (n * 7919 + seed * 31) % 2000 + 1; pid = 1000 + n
      bytes = (n * 104729 + seed) % 900000 + 100
      for (k = 0; k < 8; k++) {
        s = t + k
        d = int(s / 86400); h = int(s % 86400 / 3600); m = int(s % 3600 / 60); x = s % 60
        stamp = sprintf("%02d %s %02d:%02d:%02d [%d]", d % 28 + 1, mon[int(d / 28) + 1], h, m, x, pid)
        a = "2:5000/" node "@fidonet"
        if (k == 0) line = "+ " stamp " incoming session with 192.0.2." (node % 250 + 1)
        else if (k == 1) line = "- " stamp " SYS Station " node " of seed " seed
        else if (k == 2) line = "- " stamp " ZYZ Sysop " node
        else if (k == 3) line = "- " stamp " VER binkd/1.1a-115/Linux binkp/1.1"
        else if (k == 4) line = "+ " stamp " addr: " a
        else if (k == 5) line = "+ " stamp " rcvd: 0000" sprintf("%04x", node) ".su0 (" bytes ", 300.00 CPS, " a ")"
        else if (k == 6) line = "+ " stamp " done (from " a ", OK, S/R: 0/1 (0/" bytes " bytes))"
        else line = "  " stamp " session closed"
        print line
        size += length(line) + 1
      }
      t += 10
    }
  }' >"$1"
}

# The five files of folder DIR against those of folder REF: "same",
# "differs" or "missing".
same_set() {  # dir ref
  local f
  for f in "${names[@]}"; do
    [[ -f $1/$f ]] || { echo missing; return; }
    cmp -s "$1/$f" "$2/$f" || { echo differs; return; }
  done
  echo same
}

# Which reference set FILE of a folder is: a, b, or none.
which_ref() {  # path name
  if cmp -s "$1" "$work/ref-a/$2"; then echo a
  elif cmp -s "$1" "$work/ref-b/$2"; then echo b
  else echo none
  fi
}

# The folder holds set a or set b whole, or a commit cut off between its
# renames: each final file is a's or b's, those of the new set have no
# staged copy left, and those still of the old set have one of the new
# set, with the note beside them.
check_folder() {  # dir what
  local dir=$1 f got kinds="" staged new=""
  for f in "${names[@]}"; do
    [[ -f $dir/$f ]] || { fail "$2: $f is missing"; return 1; }
    got=$(which_ref "$dir/$f" "$f")
    [[ $got == none ]] && { fail "$2: $f is neither set's (cut short or mixed)"; return 1; }
    kinds+=" $f=$got"
  done
  [[ $kinds != *=a* || $kinds != *=b* ]] && return 0
  if [[ ! -f $dir/.dodove-new/complete ]]; then
    fail "$2: a mixed set without the note of a cut-off commit:$kinds"
    return 1
  fi
  # The staged files name the new set: every final without one is of it.
  for f in "${names[@]}"; do
    [[ -f $dir/.dodove-new/$f ]] || continue
    staged=$(which_ref "$dir/.dodove-new/$f" "$f")
    [[ $staged == none ]] && { fail "$2: the staged $f is neither set's"; return 1; }
    [[ -n $new && $staged != "$new" ]] && { fail "$2: staged files of both sets"; return 1; }
    new=$staged
  done
  for f in "${names[@]}"; do
    [[ -f $dir/.dodove-new/$f ]] && continue
    [[ $(which_ref "$dir/$f" "$f") == "$new" ]] || { fail "$2: $f has no staged copy"; return 1; }
  done
  echo "a commit cut off between its renames:$kinds"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ---- kill -9 at random moments ----------------------------------------------
part_kill() {
  make_log "$work/a.log" 40 1
  make_log "$work/b.log" 30 2
  local x rc
  for x in a b; do
    timeout 120 "$dodove" ingest "$work/$x.log" --year 2026 --out "$work/ref-$x" 2>/dev/null ||
      { fail "ingest of $x.log"; return; }
  done
  timeout 120 "$dodove" ingest "$work/a.log" --year 2026 --out "$work/dir" 2>/dev/null
  # How long a whole run takes; the kills fall anywhere in 1.3 times that.
  local t0 t1 span
  t0=$(now_ms)
  timeout 120 "$dodove" ingest "$work/b.log" --year 2026 --out "$work/timed" 2>/dev/null
  t1=$(now_ms)
  span=$(((t1 - t0) * 13 / 10 + 1))
  timeout 120 "$dodove" ingest "$work/a.log" --year 2026 --out "$work/dir" 2>/dev/null
  local kills=0 cut=0 done_=0 next=b deadline=$((SECONDS + 120)) delay pid
  while ((kills < 60 && SECONDS < deadline)); do
    delay=$(awk -v r="$RANDOM" -v s="$span" 'BEGIN { printf "%.3f", r / 32768 * s / 1000 }')
    # The command itself, so that the kill is its own; the loop's deadline
    # bounds the time.
    "$dodove" ingest "$work/$next.log" --year 2026 --out "$work/dir" 2>/dev/null &
    pid=$!
    sleep "$delay"
    kill -KILL "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    rc=$?
    kills=$((kills + 1))
    case $rc in
      0) done_=$((done_ + 1)) ;;
      137) cut=$((cut + 1)) ;;
      *) fail "ingest ended with $rc before the kill" ;;
    esac
    check_folder "$work/dir" "after kill $kills (at $delay s)" || break
    [[ $next == a ]] && next=b || next=a
  done
  echo "kills: $kills ($cut during a run, $done_ after it ended), runs of ${span} ms"
  ((cut >= 5)) || fail "only $cut of the kills fell inside a run"
  # A whole run afterwards finishes whatever was left and leaves nothing.
  timeout 120 "$dodove" ingest "$work/b.log" --year 2026 --out "$work/dir" 2>/dev/null ||
    fail "the run after the kills"
  [[ $(same_set "$work/dir" "$work/ref-b") == same ]] || fail "the run after the kills: not set b"
  [[ -e $work/dir/.dodove-new ]] && fail "the staging folder is left after a whole run"
}

# ---- two runs into one folder -------------------------------------------------
part_concurrent() {
  make_log "$work/a.log" 24 1
  make_log "$work/b.log" 24 2
  local x round waited=0
  for x in a b; do
    timeout 120 "$dodove" ingest "$work/$x.log" --year 2026 --out "$work/ref-$x" 2>/dev/null ||
      { fail "ingest of $x.log"; return; }
  done
  for round in 1 2 3 4 5; do
    rm -rf "$work/dir"
    timeout 120 "$dodove" ingest "$work/a.log" --year 2026 --out "$work/dir" 2>"$work/a.err" &
    local pa=$!
    timeout 120 "$dodove" ingest "$work/b.log" --year 2026 --out "$work/dir" 2>"$work/b.err" &
    local pb=$!
    wait "$pa" || fail "round $round: the run of a.log failed: $(cat "$work/a.err")"
    wait "$pb" || fail "round $round: the run of b.log failed: $(cat "$work/b.err")"
    grep -q "waiting for another dodove ingest into $work/dir to end" "$work/a.err" "$work/b.err" &&
      waited=$((waited + 1))
    local a b
    a=$(same_set "$work/dir" "$work/ref-a")
    b=$(same_set "$work/dir" "$work/ref-b")
    [[ $a == same || $b == same ]] || fail "round $round: the folder holds neither run's set whole"
    [[ -e $work/dir/.dodove-new ]] && fail "round $round: the staging folder is left"
  done
  echo "rounds where one run waited for the other: $waited of 5"
  ((waited > 0)) || fail "the runs never met: no run waited for the other"
}

# ---- a full disk ----------------------------------------------------------------
# Inside the private mount namespace: a tmpfs too small for the big log's
# files; or, where no tmpfs can be had, a limit on the size of a file.
full_disk_run() {  # dir, then how: tmpfs or limit
  local dir=$1 out=$1/out
  if [[ $2 == tmpfs ]]; then
    mount -t tmpfs -o size=2m tmpfs "$dir" || exit 3
  fi
  timeout 120 "$dodove" ingest "$work/small.log" --year 2026 --out "$out" 2>/dev/null || exit 4
  cp -a "$out" "$work/before"
  local rc
  if [[ $2 == tmpfs ]]; then
    timeout 120 "$dodove" ingest "$work/big.log" --year 2026 --out "$out" 2>"$work/full.err"
    rc=$?
  else
    (trap '' XFSZ; ulimit -f 1024; exec timeout 120 "$dodove" ingest "$work/big.log" --year 2026 \
      --out "$out" 2>"$work/full.err")
    rc=$?
  fi
  echo "$rc" >"$work/full.rc"
  cp -a "$out" "$work/after"
}

part_full_disk() {
  make_log "$work/small.log" 0.2 1
  make_log "$work/big.log" 12 2
  mkdir -p "$work/mnt"
  local how=tmpfs
  if ! { unshare -m bash -c "mount -t tmpfs -o size=1m tmpfs '$work/mnt'" ||
    unshare -rm bash -c "mount -t tmpfs -o size=1m tmpfs '$work/mnt'"; } 2>/dev/null; then
    how=limit
  fi
  local -a ns=(unshare -m)
  [[ $how == tmpfs ]] && ! unshare -m true 2>/dev/null && ns=(unshare -rm)
  [[ $how == limit ]] && ns=()
  export -f full_disk_run
  export dodove work
  "${ns[@]}" bash -c "full_disk_run '$work/mnt' $how"
  local status=$?
  ((status == 0)) || { fail "the full-disk set-up failed ($status)"; return; }
  local rc err
  rc=$(cat "$work/full.rc")
  err=$(cat "$work/full.err")
  echo "full disk ($how): exit $rc: $err"
  [[ $rc == 1 ]] || fail "ingest onto a full disk: exit $rc, want 1"
  local reason="No space left on device"
  [[ $how == limit ]] && reason="File too large"
  [[ $err == *"$reason"* ]] || fail "ingest onto a full disk does not say '$reason': $err"
  [[ $(same_set "$work/after" "$work/before") == same ]] ||
    fail "ingest onto a full disk changed the old set"
  [[ -e $work/after/.dodove-new ]] && fail "ingest onto a full disk left its staging folder"
}

# ---- pipes and FIFOs --------------------------------------------------------------
# A binlog of SESSIONS records, one session of each node a minute from
# START (local seconds).
make_binlog() {  # file sessions start
  perl -e 'my ($n, $t) = @ARGV; for my $i (0 .. $n - 1) {
    print pack("vvvvVVVVCCv", 2, 5000, $i % 2000 + 1, 0, $t + 60 * $i, 5, 300 + $i, 7, 1, 0, 2) }' \
    "$2" "$3" >"$1"
}

# The data files of ingest ARGS... into folder NAME, each run under a time
# limit: the folder, or nothing when the run failed.
ingest_into() {  # name args...
  local name=$1
  shift
  timeout 60 "$dodove" ingest "$@" --out "$work/$name" 2>"$work/$name.err" ||
    { fail "ingest $* (into $name): exit $?: $(cat "$work/$name.err")"; return 1; }
}

expect_same() {  # got want what
  local got
  got=$(same_set "$work/$1" "$work/$2")
  [[ $got == same ]] || fail "$3: the data files differ from the file's ($got)"
}

part_pipes() {
  local logs
  logs=$(cd "$(dirname "$0")/logs" && pwd)
  make_log "$work/a.log" 3 1
  touch "$work/a.log"
  gzip -c "$work/a.log" >"$work/a.log.gz"
  ingest_into file "$work/a.log" --year 2026
  ingest_into subst <(cat "$work/a.log") --year 2026 && expect_same subst file "<(cat a.log)"
  ingest_into stdin /dev/stdin --year 2026 < <(cat "$work/a.log") && expect_same stdin file /dev/stdin
  ingest_into gzip /dev/stdin --year 2026 < <(cat "$work/a.log.gz") &&
    expect_same gzip file "a gzip through /dev/stdin"
  # The year from the date: the pass over the whole log reads the pipe too.
  ingest_into file-dated "$work/a.log"
  ingest_into subst-dated <(cat "$work/a.log") && expect_same subst-dated file-dated \
    "<(cat a.log) without --year"
  # Two logs, newest first: their order comes from a pass over both.
  ingest_into two "$logs/binkd.log" "$logs/binkd.log.1.gz" --year 2026
  ingest_into two-pipes <(cat "$logs/binkd.log") <(cat "$logs/binkd.log.1.gz") --year 2026 &&
    expect_same two-pipes two "two logs through pipes"
  # A named FIFO, its writer started first: read once, no second open.
  mkfifo "$work/log.fifo"
  cat "$work/a.log" >"$work/log.fifo" &
  background+=($!)
  ingest_into fifo "$work/log.fifo" --year 2026 && expect_same fifo file "a named FIFO"
  # A binlog through a pipe, alone and beside the log: its first pass
  # finds its span, the second its sessions.
  make_binlog "$work/binkd.sts" 500 "$(perl -e 'print 1767225600 + 3600')"
  ingest_into hist "$work/a.log" --binlog "$work/binkd.sts"
  ingest_into hist-pipe <(cat "$work/a.log") --binlog <(cat "$work/binkd.sts") &&
    expect_same hist-pipe hist "a binlog and a log through pipes"
  ingest_into hist-alone --binlog "$work/binkd.sts"
  ingest_into hist-alone-pipe --binlog <(cat "$work/binkd.sts") &&
    expect_same hist-alone-pipe hist-alone "a binlog alone through a pipe"
  # Given among the logs, the binlog is told by its first records.
  ingest_into hist-among <(cat "$work/binkd.sts") "$work/a.log" &&
    expect_same hist-among hist "a binlog among the logs through a pipe"
}

# ---- hostile inputs -----------------------------------------------------------------
# ingest ARGS... ends within SECONDS with exit WANT and a message matching
# the pattern; with the memory checks on, its peak memory stays under the
# limit (MB).
bounded() {  # what seconds want pattern limit-mb args...
  local what=$1 seconds=$2 want=$3 pattern=$4 limit=$5 rc kb
  shift 5
  /usr/bin/time -f %M -o "$work/rss" timeout "$seconds" "$dodove" ingest "$@" 2>"$work/err"
  rc=$?
  local err
  err=$(grep -v '^Command exited' "$work/err" | tail -n 3)
  echo "$what: exit $rc, $(tail -n 1 "$work/rss") KB at most: $err"
  ((rc == 124)) && { fail "$what: still running after $seconds s"; return; }
  [[ $rc == "$want" ]] || fail "$what: exit $rc, want $want"
  [[ $err =~ $pattern ]] || fail "$what: the message does not match '$pattern'"
  if [[ -z $sanitized ]]; then
    kb=$(tail -n 1 "$work/rss")
    ((kb < limit * 1024)) || fail "$what: $kb KB of memory, want under $limit MB"
  fi
}

part_hostile() {
  local out=$work/out
  bounded "/dev/zero as a log" 60 1 "/dev/zero" 64 /dev/zero --year 2026 --out "$out"
  bounded "/dev/zero as a binlog" 60 1 "/dev/zero" 64 --binlog /dev/zero --out "$out"
  head -c 8M /dev/zero >"$work/zeros.sts"
  bounded "a binlog of zeros" 60 1 "zeros.sts" 64 --binlog "$work/zeros.sts" --out "$out"
  bounded "a file of zeros among the logs" 60 1 "zeros.sts" 64 "$work/zeros.sts" --out "$out"
  head -c 256M /dev/zero | gzip -1 >"$work/zeros.gz"
  bounded "a gzip of 256 MB of zeros as a log" 60 1 "zeros.gz" 64 "$work/zeros.gz" --out "$out"

  # 400,000 binlog records and as many FrontDoor-style ones, all of one
  # second; then a log of 200,000 sessions of one link in one second, and
  # as many binlog records of that link and second.
  local t=1767225600
  perl -e 'my $t = shift; for my $i (0 .. 399999) {
    print pack("vvvvVVVVCCv", 2, 5000, $i % 1000 + 1, 0, $t, 5, $i, 7, 1, 0, 2) }' "$t" \
    >"$work/same.sts"
  perl -e 'my $t = shift; for my $i (0 .. 399999) {
    my $r = pack("vvvv", 2, 5000, $i % 1000 + 1, 0) . pack("a16", "fidonet") .
      pack("VV", $t, $t + 5) . pack("a32a40", "Station", "Here") . pack("VVV", $i, 7, 0);
    print $r }' "$t" >"$work/in.his"
  bounded "histories of one second" 60 0 "sessions written" 64 --binlog "$work/same.sts" \
    --fd-inhist "$work/in.his" --out "$out"
  awk 'BEGIN { for (i = 0; i < 200000; i++) {
    p = 1000 + i
    print "+ 01 Jan 00:00:00 [" p "] incoming session with 192.0.2.7"
    print "+ 01 Jan 00:00:00 [" p "] addr: 2:5000/1@fidonet"
    print "+ 01 Jan 00:00:00 [" p "] done (from 2:5000/1@fidonet, OK, S/R: 0/0 (0/" i " bytes))"
    print "  01 Jan 00:00:00 [" p "] session closed" } }' >"$work/same.log"
  perl -e 'my $t = shift; for my $i (0 .. 199999) {
    print pack("vvvvVVVVCCv", 2, 5000, 1, 0, $t, 0, 200000 + $i, 0, 0, 0, 2) }' "$t" \
    >"$work/same-link.sts"
  bounded "a log and a binlog of one link in one second" 60 0 "sessions written" 64 \
    "$work/same.log" --binlog "$work/same-link.sts" --out "$out"

  # 80,000 sessions of ten links opened in a few seconds and never ended,
  # with the longest texts binkd writes.
  awk 'BEGIN { long = sprintf("%255s", ""); gsub(/ /, "x", long)
    for (i = 0; i < 80000; i++) {
      p = 1000 + i; s = sprintf("01 Jan 00:00:%02d [%d] ", i / 5000, p)
      print "+ " s "incoming session with 192.0.2.7"
      print "- " s "SYS " long
      print "- " s "ZYZ " long
      print "- " s "VER " long
      print "+ " s "addr: 2:5000/" i % 10 + 1 "@fidonet" } }' >"$work/open.log"
  bounded "80,000 sessions open at once" 120 0 "sessions closed as lost" 32 "$work/open.log" \
    --year 2026 --out "$out"

  # binkd configurations.
  printf 'address 2:5000/1\ninclude /dev/zero\n' >"$work/zero.cfg"
  bounded "include /dev/zero" 30 1 "/dev/zero.*not a regular file" 64 \
    --binkd-config "$work/zero.cfg" "$work/same.log" --out "$out"
  printf 'address 2:5000/1\nnode 2:99999999/1 - pw\nnode 2:5000/7 -\n' >"$work/range.cfg"
  bounded "an address out of range" 30 0 "range.cfg:2: .*over 65535" 64 \
    --binkd-config "$work/range.cfg" "$work/same.log" --year 2026 --out "$work/range"
  grep -q '99999999' "$work/range/links.dat" && fail "2:99999999/1 became a link"
  grep -q '2:5000/7' "$work/range/links.dat" || fail "the node line after it was lost"
  # Node lines of addresses of one length that differ at their ends, as a
  # search through those before compares them slowest.
  awk 'BEGIN { d = sprintf("%64s", ""); gsub(/ /, "d", d); print "address 2:5000/1"
    for (i = 0; i < 300000; i++) printf "node 2:5020/1@%s%06d -\n", d, i }' >"$work/nodes.cfg"
  bounded "300,000 node lines" 60 0 "sessions written" 512 --binkd-config "$work/nodes.cfg" \
    "$work/same.log" --year 2026 --out "$out"
}

case $part in
  kill) part_kill ;;
  concurrent) part_concurrent ;;
  full-disk) part_full_disk ;;
  pipes) part_pipes ;;
  hostile) part_hostile ;;
  *) echo "no part $part" >&2; exit 2 ;;
esac
((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "passed"
