#!/usr/bin/env bash
# The library's folders and the includes between them: one line per pair of
# folders, "from -> to (includes)". Then two checks, each a line and a
# nonzero exit on failure: no folder cycle (tsort finds none), and no
# include running up or sideways in the layers below (a folder includes
# only folders of a lower layer, and dodove.h).
set -euo pipefail
cd "$(dirname "$0")/.."

# Bottom first; folders on one line are siblings and include none of each other.
layers=(
  "platform"
  "text"
  "host"
  "captions report"
  "tables charts summary"
  "abi"
)

declare -A rank
for i in "${!layers[@]}"; do
  for f in ${layers[$i]}; do rank[$f]=$i; done
done

edges=$(
  files=$(git ls-files src 2>/dev/null || find src -type f)
  for file in $(echo "$files" | grep -E '\.(h|cpp)$'); do
    from=$(echo "$file" | cut -d/ -f2)
    sed -n 's/^#include "\([a-z_]*\)\/.*"/\1/p' "$file" | while read -r to; do
      if [ "$to" != "$from" ]; then echo "$from $to"; fi
    done
  done | sort | uniq -c | awk '{print $2, $3, $1}'
)
echo "$edges" | awk '{printf "%s -> %s (%d)\n", $1, $2, $3}'

status=0
if ! echo "$edges" | awk '{print $1, $2}' | tsort >/dev/null 2>&1; then
  echo "folder cycle:" >&2
  echo "$edges" | awk '{print $1, $2}' | { tsort 2>&1 >/dev/null || true; } | sed 's/^tsort: -: //; s/^tsort: /  /' >&2
  status=1
fi
while read -r from to _; do
  [ -z "$from" ] && continue
  if [ -z "${rank[$from]:-}" ] || [ -z "${rank[$to]:-}" ]; then
    echo "not in a layer: $from or $to" >&2
    status=1
  elif [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
    echo "runs up or sideways: $from -> $to" >&2
    status=1
  fi
done <<<"$edges"
[ $status -eq 0 ] && echo "no folder cycle; every include runs down"
exit $status
