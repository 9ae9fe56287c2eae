#!/usr/bin/env bash
# dodove.exe writing to a Windows console, under Wine: Wine gives a program
# a console when it runs on a terminal, here a pseudo-terminal of script(1),
# and cmd's chcp sets the console's code page. At each code page the
# terminal must show the report as `view` writes it into a pipe (the box
# drawing, not its UTF-8 bytes read in the code page, "ΓòöΓòÉ"); --verbose
# says whether the command found a console, so no case passes without one.
#   win32_console.sh <wine> <dodove.exe> <work folder>
set -euo pipefail
wine=$1 exe=$2 work=$3

rm -rf "$work"
mkdir -p "$work"
cp "$exe" "$(dirname "$exe")/DODove.dll" "$work"
cd "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$wine" dodove.exe demo demo >/dev/null 2>demo.err || fail "dodove.exe demo: $(cat demo.err)"
"$wine" dodove.exe detail --data demo/sessions.dat --report - >detail.txt 2>detail.err ||
  fail "dodove.exe detail: $(cat detail.err)"

# Into a pipe: no console, and the UTF-8 of the report as before.
piped() {
  "$wine" dodove.exe view --verbose "$1" >"$2" 2>piped.err || fail "view $1: $(cat piped.err)"
  ! grep -q 'is a console' piped.err || fail "view $1 into a pipe took it for a console: $(cat piped.err)"
  grep -q '╔═' "$2" || fail "view $1 into a pipe: no box drawing in $2"
}
piped demo/report.txt demo.utf8
piped detail.txt detail.utf8
# Written as bytes, the control byte 4 before the legend (a "♦" in view's
# glyphs) reaches the terminal as it is from Wine's console.
sed 's/♦/\x04/g' detail.utf8 >detail.console

# The text a terminal shows for what the console wrote: the escapes that
# move the cursor forward become blanks, the others go, as do CRs and the
# blanks at line ends.
screen() {
  perl -CSD -0777 -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[?\d;]*[A-Za-z]//g;
    s/\e\][^\a]*\a//g; s/\r//g; s/ +$//mg' "$1"
}

# case: <code page> <what the expected text is> <dodove.exe's arguments>
cases=(
  "437 demo.utf8 view --verbose demo/report.txt"
  "850 demo.utf8 view --verbose demo/report.txt"
  "866 demo.utf8 view --verbose demo/report.txt"
  "65001 demo.utf8 view --verbose demo/report.txt"
  "437 demo2/report.txt demo --verbose demo2"
  # --report -: the report's own bytes, which code page 437 shows as they are.
  "437 detail.console detail --verbose --data demo/sessions.dat --report -"
)
n=0
for c in "${cases[@]}"; do
  read -r page expected args <<<"$c"
  n=$((n + 1))
  raw=console$n.raw
  # A wide terminal, so that no report line wraps; bounded in time.
  timeout 120 script -qec "stty cols 250 rows 50; '$wine' cmd /c \"chcp $page >nul & dodove.exe $args\"" \
    /dev/null >"$raw" </dev/null || fail "case $n ($page: $args): exit $?"
  shown=$(screen "$raw")
  grep -q "^dodove: standard output is a console at code page $page;" <<<"$shown" ||
    fail "case $n ($page: $args): dodove.exe found no console at code page $page:"$'\n'"$shown"
  if [[ $expected == */report.txt ]]; then
    # The demo's report, made by the case itself: shown as `view` shows it.
    "$wine" dodove.exe view "$expected" >"demo$n.utf8" 2>/dev/null
    expected=demo$n.utf8
  fi
  want=$(sed 's/ *$//' "$expected")
  [[ $shown == *"$want"* ]] ||
    fail "case $n ($page: $args): the terminal does not show $expected; it shows:"$'\n'"$shown"
  [[ $shown != *"Γòö"* ]] || fail "case $n ($page: $args): UTF-8 read in code page $page"
done
echo "$n console cases passed"
