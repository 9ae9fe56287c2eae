# shellcheck shell=bash disable=SC2154
# Helpers of the tests that run real mailers on 127.0.0.1 and read their
# logs back with dodove (sourced by them). They expect $work (the test's
# temporary folder), $dodove and a global failures count.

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

# A free TCP port on 127.0.0.1 (free when asked; the daemon's bind tells).
free_port() {
  perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 1)
      or die "no free port: $!\n";
    print $s->sockport, "\n";'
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
