#!/usr/bin/env bash
# The suite's own checks must fail on what they are there to find: each is
# run on a copy of the tree with one fault planted, and must say no to it.
#
#   check_scripts_test.sh REPO
set -euo pipefail
repo=${1:?usage: check_scripts_test.sh REPO}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# A copy of the folders the layering check reads.
fresh() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$repo/vantor" "$repo/merrow" "$repo/sim" "$work/tree/"
}

expect_refused() {
  local what=$1 planted=$2 line=$3
  fresh
  printf '%s\n' "$line" >>"$work/tree/$planted"
  if bash "$repo/tests/check_layering.sh" "$work/tree" >/dev/null 2>&1; then
    echo "layering check passed $what ($planted: $line)" >&2
    fail=1
  fi
}

fresh
bash "$repo/tests/check_layering.sh" "$work/tree" >/dev/null || { echo "layering check refuses the tree itself" >&2; fail=1; }
expect_refused "core including worker" vantor/core/failure.cpp '#include "vantor/worker/registry.h"'
expect_refused "core including worker by a relative path" vantor/core/failure.cpp '#include "../worker/registry.h"'
expect_refused "log including core" vantor/log/trace.cpp '#include "vantor/core/connection_table.h"'
expect_refused "log including worker" vantor/log/trace.cpp '#include "vantor/worker/registry.h"'
expect_refused "platform including log" vantor/platform/posix/file.cpp '#include "vantor/log/log.h"'
expect_refused "a socket header in core" vantor/core/failure.cpp '#include <sys/socket.h>'
expect_refused "a socket header in merrow" merrow/eth_link.cpp '#include <arpa/inet.h>'
expect_refused "a socket header in the simulator's frames" sim/frames.cpp '#include <netinet/in.h>'
expect_refused "a socket header in the simulator's server" sim/server.cpp '#include <poll.h>'

# The platform check, on the same copies: a test of the system outside the
# platform folders.
fresh
bash "$repo/tests/check_platform_boundary.sh" "$work/tree" >/dev/null ||
  { echo "platform check refuses the tree itself" >&2; fail=1; }
printf '#ifdef _WIN32\n#endif\n' >>"$work/tree/sim/frames.cpp"
if bash "$repo/tests/check_platform_boundary.sh" "$work/tree" >/dev/null 2>&1; then
  echo "platform check passed a test of the system in the simulator" >&2
  fail=1
fi
fresh
printf '#if defined(_WIN32)\n#endif\n' >>"$work/tree/vantor/vantor.h"
if bash "$repo/tests/check_platform_boundary.sh" "$work/tree" >/dev/null 2>&1; then
  echo "platform check passed a test of the system in a public header" >&2
  fail=1
fi

# The format check, on a repository of one file, formatted or not.
if command -v clang-format >/dev/null && command -v git >/dev/null; then
  mkdir -p "$work/format"
  cp "$repo/.clang-format" "$work/format/"
  printf 'int main() { return 0; }\n' >"$work/format/kept.cpp"
  git -C "$work/format" init -q
  git -C "$work/format" add .clang-format kept.cpp
  bash "$repo/tests/check_format.sh" "$work/format" >/dev/null 2>&1 ||
    { echo "format check refuses a formatted file" >&2; fail=1; }
  printf 'int   f( ){return 1;}\n' >"$work/format/unkept.cpp"
  git -C "$work/format" add unkept.cpp
  if bash "$repo/tests/check_format.sh" "$work/format" >/dev/null 2>&1; then
    echo "format check passed an unformatted file" >&2
    fail=1
  fi
else
  echo "clang-format or git missing: the format check's own test is left out"
fi

[ $fail -eq 0 ] && echo "checks: each refuses what it is there to find"
exit $fail
