#!/usr/bin/env bash
# Two real ifcico nodes on 127.0.0.1 call each other over several sessions:
# with ifcico's own TCP protocol, with Hydra and with ZedZap, with a wrong
# password, to a node where nothing listens, and over a modem line made of
# two pseudo-terminals with a Hayes modem of the test's own between them
# (hayes_line). Each sends files chosen here; then `dodove ingest` reads the
# logs the nodes wrote, and what it writes must be what was sent. Node a
# also runs binkd: its binkd and ifcico logs together make one report, with
# the modem line beside the TCP/IP line.
#
#   ifcico_daemons_test.sh DODOVE HAYES_LINE
#
# Everything lives in one temporary folder (configurations, nodelists,
# outbounds, inbounds, logs). The answering ifcicos run under socat, as
# under inetd, or under hayes_line, as under a getty; every process is ended
# by its own pid when the script exits, however it exits, and none may be
# left. DODOVE_IFCICO_LOGS=DIR copies the logs there, as the fixture logs
# of tests/ingest/logs were made: each node's ifcico log in three parts
# (TCP/IP sessions; the refused password and the failed call; the modem
# line), and a's binkd log. Exit 77 (skipped) when ifcico or socat is
# not installed.
set -uo pipefail

dodove=$1
hayes_line=$2
ifcico=/usr/lib/ifmail/ifcico
ifindex=/usr/lib/ifmail/ifindex
binkd=$(command -v binkd || echo /usr/sbin/binkd)
if [[ ! -x $ifcico || ! -x $ifindex ]] || ! command -v socat >/dev/null; then
  echo "SKIPPED: ifcico or socat is not installed (bash scripts/install-deps.sh installs them)"
  exit 77
fi

# socat's EXEC and ifcico's configuration take the paths as words: a
# folder without blanks.
base=${TMPDIR:-/tmp}
[[ $base == *[[:space:]]* ]] && base=/tmp
work=$(mktemp -d "$base/dodove-ifcico.XXXXXX") || exit 1
failures=0
daemons=()  # pids of the listeners, the modem lines, binkd and the port holder
# shellcheck source=daemon_helpers.sh
source "$(dirname "$0")/daemon_helpers.sh"

dump_logs() {
  for n in a b; do
    echo "---- node $n: iflog"
    tail -n 150 "$work/$n/iflog" 2>/dev/null
  done
}
trap finish EXIT
trap 'exit 1' INT TERM

# ---- The nodes --------------------------------------------------------------
# a and b call each other; b has a second address; c is listed but nothing
# listens on its port. The station texts are what the remote sees in EMSI.
zone=2 net=5020
declare -A node=([a]=101 [b]=202 [c]=303)
declare -A aka=([b]=2020)
declare -A station=([a]="Lakeside Relay" [b]="Harbour Point BBS")
# a's sysop as typed in UTF-8: the data files hold it in the report's code page.
declare -A sysop=([a]="Jüri Tamm" [b]="Ivan Petrov")
declare -A place=([a]="Pärnu, Estonia" [b]="Riga, Latvia")
declare -A port
good_pw=Qx7gLm2Tw9
bad_pw=Zr4kWv8Ny3

addr() { echo "$zone:$net/${node[$1]}"; }
# The address in the domain form ifcico takes on its command line.
fqdn() { echo "f${node[$1]}.n$net.z$zone"; }
# The node's name in a BinkleyTerm outbound: net and node in hex.
bso() { printf '%04x%04x' "$net" "${node[$1]}"; }

for n in a b; do
  mkdir -p "$work/$n/outb" "$work/$n/in" "$work/$n/nodelist" "$work/$n/files"
  # One nodelist for both, so that each finds the other listed.
  {
    echo ";A test nodelist"
    echo "Zone,$zone,Test_Zone,Somewhere,Zone_Coord,7-000-000-0000,33600,CM,XA,V34"
    echo "Host,$net,Test_Net,Somewhere,Net_Coord,7-095-000-0000,33600,CM,XA,V34"
    echo ",${node[a]},Lakeside_Relay,Parnu,Juri_Tamm,7-095-000-0101,33600,CM,XA,V34,IBN"
    echo ",${node[b]},Harbour_Point_BBS,Riga,Ivan_Petrov,7-095-000-0202,33600,CM,XA,V34,IBN"
    echo ",${node[c]},Quiet_Node,Tallinn,Mart_Kask,7-095-000-0303,33600,CM,XA,V34,IBN"
  } | sed 's/$/\r/' >"$work/$n/nodelist/nodelist.001"
done

