#!/usr/bin/env bash
# The README's example programs, built as a user builds them against the
# build tree without installing: the sources copied into a folder outside the
# repository, each compiled with the very line the README prints for the
# build tree (-I"$REPO", -L"$REPO/build/lib" and its run path), and run
# against the build's plcsim with no LD_LIBRARY_PATH. The README's build/
# stands for this suite's build folder.
#
#   examples_in_build_tree.sh REPO BUILD_DIR
set -euo pipefail
repo=${1:?usage: examples_in_build_tree.sh REPO BUILD_DIR}
build=$(cd "${2:?usage: examples_in_build_tree.sh REPO BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset LD_LIBRARY_PATH
export REPO=$repo

cd "$work"
built=0
while IFS= read -r line; do
  source=$(awk '{print $2}' <<<"$line")
  program=${source%.*}
  cp "$repo/examples/$source" . || fail "the README builds $source, which examples/ does not have"
  echo "   $line"
  bash -c "${line//\$REPO\/build\//$build/}" || fail "the README's line does not build $source"
  bash "$repo/tests/support/with_plcsim.sh" "$build/bin/plcsim" "./$program" >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; fail "$program does not run against the build tree's libraries"; }
  built=$((built + 1))
done < <(grep -E '^(cc|c\+\+) [a-z_]+\.(c|cpp) -I"\$REPO"' "$repo/README.md")
[ "$built" = 4 ] || fail "the README prints $built build-tree lines, not one per example program (4)"
echo "examples: $built built from $work against $build, each ran"
