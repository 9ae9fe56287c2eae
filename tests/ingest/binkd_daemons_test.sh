#!/usr/bin/env bash
# Two real binkd daemons on 127.0.0.1 exchange files of sizes chosen here,
# in both directions and over several sessions; then `dodove ingest` reads
# the logs they wrote, and what it writes must be what was sent. binkd's
# own log summary (binkdlogstat) must agree with it. The daemons also keep
# their binary histories (binlog, fdinhist, fdouthist): read alone they
# must agree with the logs, and read with them give the logs' texts with
# the histories' year.
#
#   binkd_daemons_test.sh DODOVE
#
# Everything lives in one temporary folder (configurations, outbounds,
# inbounds, logs); each daemon is ended by its own pid when the script
# exits, however it exits. Exit 77 (skipped) when binkd is not installed.
set -uo pipefail
# A zone away from UTC, and not by whole hours: binkd's histories hold local
# time, which must come out as the log's clock, not shifted by the zone.
export TZ=XST-5:30

dodove=$1
binkd=$(command -v binkd || echo /usr/sbin/binkd)
logstat=$(command -v binkdlogstat || echo /usr/sbin/binkdlogstat)
if [[ ! -x $binkd || ! -x $logstat ]]; then
  echo "SKIPPED: binkd is not installed (bash scripts/install-deps.sh installs it)"
  exit 77
fi

# binkdlogstat cannot parse a path with blanks, nor can this script's
# checks of it: a folder without any.
base=${TMPDIR:-/tmp}
[[ $base == *[[:space:]]* ]] && base=/tmp
work=$(mktemp -d "$base/dodove-binkd.XXXXXX") || exit 1

daemons=()  # pids of the binkd daemons and of the port holder
failures=0

# shellcheck source=daemon_helpers.sh
source "$(dirname "$0")/daemon_helpers.sh"

dump_logs() {
  for n in a b; do
    echo "---- node $n: binkd.log.1.gz and binkd.log"
    { zcat "$work/$n/binkd.log.1.gz" 2>/dev/null; cat "$work/$n/binkd.log" 2>/dev/null; } | tail -n 150
  done
}
trap finish EXIT
trap 'exit 1' INT TERM

# ---- The two nodes ----------------------------------------------------------
# Node a calls node b and is called by it; node c is a link of a's whose
# port has nothing listening on it. Their station texts are what the remote
# sees as SYS, ZYZ and LOC.
zone=2 net=5020
declare -A node=([a]=101 [b]=202 [c]=303)
declare -A station=([a]="Lakeside Relay" [b]="Harbour Point BBS")
declare -A sysop=([a]="Petra Lindqvist" [b]="Ivan Petrov")
declare -A place=([a]="Turku, Finland" [b]="Riga, Latvia")
declare -A port
good_pw=K7gh2Lq9zz
bad_pw=Wr0ngPass44

addr() { echo "$zone:$net/${node[$1]}"; }
# The node's name in a binkd outbound: net and node in hex.
bso() { printf '%04x%04x' "$net" "${node[$1]}"; }

# Directives every node's configuration has, binkd's binary histories
# among them.
common_config() {
  local n=$1 d=$work/$1
  cat <<EOF
log $d/binkd.log
loglevel 4
binlog $d/binkd.sts
fdinhist $d/in.his
fdouthist $d/out.his
domain fidonet $d/outb $zone
address $(addr "$n")@fidonet
sysname "${station[$n]}"
sysop "${sysop[$n]}"
location "${place[$n]}"
nodeinfo TCP,BINKP
iport ${port[$n]}
listen 127.0.0.1
inbound $d/in
inbound-nonsecure $d/in-insecure
temp-inbound $d/partial
pid-file $d/binkd.pid
rescan-delay 1
call-delay 1
timeout 20
connect-timeout 10
try 1
hold 1h
limit-rate all 100k archive.zip
EOF
}

# node PEER PASSWORD [FLAGS]: the node line for a link.
node_line() {
  echo "node $(addr "$1")@fidonet ${3:-} 127.0.0.1:${port[$1]} $2"
}

