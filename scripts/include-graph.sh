#!/usr/bin/env bash
# The folders of the tree and the includes between them: one line per pair
# of folders, "from -> to (includes)". A folder is one of src/'s subsystems
# (src/text, src/host, ...), one of ingest/'s (ingest/core, the mailer-neutral
# core, and a folder per log reader: ingest/binkd, ...), or a folder of the
# top (os, ftn, datafiles, ingest, history, publish, cli, bench; tests counts as
# one).
# Then the checks, each a line and a nonzero exit on failure:
#   - no folder cycle in the whole tree (tsort finds none);
#   - src/ includes nothing outside src/ but dodove.h;
#   - no include in src/ runs up or sideways in its layers (a folder
#     includes only folders of a lower layer);
#   - ftn/, the FTN vocabulary, and os/, the command's file calls, include no
#     folder of the tree;
#   - every reader of ingest/ stands above ingest/core and includes no
#     other reader, nor the top of ingest/ that holds the table of them;
#     ingest/core includes none of them.
# Includes are resolved as the compilers find them: beside the including
# file, under src/ or tests/ for a path with a folder, else by the header's
# name in the folder that holds it (the command's folders add themselves to
# the include path); dodove.h, the contract, is below everything.
set -euo pipefail
cd "$(dirname "$0")/.."

# src/'s layers, bottom first; folders on one line are siblings and include
# none of each other.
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
  for f in ${layers[$i]}; do rank[src/$f]=$i; done
done

files=$(git ls-files 2>/dev/null || find . -type f | sed 's|^\./||')
sources=$(echo "$files" | grep -E '^(src|os|ftn|datafiles|ingest|history|publish|cli|bench|tests)/.*\.(h|cpp|c)$' || true)

# Headers by file name, for the includes without a folder.
declare -A by_name
for f in $(echo "$sources" | grep -E '\.h$' | grep -v '^src/'); do
  name=${f##*/}
  by_name[$name]="${by_name[$name]:-} $f"
done

folder_of() {
  case $1 in
    src/*) echo "src/$(echo "$1" | cut -d/ -f2)" ;;
    ingest/*/*) echo "ingest/$(echo "$1" | cut -d/ -f2)" ;;
    tests/*) echo tests ;;
    *) echo "${1%%/*}" ;;
  esac
}

status=0
edges=$(
  for file in $sources; do
    from=$(folder_of "$file")
    dir=$(dirname "$file")
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
      while read -r inc; do
        if [ -f "$dir/$inc" ]; then
          target="$dir/$inc"
        elif [ "$inc" = dodove.h ]; then
          continue
        elif [[ $inc == */* ]] && [ -f "src/$inc" ]; then
          target="src/$inc"
        elif [[ $inc == */* ]] && [ -f "tests/$inc" ]; then
          target="tests/$inc"
        else
          read -r -a found <<<"${by_name[$inc]:-}"
          if [ "${#found[@]}" -ne 1 ]; then
            echo "unresolved $file $inc ${#found[@]}"
            continue
          fi
          target=${found[0]}
        fi
        to=$(folder_of "$target")
        if [ "$to" != "$from" ]; then echo "$from $to"; fi
      done
  done | sort | uniq -c | awk '$2 == "unresolved" {print $2, $3, $4, $5; next} {print $2, $3, $1}'
)
while read -r kind file inc count; do
  [ "$kind" = unresolved ] || continue
  if [ "$count" = 0 ]; then
    echo "$file: no header $inc in the tree" >&2
  else
    echo "$file: $inc could be any of $count headers" >&2
  fi
  status=1
done <<<"$edges"
edges=$(echo "$edges" | awk '$1 != "unresolved" {print $1, $2, $3}')

echo "$edges" | awk 'NF {printf "%s -> %s (%d)\n", $1, $2, $3}'

if ! echo "$edges" | awk '{print $1, $2}' | tsort >/dev/null 2>&1; then
  echo "folder cycle:" >&2
  echo "$edges" | awk '{print $1, $2}' | { tsort 2>&1 >/dev/null || true; } |
    sed 's/^tsort: -: //; s/^tsort: /  /' >&2
  status=1
fi
while read -r from to _; do
  [ -z "$from" ] && continue
  [[ $from == src/* ]] || continue
  if [[ $to != src/* ]]; then
    echo "the library includes from outside src/: $from -> $to" >&2
    status=1
  elif [ -z "${rank[$from]:-}" ] || [ -z "${rank[$to]:-}" ]; then
    echo "not in a layer: $from or $to" >&2
    status=1
  elif [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
    echo "runs up or sideways: $from -> $to" >&2
    status=1
  fi
done <<<"$edges"
# ftn/ and ingest/'s readers.
readers=$(echo "$sources" | grep -E '^ingest/[^/]+/' | cut -d/ -f1,2 | sort -u | grep -vx ingest/core || true)
while read -r from to _; do
  [ -z "$from" ] && continue
  if [ "$from" = ftn ] || [ "$from" = os ]; then
    echo "$from/, which stands on nothing of the tree, includes from it: $from -> $to" >&2
    status=1
  elif [ "$from" = ingest/core ] && [[ $to == ingest* ]]; then
    echo "the mailer-neutral core includes a reader or the table of readers: $from -> $to" >&2
    status=1
  elif [[ $from == ingest/* ]] && [[ $to == ingest* ]] && [ "$to" != ingest/core ]; then
    echo "a reader includes another reader or the table of readers: $from -> $to" >&2
    status=1
  fi
done <<<"$edges"
for r in $readers; do
  if echo "$edges" | grep -q "^$r ingest/core "; then
    echo "$r stands above ingest/core and includes no other reader"
  else
    echo "$r does not stand on ingest/core" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "no folder cycle; src/ keeps to itself and every include in it runs down"
exit $status