# write_config NODE PASSWORD OPTIONS [LINE...]: the node's configuration,
# then its nodelist index again (ifcico warns of an index older than it).
# Errors go to the log as well, as with Debian's configuration, which names
# no errfile (and ifmail's programs would write them to the system's log).
write_config() {
  local n=$1 pw=$2 options=$3 d=$work/$1 peer=b
  shift 3
  [[ $n == b ]] && peer=a
  {
    echo "address $(addr "$n")@fidonet"
    [[ -n ${aka[$n]:-} ]] && echo "address $zone:$net/${aka[$n]}@fidonet"
    cat <<EOF
logfile $d/iflog
errfile $d/iflog
debugfile $d/ifdebug
verbose 0
inbound $d/in
listinbound $d/in
protinbound $d/in
outbound $d/outb
nodelist $d/nodelist/nodelist
database $d/ifdbm
sequencer $d/seq
password $(addr "$peer")@fidonet $pw
options NoHold $options
Name ${station[$n]}
Location ${place[$n]}
SysOp ${sysop[$n]}
Phone 7-095-000-0${node[$n]}
Speed 33600
Flags CM,XA,V34
EOF
    printf '%s\n' "$@"
  } >"$d/config.new" && mv "$d/config.new" "$d/config"
  "$ifindex" -I "$d/config" || fail "node $n: ifindex failed"
}

# A line of the node's log matching the pattern appears at least COUNT
# times within SECONDS.
wait_log() {  # node count seconds pattern
  wait_line "node $1" "$work/$1/iflog" "$2" "$3" "$4"
}

# The node answers TCP calls on its port as under inetd: socat hands each
# connection to a new ifcico on its standard input and output.
listen() {  # node
  local n=$1 try pid
  for ((try = 0; try < 5; try++)); do
    port[$n]=$(free_port) || return 1
    timeout 280 socat "TCP-LISTEN:${port[$n]},bind=127.0.0.1,reuseaddr,fork" \
      EXEC:"$ifcico -I $work/$n/config -r 0",nofork 2>>"$work/$n/socat.err" &
    pid=$!
    daemons+=("$pid")
    local deadline=$((SECONDS + 5))
    while ((SECONDS < deadline)) && running "$pid"; do
      # Listening: the port is in /proc/net/tcp in state 0A.
      if awk -v p="$(printf ':%04X' "${port[$n]}")" '$2 ~ p"$" && $4 == "0A" { f = 1 } END { exit !f }' \
        /proc/net/tcp; then
        return 0
      fi
      sleep 0.1
    done
    stop "$pid"
    unlist "$pid"
  done
  fail "node $n: socat did not listen"
  return 1
}

# call FROM TO ADDRESS-ARGS...: one call, bounded in time; its exit code.
call() {
  local from=$1 to=$2
  shift 2
  timeout 120 "$ifcico" -I "$work/$from/config" "$@" "$(fqdn "$to")" \
    </dev/null >>"$work/$from/console.txt" 2>&1
}

# Files are queued in the BinkleyTerm outbound: netmail packets as .out,
# the rest listed in a .flo (sent, then deleted: ^).
queue() {  # from to files...
  local from=$1 to=$2 out
  shift 2
  out=$work/$from/outb/$(bso "$to")
  for f in "$@"; do
    case $f in
      *.out) cp "$f" "$out.out" ;;
      *) printf '^%s\n' "$f" >>"$out.flo" ;;
    esac
  done
}

# Sizes and names by class: .out netmail packets (sent as some.pkt), .su0,
# .mo1, .th0 ARCmail bundles, .tic file echo tickets, the rest plain files.
declare -A size=(
  [a1.out]=1500 [0000abcd.su0]=20480 [4f1e20aa.tic]=310 [minutes.txt]=5127
  [b1.out]=800 [nodelist.zip]=70000
  [0000beef.mo1]=40960 [5a6b7c8d.tic]=420 [a2.out]=2222
  [archive.zip]=300000 [b3.out]=1234
  [a4.out]=999
  [a5.out]=1800 [6e5d4c3b.tic]=280 [b5.out]=600 [0000cafe.th0]=9000
  [pictures.zip]=60000
  [a8.out]=1100 [0000d00d.we0]=15000 [report.txt]=7000)
for f in a1.out 0000abcd.su0 4f1e20aa.tic minutes.txt a2.out archive.zip a4.out a5.out \
  6e5d4c3b.tic pictures.zip a8.out 0000d00d.we0; do
  make_file "$work/a/files/$f" "${size[$f]}"