write_config() {  # node, then its node lines
  local n=$1
  shift
  { common_config "$n"; printf '%s\n' "$@"; } >"$work/$n/binkd.cfg.new" &&
    mv "$work/$n/binkd.cfg.new" "$work/$n/binkd.cfg"
}

# A line of the node's current log matching the pattern appears at least
# COUNT times within SECONDS.
wait_log() {  # node count seconds pattern
  wait_line "node $1" "$work/$1/binkd.log" "$2" "$3" "$4"
}

start_daemon() {  # node
  local n=$1 try pid
  for ((try = 0; try < 5; try++)); do
    ((try == 0)) || port[$n]=$(free_port) || return 1
    write_config "$n" "${node_lines[$n]}" "${node_lines_extra[$n]:-}"
    # -C: binkd rereads its configuration when it changes (the wrong
    # password below). timeout bounds the daemon's life should this script
    # die without its trap.
    timeout 280 "$binkd" -C "$work/$n/binkd.cfg" </dev/null >"$work/$n/console.txt" 2>&1 &
    pid=$!
    daemons+=("$pid")
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)) && running "$pid"; do
      if grep -q "clientmgr started" "$work/$n/binkd.log" 2>/dev/null &&
        grep -q -F "servmgr listen on 127.0.0.1:${port[$n]}" "$work/$n/binkd.log"; then
        return 0
      fi
      sleep 0.1
    done
    # The port was taken meanwhile, or binkd did not come up: again.
    stop "$pid"
    unlist "$pid"
    rm -f "$work/$n/binkd.log"
  done
  fail "node $n: binkd did not start"
  return 1
}

for n in a b; do
  mkdir -p "$work/$n/outb" "$work/$n/in" "$work/$n/in-insecure" "$work/$n/partial" \
    "$work/$n/files"
done

# Node c's port, where nothing listens.
closed_port "$work/c.port"
port[c]=$(cat "$work/c.port")
[[ -n ${port[c]} ]] || { fail "no port for node c"; exit 1; }

# Both daemons must know each other's port before either starts: a's
# port is chosen first, b comes up on its own, then a again with b's.
declare -A node_lines node_lines_extra
port[a]=$(free_port) port[b]=$(free_port)
node_lines[b]=$(node_line a "$good_pw")
start_daemon b || exit 1
node_lines[a]=$(node_line b "$good_pw")
node_lines_extra[a]=$(node_line c -)
a_port_before=${port[a]}
start_daemon a || exit 1
if [[ ${port[a]} != "$a_port_before" ]]; then
  # b was told another port for a: tell it again (binkd -C rereads it).
  node_lines[b]=$(node_line a "$good_pw")
  write_config b "${node_lines[b]}"
fi

t0=$(date +%s)

# ---- What the test sends ----------------------------------------------------
# Files are queued under a .bsy lock, so the daemon calls once everything
# is in place (binkd passes over a node whose .bsy exists).
queue() {  # from to flow-extension files...
  local from=$1 to=$2 flo=$3 out
  shift 3
  out=$work/$from/outb/$(bso "$to")
  : >"$out.bsy"
  for f in "$@"; do
    case $f in
      *.out | *.hut) cp "$f" "$out.${f##*.}" ;;
      *) printf '^%s\n' "$f" >>"$out.$flo" ;;
    esac
  done
  rm -f "$out.bsy"
}

# Sizes and names by class; .out/.hut are netmail packets in the outbound
# (sent as some.pkt), .su0/.mo1 echomail bundles, .tic file echo tickets.
declare -A size=(
  [a1.out]=1500 [0000abcd.su0]=20480 [4f1e20aa.tic]=310 ["minutes 2024.txt"]=5127
  [b1.hut]=800 [nodelist.zip]=70000
  [5a6b7c8d.tic]=420 [0000beef.mo1]=40960 [a2.hut]=2222
  [archive.zip]=300000
  [c.out]=900 [a6.out]=999)
for f in a1.out 0000abcd.su0 4f1e20aa.tic "minutes 2024.txt" a2.hut archive.zip c.out a6.out; do
  make_file "$work/a/files/$f" "${size[$f]}"
done
for f in b1.hut nodelist.zip 0000beef.mo1 5a6b7c8d.tic; do
  make_file "$work/b/files/$f" "${size[$f]}"
