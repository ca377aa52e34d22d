#!/usr/bin/env bash
# The programs the README shows are the ones the suite builds and runs: every
# code block that follows a line "<!-- example: FILE -->" is FILE, byte for byte.
#
#   check_readme_examples.sh REPO
set -euo pipefail
repo=${1:?usage: check_readme_examples.sh REPO}
readme=$repo/README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each marked block goes to a file of its own in $work, named by its number;
# list holds "number FILE" per block.
awk -v out="$work" '
  /^<!-- example: .* -->$/ { file = $3; next }
  file != "" && /^```/ && !inside { inside = 1; n++; print n, file > (out "/list"); next }
  inside && /^```$/ { inside = 0; file = ""; next }
  inside { print > (out "/" n) }
' "$readme"

[ -s "$work/list" ] || { echo "README.md marks no example" >&2; exit 1; }
fail=0
while read -r n file; do
  if ! diff -u "$repo/$file" "$work/$n" >"$work/diff"; then
    echo "README.md shows $file otherwise than it is (- file, + README):" >&2
    cat "$work/diff" >&2
    fail=1
  fi
done <"$work/list"
[ $fail -eq 0 ] && echo "README examples: $(wc -l <"$work/list") programs as kept in the tree"
exit $fail