done
for f in b1.out nodelist.zip 0000beef.mo1 5a6b7c8d.tic b3.out b5.out 0000cafe.th0 report.txt; do
  make_file "$work/b/files/$f" "${size[$f]}"
done

write_config a "$good_pw" ""
write_config b "$good_pw" ""
listen a || exit 1
listen b || exit 1
# Node c's port, where nothing listens.
closed_port "$work/c.port"
port[c]=$(cat "$work/c.port")
[[ -n ${port[c]} ]] || { fail "no port for node c"; exit 1; }

t0=$(date +%s)

# ---- binkd beside ifcico ---------------------------------------------------
# Node a also runs binkd with the same address, and b answers binkp calls,
# so that a's two logs make one node's statistics. binkd has an outbound of
# its own; b's binkd is a server only, a's binkd makes one poll and quits.
with_binkd=
[[ -x $binkd ]] && with_binkd=1
binkd_config() {  # node
  local n=$1 d=$work/$1 peer=b
  [[ $n == b ]] && peer=a
  mkdir -p "$d/boutb" "$d/bin" "$d/bin-insecure" "$d/bpartial"
  cat >"$d/binkd.cfg" <<EOF
log $d/binkd.log
loglevel 4
domain fidonet $d/boutb $zone
address $(addr "$n")@fidonet${aka[$n]:+ $zone:$net/${aka[$n]}@fidonet}
sysname "${station[$n]}"
sysop "${sysop[$n]}"
location "${place[$n]}"
nodeinfo TCP,BINKP
iport ${port[b-binkp]}
listen 127.0.0.1
inbound $d/bin
inbound-nonsecure $d/bin-insecure
temp-inbound $d/bpartial
pid-file $d/binkd.pid
timeout 20
connect-timeout 10
try 1
node $(addr "$peer")@fidonet 127.0.0.1:${port[b-binkp]} $good_pw
EOF
}

# b's binkd listening on a free port, tried again when the port was taken
# meanwhile.
start_binkd_server() {
  local try pid
  for ((try = 0; try < 5; try++)); do
    port[b-binkp]=$(free_port) || return 1
    binkd_config a
    binkd_config b
    timeout 280 "$binkd" -s "$work/b/binkd.cfg" </dev/null >"$work/b/binkd.console" 2>&1 &
    pid=$!
    daemons+=("$pid")
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)) && running "$pid"; do
      grep -q -F "servmgr listen on 127.0.0.1:${port[b-binkp]}" "$work/b/binkd.log" 2>/dev/null &&
        { binkd_pid=$pid; return 0; }
      sleep 0.1
    done
    stop "$pid"
    unlist "$pid"
    rm -f "$work/b/binkd.log"
  done
  fail "node b: binkd did not start"
  return 1
}
if [[ -n $with_binkd ]]; then
  start_binkd_server || exit 1
else
  echo "binkd is not installed: no binkd log beside a's ifcico log"
fi

# ---- The sessions -----------------------------------------------------------
# The logs' parts: where each ends, in lines, node by node.
declare -A part_end
part() {  # name
  local n
  for n in a b; do part_end[$n.$1]=$(wc -l <"$work/$n/iflog"); done
}

# answered NODE COUNT: the node's answering ifcico has ended COUNT sessions.
answered() { wait_log "$1" "$2" 30 " of 1 calls, maxrc="; }

# 1. a calls b over TCP with ifcico's own protocol: netmail, an echomail
# bundle, a ticket and a file to b; b's netmail and a file come back.
queue a b "$work/a/files/a1.out" "$work/a/files/0000abcd.su0" "$work/a/files/4f1e20aa.tic" \
  "$work/a/files/minutes.txt"
queue b a "$work/b/files/b1.out" "$work/b/files/nodelist.zip"
call a b -a "127.0.0.1:${port[b]}" || fail "session 1: a's call failed"
answered b 1
sleep 1

# 2. b calls a with Hydra: an echomail bundle and a ticket to a; a's netmail
# comes back.
write_config a "$good_pw" NoTcp
write_config b "$good_pw" NoTcp
queue b a "$work/b/files/0000beef.mo1" "$work/b/files/5a6b7c8d.tic"
queue a b "$work/a/files/a2.out"
call b a -a "127.0.0.1:${port[a]}" || fail "session 2: b's call failed"
answered a 1
sleep 1

# 3. a calls b with ZedZap: a larger file to b, netmail back.
write_config a "$good_pw" "NoTcp NoHydra"
write_config b "$good_pw" "NoTcp NoHydra"
queue a b "$work/a/files/archive.zip"
queue b a "$work/b/files/b3.out"
call a b -a "127.0.0.1:${port[b]}" || fail "session 3: a's call failed"
answered b 2
part tcp
sleep 1