done

# Session 1, a calls b: netmail, echomail, a ticket and a file with blanks
# in its name go to b; b's held netmail and a file come back.
queue b a hlo "$work/b/files/b1.hut" "$work/b/files/nodelist.zip"
queue a b flo "$work/a/files/a1.out" "$work/a/files/0000abcd.su0" "$work/a/files/4f1e20aa.tic" \
  "$work/a/files/minutes 2024.txt"
wait_log a 1 60 "session closed" && wait_log b 1 20 "session closed"
sleep 1

# Session 2, b calls a: echomail and a ticket; a's held netmail goes back.
queue a b hlo "$work/a/files/a2.hut"
queue b a flo "$work/b/files/0000beef.mo1" "$work/b/files/5a6b7c8d.tic"
wait_log a 2 60 "session closed" && wait_log b 2 20 "session closed"
wait_log a 2 10 "rc(" && wait_log b 2 10 "rc("
sleep 1

# The history kept before the rotation, as an hourly dodove keep does.
for n in a b; do
  timeout 60 "$dodove" keep "$work/$n/binkd.log" --db "$work/$n/history.sqlite" \
    2>"$work/keep-early-$n.err" || fail "node $n: keep before the rotation: $(cat "$work/keep-early-$n.err")"
  grep -q "^dodove: 2 sessions added" "$work/keep-early-$n.err" ||
    fail "node $n: keep before the rotation: $(cat "$work/keep-early-$n.err")"
done

# Both logs rotated and compressed between two sessions, as logrotate does
# it (binkd opens its log for every line).
for n in a b; do
  mv "$work/$n/binkd.log" "$work/$n/binkd.log.1" && gzip "$work/$n/binkd.log.1"
done

# Session 3, a calls b: one larger file, sent at 100 kB/s (limit-rate),
# so that the session lasts some seconds.
queue a b flo "$work/a/files/archive.zip"
wait_log a 1 60 "session closed" && wait_log b 1 20 "session closed"
sleep 1

# A call to c, where nothing listens: refused, and held (try 1).
queue a c flo "$work/a/files/c.out"
wait_log a 1 60 "holding $(addr c)@fidonet"
sleep 1

# Session 4, a calls b with a wrong password, sent as plain text so that
# b's log holds it: both sides end the session as failed.
node_lines[a]=$(node_line b "$bad_pw" -nomd)
write_config a "${node_lines[a]}" "${node_lines_extra[a]}"
queue a b flo "$work/a/files/a6.out"
wait_log a 2 60 "session closed" && wait_log b 2 20 "session closed"
wait_log a 3 10 "rc(" && wait_log b 2 10 "rc("

t1=$(date +%s)
stop_all

# ---- What dodove makes of it ------------------------------------------------
mailer="binkd/$("$binkd" -v | awk '{ print $2; exit }')/Linux"
out_ok=$((0x22000)) in_ok=$((0x20100)) aborted=$((0x10))

# What a sent to b in each session, and what b sent to a.
a_sent=("$(sum a1.out 0000abcd.su0 4f1e20aa.tic "minutes 2024.txt")" "$(sum a2.hut)" \
  "$(sum archive.zip)" 0)
b_sent=("$(sum b1.hut nodelist.zip)" "$(sum 0000beef.mo1 5a6b7c8d.tic)" 0 0)
# The same by class: netmail, echomail, files, tickets (read through
# namerefs). binkdlogstat takes the path of a sent: line as one word: it
# misses the files whose path has a blank.
# shellcheck disable=SC2034
declare -a a_netmail=(a1.out a2.hut) a_echomail=(0000abcd.su0) \
  a_files=("minutes 2024.txt" archive.zip) a_tic=(4f1e20aa.tic) a_blank=("minutes 2024.txt") \
  b_netmail=(b1.hut) b_echomail=(0000beef.mo1) b_files=(nodelist.zip) b_tic=(5a6b7c8d.tic) \
  b_blank=()

