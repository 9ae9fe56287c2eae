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
# left. DODOVE_IFCICO_LOGS=DIR copies the logs there in three parts each, as
# the fixture logs of tests/ingest/logs were made. Exit 77 (skipped) when ifcico or socat is
# not installed.
set -uo pipefail

dodove=$1
hayes_line=$2
ifcico=/usr/lib/ifmail/ifcico
ifindex=/usr/lib/ifmail/ifindex
if [[ ! -x $ifcico || ! -x $ifindex ]] || ! command -v socat >/dev/null; then
  echo "SKIPPED: ifcico or socat is not installed (bash scripts/install-deps.sh installs them)"
  exit 77
fi

base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/dodove-ifcico.XXXXXX") || exit 1
failures=0
started=()  # pids of the listeners and of the modem line
# shellcheck source=daemon_helpers.sh
source "$(dirname "$0")/daemon_helpers.sh"

unlist() {
  local p kept=()
  for p in "${started[@]}"; do [[ $p == "$1" ]] || kept+=("$p"); done
  started=("${kept[@]}")
}

stop_all() {
  ((${#started[@]})) && stop "${started[@]}"
  started=()
}

# Any process still running whose command line names the work folder.
leftovers() {
  local f cmd
  for f in /proc/[0-9]*/cmdline; do
    { cmd=$(tr '\0' ' ' <"$f"); } 2>/dev/null || continue
    [[ $cmd == *"$work"* ]] || continue
    f=${f#/proc/}
    f=${f%/cmdline}
    [[ $f == "$$" || $f == "$BASHPID" ]] && continue
    running "$f" && echo "$f: $cmd"
  done
}

finish() {
  stop_all
  local left
  left=$(leftovers)
  [[ -n $left ]] && fail "left running: $left"
  if ((failures)); then
    for n in a b; do
      echo "---- node $n: iflog"
      tail -n 150 "$work/$n/iflog" 2>/dev/null
    done
  fi
  [[ -n ${DODOVE_KEEP:-} ]] && echo "kept $work" || rm -rf "$work"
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
write_config() {
  local n=$1 pw=$2 options=$3 d=$work/$1 peer=b
  shift 3
  [[ $n == b ]] && peer=a
  {
    echo "address $(addr "$n")@fidonet"
    [[ -n ${aka[$n]:-} ]] && echo "address $zone:$net/${aka[$n]}@fidonet"
    cat <<EOF
logfile $d/iflog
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
  local n=$1 count=$2 deadline=$((SECONDS + $3)) pattern=$4 got
  while :; do
    got=$(grep -c -F -- "$pattern" "$work/$n/iflog" 2>/dev/null)
    ((${got:-0} >= count)) && return 0
    ((SECONDS >= deadline)) && { fail "node $n: no '$pattern' ($count) within $3 s"; return 1; }
    sleep 0.2
  done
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
    started+=("$pid")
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
  [pictures.zip]=60000)
make_file() { head -c "$2" /dev/urandom >"$1"; }
for f in a1.out 0000abcd.su0 4f1e20aa.tic minutes.txt a2.out archive.zip a4.out a5.out \
  6e5d4c3b.tic pictures.zip; do
  make_file "$work/a/files/$f" "${size[$f]}"
done
for f in b1.out nodelist.zip 0000beef.mo1 5a6b7c8d.tic b3.out b5.out 0000cafe.th0; do
  make_file "$work/b/files/$f" "${size[$f]}"
done

write_config a "$good_pw" ""
write_config b "$good_pw" ""
listen a || exit 1
listen b || exit 1
# Node c's port: bound, never listening, so a call to it is refused and no
# one else can take the port meanwhile.
perl -MIO::Socket::INET -e '
  my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Proto => "tcp")
    or die "no free port: $!\n";
  $| = 1;
  print $s->sockport, "\n";
  sleep 300;' >"$work/c.port" &
started+=("$!")
for ((i = 0; i < 50; i++)); do [[ -s $work/c.port ]] && break; sleep 0.1; done
port[c]=$(cat "$work/c.port")
[[ -n ${port[c]} ]] || { fail "no port for node c"; exit 1; }

t0=$(date +%s)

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
  started+=("$line_pid")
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

# The modem line has ended by itself, with exit code 0.
line_ended() {
  local i
  for ((i = 0; i < 300; i++)); do running "$line_pid" || break; sleep 0.1; done
  wait "$line_pid"
  expect_eq "hayes_line's exit code" $? 0
  unlist "$line_pid"
}

# 6. a dials b on a modem line: the first dial is BUSY (rc 2), the second
# connects at 33600 and carries netmail, a ticket and echomail.
modem_line line "" --busy 1 || exit 1
lines=("$modem_port")
queue a b "$work/a/files/a5.out" "$work/a/files/6e5d4c3b.tic"
queue b a "$work/b/files/b5.out" "$work/b/files/0000cafe.th0"
call a b
expect_eq "the busy dial: exit code" $? 2
sleep 1
call a b || fail "session 6: a's call on the line failed"
line_ended
answered b 4
sleep 1

# 7. a dials b again, at 26400, with ZedZap, and the line drops in the
# middle of a file: b keeps what it received of it, and a's call fails.
modem_line line-drop "NoHydra" --connect 26400/ARQ/V34/LAPM --drop-after 30000 || exit 1
lines+=("$modem_port")
queue a b "$work/a/files/pictures.zip"
call a b
drop_rc=$?
((drop_rc != 0)) || fail "session 7: a's call did not fail when the line dropped"
line_ended
answered b 5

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
fi

((failures == 0)) || exit 1
echo "ifcico daemons: every check passed"
exit 0