# Between the third and the fourth, a's binkd calls b's: netmail and
# echomail to b, a file back.
if [[ -n $with_binkd ]]; then
  bout() { echo "$work/$1/boutb/$(bso "$2")"; }
  cp "$work/a/files/a8.out" "$(bout a b).out"
  printf '^%s\n' "$work/a/files/0000d00d.we0" >"$(bout a b).flo"
  printf '^%s\n' "$work/b/files/report.txt" >"$(bout b a).flo"
  timeout 60 "$binkd" -p -P "$(addr b)@fidonet" "$work/a/binkd.cfg" </dev/null \
    >"$work/a/binkd.console" 2>&1 || fail "a's binkd poll failed: $(tail -n 5 "$work/a/binkd.console")"
  stop "$binkd_pid"
  unlist "$binkd_pid"
  sleep 1
fi

# 4. a calls b with a wrong password: b refuses it and holds the traffic,
# and both ends log the session as successful.
write_config a "$bad_pw" ""
write_config b "$good_pw" ""
queue a b "$work/a/files/a4.out"
call a b -a "127.0.0.1:${port[b]}" || fail "session 4: a's call failed"
answered b 3
write_config a "$good_pw" ""
rm -f "$work/a/outb/$(bso b)".*
sleep 1

# 5. a calls c, where nothing listens: the call fails (rc 2).
call a c -a "127.0.0.1:${port[c]}"
expect_eq "the call to c: exit code" $? 2
part refused
sleep 1