# The transfer record a node's data must hold for its link: received
# bytes and sent bytes by class, then the counts received and sent.
transfer_of() {  # node peer
  local -n tx_n=$1_netmail tx_e=$1_echomail tx_f=$1_files tx_t=$1_tic
  local -n rx_n=$2_netmail rx_e=$2_echomail rx_f=$2_files rx_t=$2_tic
  echo "$(addr "$2")|$(sum "${rx_n[@]}")|$(sum "${tx_n[@]}")|$(sum "${rx_e[@]}")|$(sum "${tx_e[@]}")|$(sum "${rx_f[@]}")|$(sum "${tx_f[@]}")|$(sum "${rx_t[@]}")|$(sum "${tx_t[@]}")|${#rx_n[@]}|${#rx_e[@]}|${#rx_f[@]}|${#rx_t[@]}|${#tx_n[@]}|${#tx_e[@]}|${#tx_f[@]}|${#tx_t[@]}"
}

# The report's busy chart (24 hours from 0, 15 minutes a half-column): the
# half-columns, 0 to 95, its bottom row fills.
chart_halves() {  # report
  LC_ALL=C awk '
    { sub(/\r$/, "") }
    index($0, "100% \302") == 16 { top = NR }
    top && NR == top + 12 {
      for (k = 0; k < 48; k++) {
        c = substr($0, 22 + k, 1)
        if (c == "\333" || c == "\335") print 2 * k
        if (c == "\333" || c == "\336") print 2 * k + 1
      }
      exit
    }' "$1" | sort -n -u
}

