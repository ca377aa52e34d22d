#!/usr/bin/env bash
# Every binary below the given folders finds its libraries relative to itself:
# each RUNPATH or RPATH entry begins with $ORIGIN. An absolute entry ties the
# binary to the folder it was built in; an empty one makes the loader search
# the current directory.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: check_runpath.sh FOLDER..." >&2; exit 2; }
fail=0
checked=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  checked=$((checked + 1))
  paths=$(readelf -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
  [ -n "$paths" ] || continue
  IFS=: read -r -a entries <<<"$paths:"
  for entry in "${entries[@]}"; do
    if [[ "$entry" != '$ORIGIN'* ]]; then
      echo "$file: RUNPATH [$paths] has the entry '$entry', not relative to \$ORIGIN" >&2
      fail=1
    fi
  done
done < <(find "$@" -type f ! -name "*.o" -print0)
[ $checked -gt 0 ] || { echo "no binaries found in $*" >&2; exit 1; }
[ $fail -eq 0 ] && echo "runpath: $checked binaries, every entry relative to \$ORIGIN"
exit $fail