# modem_line NAME OPTIONS [HAYES-OPTION...]: a modem line of its own for
# one call or more; a's configuration dials on it, both nodes with the
# ifcico options given. Sets line_pid and modem_port.
modem_line() {
  local name=$1 options=$2 i tty
  shift 2
  "$hayes_line" "$@" --seconds 150 -- "$ifcico" -I "$work/b/config" -r 0 \
    >"$work/$name.out" 2>"$work/$name.err" &
  line_pid=$!
  daemons+=("$line_pid")
  for ((i = 0; i < 50; i++)); do [[ -s $work/$name.out ]] && break; sleep 0.1; done
  tty=$(head -n 1 "$work/$name.out")
  [[ $tty == /dev/* ]] || { fail "hayes_line gave no tty: $(cat "$work/$name.err")"; return 1; }
  # The port as ifcico's configuration names it, below /dev.
  modem_port=${tty#/dev/}
  write_config b "$good_pw" "$options"
  write_config a "$good_pw" "$options" "ModemPort $modem_port:L57600" 'ModemReset ATZ\r' \
    'ModemDial ATDT\T\r' "ModemOK OK" "ModemConnect CONNECT" "ModemError BUSY" \
    'ModemError NO\sCARRIER' "TimeoutReset 3" "TimeoutConnect 20"
}

# line_ended NAME: the modem line has ended by itself, with exit code 0.
# Sets answer_line, the answering tty's name as ifcico names its line:
# the part after the last '/'.
line_ended() {
  local i
  for ((i = 0; i < 300; i++)); do running "$line_pid" || break; sleep 0.1; done
  wait "$line_pid"
  expect_eq "hayes_line's exit code" $? 0
  unlist "$line_pid"
  answer_line=$(sed -n 2p "$work/$1.out")
  answer_line=${answer_line##*/}
}

# 6. a dials b on a modem line: the first dial is BUSY (rc 2), the second
# connects at 33600 and carries netmail, a ticket and echomail.
modem_line line "" --busy 1 || exit 1
queue a b "$work/a/files/a5.out" "$work/a/files/6e5d4c3b.tic"
queue b a "$work/b/files/b5.out" "$work/b/files/0000cafe.th0"
call a b
expect_eq "the busy dial: exit code" $? 2
sleep 1
call a b || fail "session 6: a's call on the line failed"
line_ended line
line_a=("$modem_port") line_b=("$answer_line")
answered b 4
sleep 1

# 7. a dials b again, at 26400, with ZedZap, and the line drops in the
# middle of a file: b keeps what it received of it, and a's call fails.
modem_line line-drop "NoHydra" --connect 26400/ARQ/V34/LAPM --drop-after 30000 || exit 1
queue a b "$work/a/files/pictures.zip"
call a b
drop_rc=$?
((drop_rc != 0)) || fail "session 7: a's call did not fail when the line dropped"
line_ended line-drop
line_a+=("$modem_port") line_b+=("$answer_line")
answered b 5
# What b kept of the file when the line dropped.
dropped=$(stat -c %s "$work/b/in/tmp/pictures.zip" 2>/dev/null)
((dropped > 0 && dropped < ${size[pictures.zip]})) ||
  fail "session 7: b kept ${dropped:-nothing} of pictures.zip"

t1=$(date +%s)
stop_all

part modem
if [[ -n ${DODOVE_IFCICO_LOGS:-} ]]; then
  mkdir -p "$DODOVE_IFCICO_LOGS"
  for n in a b; do
    from=1
    for p in tcp refused modem; do
      sed -n "$from,${part_end[$n.$p]}p" "$work/$n/iflog" >"$DODOVE_IFCICO_LOGS/ifcico-$p-$n.log"
      from=$((part_end[$n.$p] + 1))
    done
  done
  [[ -n $with_binkd ]] && cp "$work/a/binkd.log" "$DODOVE_IFCICO_LOGS/binkd-beside-ifcico.log"
fi

# ---- What dodove makes of it ------------------------------------------------
left=$(leftovers)
[[ -z $left ]] || fail "left running after the sessions: $left"
((failures == 0)) || exit 1

# The passwords are in the logs as they came, so that their absence from
# everything dodove writes means something.
grep -q -F "remote gave password \"$bad_pw\", expected \"$good_pw\"" "$work/b/iflog" ||
  fail "b's log does not show the wrong password"
grep -q -F "remote password: $good_pw" "$work/a/iflog" || fail "a's log does not show the password"

# In the report's code page, as the data files hold the remote's texts.
cp437() { iconv -f UTF-8 -t CP437 <<<"$1"; }
declare -A akas=([a]="$(addr a)" [b]="$(addr b) $zone:$net/${aka[b]}")
# What each node's ifcico says it is, as its peer logged it ("ifcico [FE]
# version 2.14-tx8.10/BUILD DATE"), by name and version as binkd's are.
uses() {  # node whose log to read
  sed -n 's|^.*: remote     uses: \([^ ]*\) .* version \([^/ ]*\).*|\1/\2|p' "$work/$1/iflog" | head -n 1
}
declare -A mailer=([a]="$(uses b)" [b]="$(uses a)")
[[ ${mailer[a]} == ifcico/2.* && ${mailer[b]} == ifcico/2.* ]] ||
  fail "no ifcico version in the remote's 'uses' lines: '${mailer[a]}', '${mailer[b]}'"
binkd_mailer=
[[ -n $with_binkd ]] && binkd_mailer="binkd/$("$binkd" -v | awk '{ print $2; exit }')/Linux"
outgoing=$((0x2000)) incoming=$((0x100)) tcpip=$((0x20000)) aborted=$((0x10))

# Each node's sessions in time order as the test made them: direction, the
# line (tcp, or the modem line's name), the connect speed, the bytes sent
# and received as the node's log tells them, aborted, the mailer that
# logged it (ifcico or binkd). A file that broke counts what reached the
# receiver, which only the receiver logs. (Read through namerefs.)
# shellcheck disable=SC2034
declare -a sessions_a=(
  "out|tcp||$(sum a1.out 0000abcd.su0 4f1e20aa.tic minutes.txt)|$(sum b1.out nodelist.zip)|0|ifcico"
  "in|tcp||$(sum a2.out)|$(sum 0000beef.mo1 5a6b7c8d.tic)|0|ifcico"
  "out|tcp||$(sum archive.zip)|$(sum b3.out)|0|ifcico"
  "out|tcp||0|0|1|ifcico"
  "out|${line_a[0]}|33600|$(sum a5.out 6e5d4c3b.tic)|$(sum b5.out 0000cafe.th0)|0|ifcico"
  "out|${line_a[1]}|26400|0|0|1|ifcico")
# shellcheck disable=SC2034
declare -a sessions_b=(
  "in|tcp||$(sum b1.out nodelist.zip)|$(sum a1.out 0000abcd.su0 4f1e20aa.tic minutes.txt)|0|ifcico"
  "out|tcp||$(sum 0000beef.mo1 5a6b7c8d.tic)|$(sum a2.out)|0|ifcico"
  "in|tcp||$(sum b3.out)|$(sum archive.zip)|0|ifcico"
  "in|tcp||0|0|1|ifcico"
  "in|${line_b[0]}||$(sum b5.out 0000cafe.th0)|$(sum a5.out 6e5d4c3b.tic)|0|ifcico"
  "in|${line_b[1]}||0|$dropped|1|ifcico")
# a's ifcico and binkd logs together: binkd's session after ifcico's third.
# shellcheck disable=SC2034
declare -a sessions_mixed=("${sessions_a[@]:0:3}"
  "out|tcp||$(sum a8.out 0000d00d.we0)|$(sum report.txt)|0|binkd" "${sessions_a[@]:3}")

# What each node sent over the whole run, by class: netmail packets,
# echomail bundles, files, tickets; not the file that broke.
# shellcheck disable=SC2034
declare -a a_netmail=(a1.out a2.out a5.out) a_echomail=(0000abcd.su0) \
  a_files=(minutes.txt archive.zip) a_tic=(4f1e20aa.tic 6e5d4c3b.tic) \
  b_netmail=(b1.out b3.out b5.out) b_echomail=(0000beef.mo1 0000cafe.th0) b_files=(nodelist.zip) \
  b_tic=(5a6b7c8d.tic) mixed_netmail=(a1.out a2.out a8.out a5.out) \
  mixed_echomail=(0000abcd.su0 0000d00d.we0) mixed_files=(minutes.txt archive.zip) \
  mixed_tic=(4f1e20aa.tic 6e5d4c3b.tic) mixed_b_netmail=(b1.out b3.out b5.out) \
  mixed_b_echomail=(0000beef.mo1 0000cafe.th0) mixed_b_files=(nodelist.zip report.txt) \
  mixed_b_tic=(5a6b7c8d.tic)

# The line records of a lines data file, one a line: number, name, and the
# span's two ends as YYYY-MM-DD HH:MM:SS.
line_records() {
  perl -e 'binmode STDIN; local $/ = \291;
    while (my $r = <STDIN>) {
      last if length($r) < 291;
      my ($len, $text, $hours, @v) = unpack("C a255 C v8 v8 v", $r);
      my $stamp = sub { sprintf "%04d-%02d-%02d %02d:%02d:%02d", @_[0, 1, 3, 4, 5, 6] };
      printf "%d|%s|%s|%s\n", $v[16], substr($text, 0, $len), $stamp->(@v[0 .. 7]),
        $stamp->(@v[8 .. 15]);
    }' <"$1"
}

# check_sessions WHAT DIR PEER EXPECTED-ARRAY: the sessions of DIR against
# the expected ones: flags, the peer's address, AKAs and texts, the line
# speed, bytes, times within the run, CPS from bytes and whole seconds, and
# the line each is numbered on, named in the lines data file with a span
# that holds the starts of its sessions.
check_sessions() {
  local what=$1 dir=$2 peer=$3
  local -n want=$4
  local -a got numbered
  mapfile -t got < <(records "$dir/sessions.dat" 12)
  mapfile -t numbered < <(records "$dir/numbered.dat" 13)
  expect_eq "$what: sessions" "${#got[@]}" "${#want[@]}"
  expect_eq "$what: numbered sessions" "${#numbered[@]}" "${#want[@]}"
  local i their_station their_sysop
  their_station=$(cp437 "${station[$peer]}") their_sysop=$(cp437 "${sysop[$peer]}")
  declare -A number_of=() first=() last_start=() last_end=()
  local next=1
  for ((i = 0; i < ${#want[@]} && i < ${#got[@]}; i++)); do
    local w r n
    IFS='|' read -r -a w <<<"${want[i]}"
    IFS='|' read -r -a r <<<"${got[i]}"
    IFS='|' read -r -a n <<<"${numbered[i]:-}"
    local s="$what session $((i + 1))" flags
    flags=$([[ ${w[0]} == out ]] && echo $outgoing || echo $incoming)
    [[ ${w[1]} == tcp ]] && flags=$((flags | tcpip))
    ((w[5])) && flags=$((flags | aborted))
    expect_eq "$s flags" "${r[0]}" "$flags"
    expect_eq "$s address" "${r[1]}" "$(addr "$peer")"
    expect_eq "$s AKAs" "${r[2]}" "${akas[$peer]}"
    expect_eq "$s station" "${r[3]}" "$their_station"
    expect_eq "$s sysop" "${r[4]}" "$their_sysop"
    local m=${mailer[$peer]}
    [[ ${w[6]} == binkd ]] && m=$binkd_mailer
    expect_eq "$s mailer" "${r[5]}" "$m"
    expect_eq "$s line speed" "${r[6]}" "${w[2]}"
    expect_eq "$s sent" "${r[7]}" "${w[3]}"
    expect_eq "$s received" "${r[8]}" "${w[4]}"
    local start end secs
    start=$(date -d "${r[10]}" +%s) end=$(date -d "${r[11]}" +%s)
    ((start >= t0 - 1 && start <= end && end <= t1 + 1)) ||
      fail "$s: ${r[10]} to ${r[11]} is not within the run"
    secs=$((end - start))
    ((secs < 1)) && secs=1
    expect_eq "$s cps" "${r[9]}" $(((w[3] + w[4]) / secs))
    expect_eq "$s in the numbered file" "${n[0]:-}|${numbered[i]#*|*|}" "${got[i]}"
    # Lines are numbered in the order of their first use.
    local key=${w[1]}
    if [[ -z ${number_of[$key]:-} ]]; then
      number_of[$key]=$next first[$key]=$start
      next=$((next + 1))
    fi
    expect_eq "$s line number" "${n[1]:-}" "${number_of[$key]}"
    last_start[$key]=$start last_end[$key]=$end
  done

  local -a lines
  mapfile -t lines < <(line_records "$dir/lines.dat")
  expect_eq "$what: lines" "${#lines[@]}" "${#number_of[@]}"
  local key l
  for key in "${!number_of[@]}"; do
    l=$(printf '%s\n' "${lines[@]}" | awk -F'|' -v n="${number_of[$key]}" '$1 == n')
    IFS='|' read -r -a l <<<"$l"
    if [[ $key == tcp ]]; then
      [[ ${l[1]:-} == *TCP/IP* ]] || fail "$what: line ${number_of[$key]} is '${l[1]:-}', not the TCP/IP line"
    else
      expect_eq "$what: the name of line ${number_of[$key]}" "${l[1]:-}" "$key"
    fi
    local from to
    from=$(date -d "${l[2]:-}" +%s 2>/dev/null) to=$(date -d "${l[3]:-}" +%s 2>/dev/null)
    ((${from:-0} == first[$key] && ${to:-0} >= last_start[$key] && ${to:-0} <= last_end[$key])) ||
      fail "$what: line '$key' spans '${l[2]:-}' to '${l[3]:-}'"
  done
}

# transfer_of SENT-PREFIX RECEIVED-PREFIX PEER: the transfer record for the
# peer: received and sent bytes by class, then the counts received and sent
# (the arrays are read through namerefs).
transfer_of() {
  local -n tx_n=$1_netmail tx_e=$1_echomail tx_f=$1_files tx_t=$1_tic
  local -n rx_n=$2_netmail rx_e=$2_echomail rx_f=$2_files rx_t=$2_tic
  echo "$(addr "$3")|$(sum "${rx_n[@]}")|$(sum "${tx_n[@]}")|$(sum "${rx_e[@]}")|$(sum "${tx_e[@]}")|$(sum "${rx_f[@]}")|$(sum "${tx_f[@]}")|$(sum "${rx_t[@]}")|$(sum "${tx_t[@]}")|${#rx_n[@]}|${#rx_e[@]}|${#rx_f[@]}|${#rx_t[@]}|${#tx_n[@]}|${#tx_e[@]}|${#tx_f[@]}|${#tx_t[@]}"
}

# check_link WHAT DIR PEER EXPECTED-ARRAY [REFUSED]: the one link, the sums
# of its sessions but the one of a caller refused (its index in the array),
# which the link does not count.
check_link() {
  local what=$1 dir=$2 peer=$3 refused=${5:--1}
  local -n want=$4
  local sent=0 received=0 sessions=0 i w
  for i in "${!want[@]}"; do
    ((i == refused)) && continue
    IFS='|' read -r -a w <<<"${want[i]}"
    sent=$((sent + w[3])) received=$((received + w[4])) sessions=$((sessions + 1))
  done
  local -a links
  mapfile -t links < <(records "$dir/links.dat" 13)
  expect_eq "$what: links" "${#links[@]}" 1
  local -a l
  IFS='|' read -r -a l <<<"${links[0]:-}"
  expect_eq "$what: link" "${l[1]:-}|${l[3]:-}|${l[4]:-}|${l[7]:-}|${l[8]:-}|${l[12]:-}" \
    "$(addr "$peer")|$(cp437 "${station[$peer]}")|$(cp437 "${sysop[$peer]}")|$sent|$received|$sessions"
}

# ingest_node WHAT EXPECTED-SUMMARY LOGS...: dodove ingest of the logs into
# out-WHAT, and its summary line (an extended regular expression).
ingest_node() {
  local what=$1 want=$2
  shift 2
  run "ingest-$what" ingest "$@" --out "$work/out-$what"
  grep -q -E "$want" "$work/ingest-$what.err" ||
    fail "$what: summary line: $(cat "$work/ingest-$what.err"), want '$want'"
}

# b refused a's call: still a session of the link a called.
ingest_node a "6 sessions written, 1 links?, 0 sessions without an end line, 2 failed calls, 0 lines not understood" "$work/a/iflog"
grep -q refused "$work/ingest-a.err" && fail "node a: a refused caller: $(cat "$work/ingest-a.err")"
check_sessions "node a" "$work/out-a" b sessions_a
check_link "node a" "$work/out-a" b sessions_a
expect_eq "node a transfer" "$(records "$work/out-a/transfer.dat" 17)" "$(transfer_of a b b)"

# b refused a's wrong password (its fourth session): written, aborted, in
# no link's counts, and counted apart.
ingest_node b "6 sessions written, 1 links?, 0 sessions without an end line, 0 failed calls, 0 lines not understood, .*, 1 session of a refused caller \\(in no link's counts\\)$" "$work/b/iflog"
check_sessions "node b" "$work/out-b" a sessions_b
check_link "node b" "$work/out-b" a sessions_b 3
# b received a's files as a sent them; the part of pictures.zip is in the
# session's bytes, but no file received.
expect_eq "node b transfer" "$(records "$work/out-b/transfer.dat" 17)" "$(transfer_of b a a)"

# With the failed calls written: the call to c over TCP/IP and the BUSY
# dial on the line, each an aborted outgoing session, c a link of its own.
run failed-a ingest "$work/a/iflog" --out "$work/out-failed" --include-failed-calls
grep -q "8 sessions written, 2 links, 0 sessions without an end line, 2 failed calls" \
  "$work/failed-a.err" || fail "failed calls: summary line: $(cat "$work/failed-a.err")"
expect_eq "the failed calls" "$(grep -v -x -F -f <(records "$work/out-a/sessions.dat" 12) \
  <(records "$work/out-failed/sessions.dat" 12) | cut -d'|' -f1,2,8,9)" \
  "$((outgoing | tcpip | aborted))|$(addr c)|0|0"$'\n'"$((outgoing | aborted))|$(addr b)|0|0"

# Every report from each node's log.
for n in a b; do
  run "stats-$n" stats "$work/$n/iflog" --report "$work/report-$n.txt"
  [[ -s $work/report-$n.txt ]] || fail "node $n: no report"
done

# ---- A node running binkd and ifcico ---------------------------------------
if [[ -n $with_binkd ]]; then
  ingest_node mixed "7 sessions written, 1 links?, 0 sessions without an end line, 2 failed calls, 0 lines not understood" \
    "$work/a/iflog" "$work/a/binkd.log"
  check_sessions "a's two logs" "$work/out-mixed" b sessions_mixed
  check_link "a's two logs" "$work/out-mixed" b sessions_mixed
  expect_eq "a's two logs: transfer" "$(records "$work/out-mixed/transfer.dat" 17)" \
    "$(transfer_of mixed mixed_b b)"
  # The same given the other way round.
  run mixed-reversed ingest "$work/a/binkd.log" "$work/a/iflog" --out "$work/out-mixed-reversed"
  for f in sessions.dat numbered.dat links.dat transfer.dat lines.dat; do
    cmp -s "$work/out-mixed/$f" "$work/out-mixed-reversed/$f" ||
      fail "a's two logs: $f differs when binkd's log comes first"
  done

  # One report: its lines table shows the modem line beside the TCP/IP
  # line, and its speed line averages the CONNECT speeds the modem gave
  # over all sessions (TCP/IP ones have none).
  run stats-mixed stats "$work/a/iflog" "$work/a/binkd.log" --report "$work/report-mixed.txt"
  report=$(iconv -f CP437 -t UTF-8 "$work/report-mixed.txt")
  for l in "${line_a[@]}" TCP/IP; do
    grep -q "^║ [0-9] │ *[^│]*$l" <<<"$report" || fail "a's two logs: no line '$l' in the lines table"
  done
  speed=$(awk -v s=$((33600 + 26400)) -v n=${#sessions_mixed[@]} \
    'BEGIN { printf "%.2fbps, %.2f%%", s / n, s / n / 33600 * 100 }')
  grep -q -F "$speed" <<<"$report" ||
    fail "a's two logs: no speed line '$speed': $(grep -A 3 "Speed line" <<<"$report")"
fi

no_password "$work"/out-*/* "$work"/report-*.txt "$work"/*.out "$work"/*.err

((failures == 0)) || exit 1
echo "ifcico daemons: every check passed"
exit 0
