#!/usr/bin/env bash
# Paths in any language: stats (with --binkd-config, --html, --pkt and the
# year from the log's date) and view, with the temporary folder, the logs,
# the configuration and the outputs in folders named with ü and with
# Cyrillic letters; the messages for a missing log, a folder given as a
# log and a configuration path with a control character. dodove.exe runs
# under Wine at the ANSI code pages 1252 and 1251, each checked by the
# probe, with a page held open by another program.
#   paths_test.sh CLI WORK LOGS [PROBE]   (PROBE: win32_probe.exe, under Wine)
set -euo pipefail
cli=$1 work=$2 logs=$3 probe=${4:-}
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if [[ -n $probe ]]; then
  # Wine takes the ANSI code page from the Unix locale, and reads the Unix
  # file names in that locale's charset: the locales are made here.
  mkdir -p "$work/locales"
  for l in de_DE ru_RU; do
    localedef -i $l -f UTF-8 "$work/locales/$l.UTF-8" >"$work/localedef.out" 2>&1 || {
      # localedef warns and still makes it; a locale not made is a failure.
      [[ -f $work/locales/$l.UTF-8/LC_CTYPE ]] || { cat "$work/localedef.out" >&2; exit 1; }
    }
  done
  export LOCPATH=$work/locales
  win() { printf 'Z:%s' "${1//\//\\}"; }  # the Windows name of a Unix path
  # env sets the locale for Wine only: bash would complain of it.
  wine_at() { env LC_ALL="$wine_locale" LANG="$wine_locale" wine "$@"; }
  run() { wine_at "$cli" "$@"; }
else
  win() { printf '%s' "$1"; }
  run() { "$cli" "$@"; }
fi

