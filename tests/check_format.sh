#!/usr/bin/env bash
# The C and C++ sources keep the tree's one formatting rule, .clang-format at
# the top: clang-format would change nothing in any of them.
#
#   check_format.sh REPO
set -euo pipefail
repo=${1:?usage: check_format.sh REPO}
cd "$repo"
command -v clang-format >/dev/null || { echo "clang-format is missing (scripts/setup ci installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp' ':!:tests/fuzz/corpus/*')
# With no file, clang-format would read its standard input and pass.
[ ${#files[@]} -gt 0 ] || { echo "no C or C++ source is tracked in $repo" >&2; exit 2; }
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format has them"
