#!/usr/bin/env bash
# The commands of the README's "dodove on Windows", run in cmd under Wine
# as a sysop types them: the zip's layout in C:\dodove, binkd's log and a
# configuration of the README's lines (doubled backslashes, an include) in
# C:\binkd, the outputs in "C:\Fido Stats". The daily task's command is
# run as schtasks would run it; schtasks itself does not work under Wine.
#   win32_readme.sh <dodove.exe> <README.md> <binkd log> <contrib folder>
set -euo pipefail
exe=$1 readme=$2 log=$3 contrib=$4
c=${WINEPREFIX:-$HOME/.wine}/drive_c
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[[ -d $c ]] || fail "no drive C: at $c"

section=$(awk '/^## dodove on Windows$/ { on = 1; next } on && /^## / { exit } on' "$readme")
[[ -n $section ]] || fail "the README has no section \"dodove on Windows\""
# The commands: those of dodove.exe, and the one the daily task runs, its
# quotes unescaped.
commands=$(grep '^C:\\dodove\\bin\\dodove\.exe ' <<<"$section" || true)
task=$(grep -o '^schtasks /Create .* /TR "\(.*\)"$' <<<"$section" | sed 's|.* /TR "\(.*\)"$|\1|; s|\\"|"|g')
[[ $(wc -l <<<"$commands") -ge 3 && -n $task ]] || fail "the README's commands are not found"
config=$(grep -E '^(log|include) ' <<<"$section")
grep -q '^log C:\\\\binkd\\\\binkd.log$' <<<"$config" || fail "no log line with doubled backslashes"

rm -rf "$c/dodove" "$c/binkd" "$c/Fido Stats"
trap 'rm -rf "$c/dodove" "$c/binkd" "$c/Fido Stats" "$c/readme.cmd"' EXIT
mkdir -p "$c/dodove/bin" "$c/binkd" "$c/Fido Stats"
cp "$exe" "$(dirname "$exe")/DODove.dll" "$c/dodove/bin"
cp -r "$contrib" "$c/dodove/contrib"
cp "$log" "$c/binkd/binkd.log"
touch -d 2027-01-02 "$c/binkd/binkd.log"  # its lines are of 31 Dec 2026 and 1 Jan 2027
{
  printf 'address 2:5020/1@fidonet\r\n'
  sed 's/$/\r/' <<<"$config"
} >"$c/binkd/binkd.cfg"
printf 'node 2:5020/52@fidonet host.example -\r\n' >"$c/binkd/nodes.inc"

n=0
{
  while IFS= read -r line; do
    n=$((n + 1))
    printf '%s\r\necho rc=%%errorlevel%%\r\n' "$line"
  done <<<"$commands"$'\n'"$task"
} >"$c/readme.cmd"
n=$(grep -c '^echo rc=' "$c/readme.cmd")
# The task's "yesterday" is 31 Dec 2026.
out=$(DODOVE_NOW=2027-01-01T06:15:00 wine cmd /c 'C:\readme.cmd' 2>&1 </dev/null) ||
  fail "cmd: $out"
[[ $(grep -c '^rc=0' <<<"$out") -eq $n ]] || fail "not all $n commands went well:"$'\n'"$out"
grep -q 'dodove: [1-9][0-9]* sessions written' <<<"$out" || fail "no sessions read:"$'\n'"$out"
for f in stats.txt binkd.html; do
  [[ -s "$c/Fido Stats/$f" ]] || fail "the README's commands made no C:\\Fido Stats\\$f"
done
grep -q '2:5020/52' "$c/Fido Stats/binkd.html" || fail "binkd.html holds no link of the log"
[[ -f "$c/dodove/contrib/cp850.frames" ]] || fail "no contrib\\cp850.frames in the zip's layout"
echo "$n commands of the README ran"
