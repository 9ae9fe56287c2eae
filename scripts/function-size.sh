#!/usr/bin/env bash
# No function over 60 lines: lists every function body longer than that in
# the folders given (by default the command's own: the ingest, the FTN
# vocabulary, the publishing, the data-file writers and the command) and
# exits nonzero when there is one (scripts/function-size.awk finds them).
#   scripts/function-size.sh [FOLDER...]
set -euo pipefail
cd "$(dirname "$0")/.."
max=60
folders=("$@")
((${#folders[@]})) || folders=(ingest ftn os publish datafiles cli)
files=$(git ls-files "${folders[@]}" 2>/dev/null | grep -E '\.(cpp|h)$' || true)
[ -n "$files" ] || files=$(find "${folders[@]}" -name '*.cpp' -o -name '*.h')
long=$(echo "$files" | xargs awk -v max=$max -f scripts/function-size.awk)
if [ -n "$long" ]; then
  echo "functions over $max lines:" >&2
  echo "$long" >&2
  exit 1
fi
echo "no function over $max lines in ${folders[*]}"