# The half-columns the sessions of a session data file stand over: each
# session marks the minutes from its start to its end (TCP/IP sessions by
# the clock; one that runs past midnight marks none), minute m falls in
# half-column (m - 1) / 15.
session_halves() {  # sessions.dat
  local -a r
  local s e c
  records "$1" 12 | while IFS='|' read -r -a r; do
    s=$((10#${r[10]:12:2} * 60 + 10#${r[10]:15:2})) e=$((10#${r[11]:12:2} * 60 + 10#${r[11]:15:2}))
    for ((c = s; c <= e; c++)); do ((c >= 1)) && echo $(((c - 1) / 15)); done
  done | sort -n -u
}

# Every row of the report's detail tables is as wide as the table's header,
# but where its CPS cell is wider than the column (a real CPS past what the
# column holds); prints each row that is not.
wide_rows() {  # report
  LC_ALL=C awk -F '\263' '
    { sub(/\r$/, "") }
    /^\272 1 / {
      width = length($0); cps = 0
      for (i = 1; i <= NF; ++i) if ($i ~ /CPS/) { cps = i; cps_width = length($i) }
      rows = 1; next
    }
    rows && /^\310/ { rows = 0 }
    rows && /^\272/ && length($0) != width {
      if (!(cps && length($0) - width == length($cps) - cps_width && length($cps) > cps_width))
        print length($0) " under " width ": " $0
    }' "$1"
}

check_node() {  # node peer, then the direction of each session seen from the node
  local n=$1 peer=$2 logs=("$work/$1/binkd.log.1.gz" "$work/$1/binkd.log")
  shift 2
  local dirs=("$@") dir="$work/out-$n"
  run "ingest-$n" ingest "${logs[@]}" --out "$dir"
  local err
  err=$(cat "$work/ingest-$n.err")
  local calls="0 failed calls"
  [[ $n == a ]] && calls="1 failed call"
  [[ $err == *"4 sessions written, 1 link, 0 sessions without an end line, $calls, 0 lines not understood, 0 values clamped, 0 lines of sessions that began before the first log"* ]] ||
    fail "node $n: summary line: $err"
  # b refused a's wrong password (the fourth session): a caller refused is
  # written, but counted apart and in no link. a's call that b refused is
  # a session of the link a called.
  local refused=-1
  if [[ $n == b ]]; then
    refused=3
    [[ $err == *", 1 session of a refused caller (in no link's counts)" ]] ||
      fail "node $n: no refused caller in the summary line: $err"
  elif [[ $err == *refused* ]]; then
    fail "node $n: a refused caller in the summary line: $err"
  fi

  # Sessions, oldest first: direction, address, AKAs, the peer's texts,
  # bytes, times within the run, Cps from bytes and whole seconds.
  local i=0 sent received flags total_sent=0 total_received=0 total_secs=0 last_end= link_sessions=0
  declare -A by_kind=()
  while IFS='|' read -r -a r; do
    if ((i >= 4)); then
      fail "node $n: more than 4 sessions"
      break
    fi
    if [[ $n == a ]]; then sent=${a_sent[i]} received=${b_sent[i]}; else sent=${b_sent[i]} received=${a_sent[i]}; fi
    flags=$([[ ${dirs[i]} == out ]] && echo $out_ok || echo $in_ok)
    ((i == 3)) && flags=$((flags | aborted))
    expect_eq "node $n session $i flags" "${r[0]}" "$flags"
    expect_eq "node $n session $i address" "${r[1]}" "$(addr "$peer")"
    expect_eq "node $n session $i AKAs" "${r[2]}" "$(addr "$peer")"
    expect_eq "node $n session $i station" "${r[3]}" "${station[$peer]}"
    expect_eq "node $n session $i sysop" "${r[4]}" "${sysop[$peer]}"
    expect_eq "node $n session $i mailer" "${r[5]}" "$mailer"
    expect_eq "node $n session $i sent" "${r[7]}" "$sent"
    expect_eq "node $n session $i received" "${r[8]}" "$received"
    local start end
    start=$(date -d "${r[10]}" +%s) end=$(date -d "${r[11]}" +%s)
    ((start >= t0 - 1 && start <= end && end <= t1 + 1)) ||
      fail "node $n session $i: ${r[10]} to ${r[11]} is not within the run"
    local secs=$((end - start))
    ((i != refused)) && total_secs=$((total_secs + secs))
    ((secs < 1)) && secs=1
    expect_eq "node $n session $i cps" "${r[9]}" $(((sent + received) / secs))
    # TCP/IP has no line speed: no DCE figure, whatever the CPS.
    expect_eq "node $n session $i dce" "${r[6]}" ""
    if ((i != refused)); then
      total_sent=$((total_sent + r[7])) total_received=$((total_received + r[8]))
      last_end=${r[11]} link_sessions=$((link_sessions + 1))
    fi
    local kind=$(((r[0] & 0x100) ? 0 : 2))
    ((r[0] & aborted)) && kind=$((kind + 1))
    by_kind[$kind]=$((${by_kind[$kind]:-0} + 1))
    i=$((i + 1))
  done < <(records "$dir/sessions.dat" 12)
  expect_eq "node $n sessions" "$i" 4
  expect_eq "node $n numbered sessions" "$(records "$dir/numbered.dat" 13 | wc -l)" 4

  # The link: the sums of its sessions, the peer's texts, the time online.
  local link
  link=$(records "$dir/links.dat" 13)
  local total_cps=$(((total_sent + total_received) / (total_secs > 0 ? total_secs : 1)))
  expect_eq "node $n link" "$link" "$((0x20000))|$(addr "$peer")|$(addr "$peer")|${station[$peer]}|${sysop[$peer]}|$mailer||$total_sent|$total_received|$total_cps|$(printf '%02d:%02d' $((total_secs / 60)) $((total_secs % 60)))|$last_end|$link_sessions"
  local transfer
  transfer=$(records "$dir/transfer.dat" 17)
  expect_eq "node $n transfer" "$transfer" "$(transfer_of "$n" "$peer")"
  [[ -s $dir/lines.dat ]] || fail "node $n: no lines data file"

  # binkd's own summary of the same logs, per link: sessions in and out, OK
  # and failed, kilobytes and files each way.
  local -n blank=${n}_blank
  local blank_bytes
  blank_bytes=$(sum "${blank[@]}")
  IFS='|' read -r -a t <<<"$transfer"
  local files_rx=$((t[9] + t[10] + t[11] + t[12])) files_tx=$((t[13] + t[14] + t[15] + t[16]))
  local want_stat
  want_stat="$(addr "$peer") ${by_kind[0]:-0} ${by_kind[1]:-0} ${by_kind[2]:-0} ${by_kind[3]:-0} $(((total_sent - blank_bytes) / 1024)) $((total_received / 1024)) $((files_tx - ${#blank[@]})) $files_rx"
  local stat
  stat=$({ zcat "${logs[0]}"; cat "${logs[1]}"; } | "$logstat" | awk '$1 ~ /^[0-9]+:[0-9]+\/[0-9]+/ { print $1, $2, $3, $4, $5, $6, $7, $8, $9 }')
  # It also lists node c, whose call failed, with nothing: it knows only
  # binkd 0.9's "unable to connect" line, not "connection to ... failed".
  [[ $n == a ]] && want_stat+=$'\n'"$(addr c) 0 0 0 0 0 0 0 0"
  expect_eq "node $n: binkdlogstat" "$stat" "$want_stat"

  # Newest first, they are read oldest first all the same, and it is said.
  run "reversed-$n" ingest "${logs[1]}" "${logs[0]}" --out "$dir-reversed"
  grep -q "not in the order given" "$work/reversed-$n.err" ||
    fail "node $n: no word that the order was changed: $(cat "$work/reversed-$n.err")"
  for f in sessions.dat numbered.dat links.dat transfer.dat lines.dat; do
    cmp -s "$dir/$f" "$dir-reversed/$f" || fail "node $n: $f differs when the logs come newest first"
  done

  # Every report from the same logs.
  run "stats-$n" stats "${logs[@]}" --report "$work/report-$n.txt"
  [[ -s $work/report-$n.txt ]] || fail "node $n: no report"
  # The busy chart stands each session over its own hour.
  expect_eq "node $n: the busy chart's half-columns" "$(chart_halves "$work/report-$n.txt" | tr '\n' ' ')" \
    "$(session_halves "$dir/sessions.dat" | tr '\n' ' ')"
  # Fast sessions widen no row but by a CPS wider than its column, and
  # there is no speed line for sessions without a line speed, unless asked.
  local fast
  fast=$(records "$dir/sessions.dat" 12 | awk -F'|' '$10 > 12500' | wc -l)
  ((fast > 0)) || fail "node $n: no session above 12,500 CPS to widen a row"
  local wide
  wide=$(wide_rows "$work/report-$n.txt")
  [[ -z $wide ]] || fail "node $n: detail rows wider than their header: $wide"
  grep -q "Averadge DCE Speed line" "$work/report-$n.txt" && fail "node $n: a speed line unasked"
  run "speed-$n" stats "${logs[@]}" --reports summary --speed-line --report "$work/speed-$n.txt"
  grep -q "Averadge DCE Speed line" "$work/speed-$n.txt" || fail "node $n: no speed line asked for"

  no_password "$dir"/* "$dir-reversed"/* "$work/report-$n.txt" "$work"/*-"$n".out \
    "$work"/*-"$n".err
}

# The refused password is in b's log as it came, so that its absence from
# everything dodove wrote means something.
{ zcat "$work/b/binkd.log.1.gz"; cat "$work/b/binkd.log"; } | grep -q -F "\`$bad_pw': incorrect password" ||
  fail "b's log does not show the wrong password"

check_node a b out in out out
check_node b a in out in in

# The history, kept before the rotation and now from the rotated and the
# new log, gives every report byte for byte as the logs do; keeping the same
# logs again adds nothing.
check_history() {  # node
  local n=$1 db="$work/$1/history.sqlite" logs=("$work/$1/binkd.log.1.gz" "$work/$1/binkd.log")
  run "keep-$n" keep "${logs[@]}" --db "$db"
  grep -q "^dodove: [1-9][0-9]* sessions added" "$work/keep-$n.err" ||
    fail "node $n: keep after the rotation: $(cat "$work/keep-$n.err")"
  run "keep-again-$n" keep "${logs[@]}" --db "$db"
  grep -q "^dodove: 0 sessions added" "$work/keep-again-$n.err" ||
    fail "node $n: the same keep again: $(cat "$work/keep-again-$n.err")"
  run "stats-logs-$n" stats "${logs[@]}" --report "$work/report-logs-$n.txt"
  run "stats-db-$n" stats --db "$db" --report "$work/report-db-$n.txt"
  [[ -s $work/report-logs-$n.txt ]] || fail "node $n: no report from the logs"
  cmp "$work/report-logs-$n.txt" "$work/report-db-$n.txt" ||
    fail "node $n: the report from the history differs from the logs'"
  run "ingest-db-$n" ingest --db "$db" --out "$work/out-db-$n"
  local f
  for f in sessions numbered links transfer lines; do
    cmp -s "$work/out-$n/$f.dat" "$work/out-db-$n/$f.dat" ||
      fail "node $n: $f.dat from the history differs from the logs'"
  done
  no_password "$db"* "$work/report-db-$n.txt"
  local mode
  mode=$(stat -c %a "$db")
  [[ $mode == 640 ]] || fail "node $n: the history's mode is $mode, not 640"
}
check_history a
check_history b

# ---- binkd's binary histories ------------------------------------------
# The fields of a data file's records, one record a line, joined by '|'.
fields() {  # file lines-per-record field-list
  records "$1" "$2" | cut -d'|' -f"$3"
}

# Two data files' records agree on the fields listed.
same_fields() {  # what lines-per-record field-list file-a file-b
  expect_eq "$1" "$(fields "$4" "$2" "$3")" "$(fields "$5" "$2" "$3")"
}

# The starts and ends of two session files lie within a second of each
# other: binkd takes a history's times with time() apart from its log lines.
same_times() {  # what file-a file-b
  local -a a b
  mapfile -t a < <(fields "$2" 12 11,12)
  mapfile -t b < <(fields "$3" 12 11,12)
  expect_eq "$1: sessions" "${#a[@]}" "${#b[@]}"
  local i t u
  for ((i = 0; i < ${#a[@]}; i++)); do
    for t in 1 2; do
      u=$(($(date -d "$(cut -d'|' -f$t <<<"${a[i]}")" +%s) - $(date -d "$(cut -d'|' -f$t <<<"${b[i]}")" +%s)))
      ((u >= -1 && u <= 1)) || fail "$1: session $i: '${a[i]}' against '${b[i]}'"
    done
  done
}

check_histories() {  # node
  local n=$1 d=$work/$1 logs=("$work/$1/binkd.log.1.gz" "$work/$1/binkd.log")
  local from_log=$work/out-$n from_hist=$work/hist-$n both=$work/both-$n
  local histories=(--binlog "$d/binkd.sts" --fd-inhist "$d/in.his" --fd-outhist "$d/out.his")
  local calls="0 failed calls"
  [[ $n == a ]] && calls="1 failed call"
  for f in binkd.sts in.his out.his; do
    [[ -s $d/$f ]] || fail "node $n: binkd wrote no $f"
  done

  # The histories alone, told by their records (the FrontDoor-style ones'
  # directions by their names). They know no AKAs, sysop or mailer, nor the
  # classes of the files, nor the call that never connected.
  run "hist-$n" ingest "$d/binkd.sts" "$d/in.his" "$d/out.his" --out "$from_hist"
  grep -q "4 sessions written, 1 link, 0 sessions without an end line, 0 failed calls, 0 lines not understood, 0 values clamped, 0 lines of sessions that began before the first log, 0 sessions in the log and the histories, 0 in the log only, 4 in the histories only, 0 history records not understood" \
    "$work/hist-$n.err" || fail "node $n, histories: summary line: $(cat "$work/hist-$n.err")"
  # Flags (direction, aborted), address, station, bytes.
  same_fields "node $n histories: sessions" 12 1,2,4,8,9 "$from_hist/sessions.dat" \
    "$from_log/sessions.dat"
  same_times "node $n histories" "$from_hist/sessions.dat" "$from_log/sessions.dat"
  # The link: address, station, bytes; the sessions all four, as the
  # histories do not tell that b refused a's wrong password.
  same_fields "node $n histories: link" 13 2,4,8,9 "$from_hist/links.dat" "$from_log/links.dat"
  expect_eq "node $n histories: the link's sessions" "$(fields "$from_hist/links.dat" 13 13)" 4
  expect_eq "node $n histories: numbered sessions" "$(records "$from_hist/numbered.dat" 13 | wc -l)" 4

  # The binlog alone: the failed session (the wrong password) has lost its
  # direction; the others have theirs.
  run "binlog-$n" ingest --binlog "$d/binkd.sts" --out "$work/binlog-$n"
  local want_flags
  want_flags=$(fields "$from_log/sessions.dat" 12 1 | sed '4s/.*/'$((0x20000 | aborted))'/')
  expect_eq "node $n binlog: flags" "$(fields "$work/binlog-$n/sessions.dat" 12 1)" "$want_flags"

  # Both, with the logs dated years back: alone they would lie in 2004, with
  # the histories in the histories' year. The log gives every text and the
  # file classes, the histories the times.
  mkdir -p "$work/dated-$n"
  cp "${logs[@]}" "$work/dated-$n/"
  touch -t "2004$(date +%m%d%H%M.%S)" "$work/dated-$n"/*
  local dated=("$work/dated-$n/binkd.log.1.gz" "$work/dated-$n/binkd.log")
  run "dated-$n" ingest "${dated[@]}" --out "$work/dated-out-$n"
  expect_eq "node $n, the logs alone dated 2004: the year" \
    "$(fields "$work/dated-out-$n/sessions.dat" 12 11 | cut -c8-11 | sort -u)" 2004
  run "both-$n" ingest "${dated[@]}" "${histories[@]}" --out "$both"
  grep -q "4 sessions written, 1 link, 0 sessions without an end line, $calls, 0 lines not understood, 0 values clamped, 0 lines of sessions that began before the first log, 4 sessions in the log and the histories, 0 in the log only, 0 in the histories only, 0 history records not understood" \
    "$work/both-$n.err" || fail "node $n, log and histories: summary line: $(cat "$work/both-$n.err")"
  # Flags, address, AKAs, station, sysop, mailer, bytes from the log ...
  same_fields "node $n log and histories: sessions" 12 1-6,8,9 "$both/sessions.dat" \
    "$from_log/sessions.dat"
  same_fields "node $n log and histories: link" 13 1-6,8,9,13 "$both/links.dat" \
    "$from_log/links.dat"
  cmp -s "$both/transfer.dat" "$from_log/transfer.dat" ||
    fail "node $n log and histories: transfer.dat differs from the log's"
  # ... and the times, with what follows from them, from the histories.
  same_fields "node $n log and histories: times" 12 7,10-12 "$both/sessions.dat" \
    "$from_hist/sessions.dat"
  if [[ $n == a ]]; then
    same_fields "node $n log and histories: link times" 13 7,10-12 "$both/links.dat" \
      "$from_hist/links.dat"
  else
    # Without the refused caller, the last session: the link ends with the
    # third.
    expect_eq "node $n log and histories: the link's last end" \
      "$(fields "$both/links.dat" 13 12)" "$(fields "$both/sessions.dat" 12 12 | sed -n 3p)"
  fi
  cmp -s "$both/lines.dat" "$from_hist/lines.dat" ||
    fail "node $n log and histories: lines.dat differs from the histories'"

  # Every report from both.
  run "stats-both-$n" stats "${dated[@]}" "${histories[@]}" --report "$work/report-both-$n.txt"
  [[ -s $work/report-both-$n.txt ]] || fail "node $n: no report from the log and the histories"
  no_password "$from_hist"/* "$both"/* "$work/report-both-$n.txt"
}

check_histories a
check_histories b

# With the failed call written: a fifth session, and a link of its own.
run failed-a ingest "$work/a/binkd.log.1.gz" "$work/a/binkd.log" --out "$work/out-failed" \
  --include-failed-calls
grep -q "5 sessions written, 2 links, 0 sessions without an end line, 1 failed call," \
  "$work/failed-a.err" || fail "failed call: summary line: $(cat "$work/failed-a.err")"
failed=$(records "$work/out-failed/sessions.dat" 12 | sed -n 4p | cut -d'|' -f1-9)
expect_eq "the failed call" "$failed" "$((out_ok | aborted))|$(addr c)||||||0|0"
expect_eq "the failed call's link" "$(records "$work/out-failed/links.dat" 13 | sed -n 2p | cut -d'|' -f2,8,9,13)" \
  "$(addr c)|0|0|1"
no_password "$work/out-failed"/* "$work"/failed-a.*

((failures == 0)) || exit 1
echo "binkd daemons: every check passed"
exit 0
