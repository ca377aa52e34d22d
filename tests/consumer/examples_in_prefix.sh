#!/usr/bin/env bash
# The README's example programs, built as a user builds them against an
# install in a prefix of their own: the tree installed with
# cmake --install BUILD --prefix PREFIX (no root), the sources taken from
# PREFIX/share/doc/vantor/examples into a folder outside the repository, each
# compiled with the very line the README prints for a prefix (pkg-config with
# PKG_CONFIG_PATH and -Wl,-rpath), and run against the installed plcsim with
# no LD_LIBRARY_PATH.
#
#   examples_in_prefix.sh REPO BUILD_DIR
set -euo pipefail
repo=${1:?usage: examples_in_prefix.sh REPO BUILD_DIR}
build=${2:?usage: examples_in_prefix.sh REPO BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v pkg-config >/dev/null || { echo "skipped: pkg-config is not installed (bash scripts/setup consumer)"; exit 77; }

prefix=$work/home/.local
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ -f "$PKG_CONFIG_PATH/vantor.pc" ] || PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name vantor.pc | head -n 1)")
unset LD_LIBRARY_PATH

outside=$work/elsewhere
mkdir -p "$outside"
cd "$outside"
built=0
# The README's lines for a prefix of one's own: pkg-config and a run path.
while IFS= read -r line; do
  source=$(awk '{print $2}' <<<"$line")
  program=${source%.*}
  [ -f "$repo/examples/$source" ] || continue # my_host.c of the Installing section: the user's own
  cp "$prefix/share/doc/vantor/examples/$source" . || fail "not installed: share/doc/vantor/examples/$source"
  echo "   $line"
  bash -c "$line" || fail "the README's line does not build $source"
  bash "$repo/tests/support/with_plcsim.sh" "$prefix/bin/plcsim" "./$program" >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; fail "$program does not run against the installed libraries"; }
  built=$((built + 1))
done < <(grep -E '^(cc|c\+\+) [a-z_]+\.(c|cpp) \$\(pkg-config --cflags --libs [a-z]+\) -Wl,-rpath,' "$repo/README.md")
[ "$built" = 4 ] || fail "the README prints $built prefix lines, not one per example program (4)"
echo "examples: $built built from $outside against $prefix, each ran"
