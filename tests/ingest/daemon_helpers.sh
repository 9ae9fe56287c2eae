# shellcheck shell=bash disable=SC2154
# Helpers of the tests that run real mailers on 127.0.0.1 and read their
# logs back with dodove (sourced by them). They expect $work (the test's
# temporary folder), $dodove, a failures count and the daemons array, the
# pids of what the test started in the background.

# The pid and every descendant of it, from /proc.
family() {
  local -a todo=("$@") found=()
  while ((${#todo[@]})); do
    local p=${todo[0]} f stat
    todo=("${todo[@]:1}")
    found+=("$p")
    for f in /proc/[0-9]*/stat; do
      { read -r stat <"$f"; } 2>/dev/null || continue
      stat=${stat##*) }
      set -- $stat
      [[ $2 == "$p" ]] && { f=${f#/proc/}; todo+=("${f%/stat}"); }
    done
  done
  echo "${found[@]}"
}

# A process that still runs (a zombie has ended).
running() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect_eq() {  # what got want
  [[ $2 == "$3" ]] || fail "$1: got '$2', want '$3'"
}

unlist() {  # pid: no longer one of the daemons
  local p kept=()
  for p in "${daemons[@]}"; do [[ $p == "$1" ]] || kept+=("$p"); done
  daemons=("${kept[@]}")
}

# Ends the processes started here by their pids, with whatever they
# started: TERM, then KILL for what has not ended within five seconds.
stop() {  # pids...
  local all=() more p i
  for p in "$@"; do
    read -r -a more <<<"$(family "$p")"
    all+=("${more[@]}")
  done
  for p in "$@"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${all[@]}"; do
    for ((i = 0; i < 50; i++)); do running "$p" || break; sleep 0.1; done
    running "$p" && kill -KILL "$p" 2>/dev/null
  done
  for p in "$@"; do wait "$p" 2>/dev/null; done
  for p in "${all[@]}"; do
    running "$p" && fail "process $p is still running"
  done
}

stop_all() {
  ((${#daemons[@]})) && stop "${daemons[@]}"
  daemons=()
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

# The EXIT trap: every daemon ended by its pid, nothing left running, the
# logs shown (dump_logs, the test's own) when something failed, the folder
# removed unless DODOVE_KEEP is set.
finish() {
  local rc=$? left
  stop_all
  left=$(leftovers)
  [[ -n $left ]] && fail "left running: $left"
  if ((failures)); then
    dump_logs
    ((rc == 0 || rc == 77)) && rc=1
  fi
  [[ -n ${DODOVE_KEEP:-} ]] && echo "kept $work" || rm -rf "$work"
  exit "$rc"
}

# A free TCP port on 127.0.0.1 (free when asked; the daemon's bind tells).
free_port() {
  perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 1)
      or die "no free port: $!\n";
    print $s->sockport, "\n";'
}

# A port on 127.0.0.1 bound and never listening, so that a call to it is
# refused and no one else takes it meanwhile; its holder is one of the
# daemons. The port is written to the file (not printed: a command
# substitution would start the holder in a subshell, out of reach).
closed_port() {  # file
  perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Proto => "tcp")
      or die "no free port: $!\n";
    $| = 1;
    print $s->sockport, "\n";
    sleep 300;' >"$1" &
  daemons+=("$!")
  local i
  for ((i = 0; i < 50; i++)); do [[ -s $1 ]] && break; sleep 0.1; done
}

# A line of the file matching the pattern appears at least COUNT times
# within SECONDS.
wait_line() {  # what file count seconds pattern
  local deadline=$((SECONDS + $4)) got
  while :; do
    got=$(grep -c -F -- "$5" "$2" 2>/dev/null)
    ((${got:-0} >= $3)) && return 0
    ((SECONDS >= deadline)) && { fail "$1: no '$5' ($3) within $4 s"; return 1; }
    sleep 0.2
  done
}

# run NAME ARGS...: dodove with stdout and stderr kept as NAME.out/.err.
run() {
  local name=$1
  shift
  timeout 60 "$dodove" "$@" >"$work/$name.out" 2>"$work/$name.err"
  local rc=$?
  ((rc == 0)) || fail "dodove $*: exit $rc: $(cat "$work/$name.err")"
}

# The records of a data file of N lines per record, one a line, the fields
# joined by '|'.
records() {
  awk -v n="$2" 'BEGIN { RS = "\r\n" } { f[NR % n] = $0 } NR % n == 0 {
      line = f[1]; for (i = 2; i < n; ++i) line = line "|" f[i]; print line "|" f[0] }' "$1"
}

sum() { local t=0 f; for f in "$@"; do t=$((t + ${size[$f]})); done; echo $t; }

make_file() { head -c "$2" /dev/urandom >"$1"; }  # path size

# No file given holds either password.
no_password() {  # files...
  local f
  for f in "$@"; do
    grep -q -F -e "$good_pw" -e "$bad_pw" "$f" && fail "$f holds a password"
  done
}