# check NAME FOLDER1 FOLDER2 TEMPFOLDER: one set of folders.
check() {
  local name=$1 a=$work/$2 b=$work/$3 temp=$work/$4
  mkdir -p "$a" "$b/Пакеты" "$temp"
  cp "$logs/binkd.log" "$a/binkd.log"
  touch -d 2024-06-02 "$a/binkd.log"  # the year comes from its date
  printf 'include "%s"\n' "$(win "$b/узлы.inc" | sed 's/\\/\\\\/g')" >"$b/binkd.cfg"
  printf 'log "%s"\nnode 2:5020/999 -\n' "$(win "$a/binkd.log" | sed 's/\\/\\\\/g')" >"$b/узлы.inc"
  local report=$b/Отчёт.txt page=$a/Seite.html err
  err=$(TEMP=$(win "$temp") TMP=$(win "$temp") TMPDIR=$temp run stats --binkd-config "$(win "$b/binkd.cfg")" \
    --report "$(win "$report")" --html "$(win "$page")" --pkt "$(win "$b/Пакеты")" --area BINKD.STAT \
    --from-address 2:5020/1 2>&1 >/dev/null) || fail "$name: stats: $err"
  [[ -s $report ]] || fail "$name: no report $report"
  grep -q '2:5020/999' "$report" || fail "$name: the configuration's silent link is not in the report"
  # The log's last line is in the year of its date, 2024; it began in 2023.
  grep -aq '31 December 2023' "$report" || fail "$name: the year is not the log's date's"
  grep -q 'Seite.html\|<pre' "$page" 2>/dev/null || fail "$name: no page $page"
  ls "$b/Пакеты"/*.pkt >/dev/null 2>&1 || fail "$name: no packet in $b/Пакеты"
  # (Wine keeps a wine-* folder of its own there.)
  [[ -z $(ls -A "$temp" | grep -v '^wine-') ]] || fail "$name: left behind in the temporary folder: $(ls -A "$temp")"
  local shown
  shown=$(run view "$(win "$report")" 2>&1) || fail "$name: view: $shown"
  [[ $shown == *2:5020/999* ]] || fail "$name: view does not show the report"

  err=$(run stats "$(win "$a/нет.log")" --report "$(win "$report")" 2>&1) && fail "$name: a missing log read"
  [[ $err == *"cannot read the log "*"нет.log: No such file or directory"* ]] ||
    fail "$name: a missing log: $err"
  err=$(run stats "$(win "$a")" --report "$(win "$report")" 2>&1) && fail "$name: a folder read as a log"
  [[ $err == *"cannot read the log "*": Is a directory"* ]] || fail "$name: a folder as a log: $err"

  if [[ -n $probe ]]; then
    # Held for 0.6 s while the run replaces the page: replaced once let go.
    local said
    said=$(wine_at "$probe" hold "$(win "$page")" 600 "$(win "$(realpath "$cli")")" stats \
      "$(win "$a/binkd.log")" --report "$(win "$report")" --html "$(win "$page")" 2>"$work/held.err") ||
      fail "$name: a page held for 0.6 s: $(cat "$work/held.err")"
    [[ $said == *"let go while it ran"* ]] || fail "$name: the run was over before the page was let go: $said"
    # Held for longer than the run tries: it says what blocked it.
    said=$(wine_at "$probe" hold "$(win "$page")" 4000 "$(win "$(realpath "$cli")")" stats \
      "$(win "$a/binkd.log")" --report "$(win "$report")" --html "$(win "$page")" 2>"$work/held.err") &&
      fail "$name: a page held for 4 s was replaced"
    grep -q "cannot replace .*Seite.html: another program holds it open" "$work/held.err" ||
      fail "$name: a page held for 4 s: $(cat "$work/held.err")"
    # A log another program keeps to itself.
    wine_at "$probe" lock "$(win "$a/binkd.log")" 3000 "$(win "$(realpath "$cli")")" stats \
      "$(win "$a/binkd.log")" --report "$(win "$report")" >/dev/null 2>"$work/held.err" &&
      fail "$name: a locked log was read"
    grep -q "cannot read the log .*binkd.log: another program holds it open" "$work/held.err" ||
      fail "$name: a locked log: $(cat "$work/held.err")"
  fi
}

# A configuration saved in the ANSI code page (as older editors do), whose
# log path is no UTF-8 then: read in that code page.
check_ansi_config() {
  local a=$work/$1 cfg=$work/$1/ansi.cfg err
  printf 'log "%s"\n' "$(win "$a/binkd.log" | sed 's/\\/\\\\/g')" | iconv -f UTF-8 -t "$2" >"$cfg"
  err=$(run stats --binkd-config "$(win "$cfg")" --report "$(win "$a/ansi.txt")" 2>&1) ||
    fail "a configuration in $2: $err"
}

# A configuration path with single backslashes: "\n" of "\nodes" is a line
# break, shown escaped, with a hint at binkd's doubled backslashes.
check_escapes() {
  local cfg=$work/single/binkd.cfg err
  mkdir -p "$work/single"
  printf 'include C:\\cfg\\binkd\\nodes.inc\n' >"$cfg"
  err=$(run stats --binkd-config "$(win "$cfg")" --report "$(win "$work/single/r.txt")" 2>&1) &&
    fail "a configuration with a broken include path was read"
  [[ $(printf '%s\n' "$err" | wc -l) -eq 1 ]] || fail "the message is not one line: $err"
  [[ $err == *'binkd\nodes.inc'*"write each backslash of a path as \\\\"* ]] ||
    fail "a control character in a configuration path: $err"
}

if [[ -n $probe ]]; then
  for l in de_DE.UTF-8:1252 ru_RU.UTF-8:1251; do
    wine_locale=${l%:*}
    acp=$(wine_at "$probe" acp | tr -d '\r')
    [[ $acp == "${l#*:}" ]] || { fail "Wine runs at code page $acp under $wine_locale, not ${l#*:}"; continue; }
    check "$acp ü" "$acp/Fido Jürgen" "$acp/Konfig Jürgen" "$acp/users/Jürgen/Temp"
    check "$acp Cyrillic" "$acp/Фидо" "$acp/Конфиг" "$acp/users/Иван/Temp"
    if [[ $acp == 1252 ]]; then check_ansi_config "$acp/Fido Jürgen" CP1252; fi
    if [[ $acp == 1251 ]]; then check_ansi_config "$acp/Фидо" CP1251; fi
  done
  check_escapes
else
  check "ü" "Fido Jürgen" "Konfig Jürgen" "tmp Jürgen"
  check "Cyrillic" "Фидо" "Конфиг" "tmp Иван"
  check_escapes
fi
[[ $failures -eq 0 ]] || { echo "$failures failures" >&2; exit 1; }
echo "paths: all passed"
