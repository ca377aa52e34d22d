#!/usr/bin/env bash
# A new user's first commands, on a copy of the tree: build/ configured by
# hand with CMake's default generator (Unix Makefiles), then scripts/demo,
# which must build every program the README lists in build/bin/ and run the
# demo; then cmake --install into a prefix, which must find every file it
# installs; then scripts/build on the same folder, through a pipe, which must
# keep the folder's generator and show its progress. Last, scripts/skipped-tests
# names a skipped test of a small CTest project with the reason it printed.
#
#   demo_script_test.sh REPO
set -euo pipefail
repo=${1:?usage: demo_script_test.sh REPO}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export JOBS=${JOBS:-4}
# The user's commands on the copy use its build/: a BUILD_DIR of the suite's
# own run must not send them elsewhere.
unset BUILD_DIR SANITIZE
fail() { echo "FAIL: $*" >&2; exit 1; }

tree=$work/tree
mkdir -p "$tree"
tar -C "$repo" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
cd "$tree"

echo "-- cmake -S . -B build -DBUILD_TESTING=OFF (Unix Makefiles)"
cmake -S . -B build -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' build/CMakeCache.txt || fail "not a Makefiles tree"

echo "-- bash scripts/demo"
bash scripts/demo >"$work/demo.log" 2>&1 || { tail -n 40 "$work/demo.log"; fail "scripts/demo"; }
grep -q "^-- running build/bin/vantor-demo" "$work/demo.log" || fail "the demo did not run"

# The README's list of build/bin.
programs=$(sed -n '/<!-- programs -->/,/<!-- \/programs -->/p' README.md | tr '\n' ' ' |
  sed 's/.*<!-- programs -->//; s/<!-- \/programs -->.*//' | tr -d '`')
[ -n "$programs" ] || fail "README lists no programs"
for program in $programs; do
  [ -x "build/bin/$program" ] || fail "README lists build/bin/$program, which scripts/demo did not build"
done
echo "   built: $programs"

echo "-- cmake --install build --prefix PREFIX"
cmake --install build --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
for file in bin/vantorctl bin/plcsim bin/vantor-demo include/vantor/vantor.h include/merrow/merrow.h; do
  [ -e "$work/prefix/$file" ] || fail "not installed: $file"
done
"$work/prefix/bin/vantorctl" --version >/dev/null || fail "the installed vantorctl does not run"

echo "-- BUILD_TESTING=OFF bash scripts/build | cat (the same folder)"
BUILD_TESTING=OFF bash scripts/build 2>&1 | cat >"$work/build.log" || { cat "$work/build.log"; fail "scripts/build on a Makefiles tree"; }
grep -qi "generator" "$work/build.log" && { cat "$work/build.log"; fail "a generator complaint"; }
grep -q "Built target vantorctl" "$work/build.log" || { cat "$work/build.log"; fail "no progress lines through the pipe"; }

echo "-- scripts/skipped-tests on a project with one skipped test"
mkdir -p "$work/skip"
cat >"$work/skip/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(skip NONE)
enable_testing()
add_test(NAME needs_a_thing COMMAND sh -c "echo 'skipped: the thing is not installed'; exit 77")
set_tests_properties(needs_a_thing PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME runs COMMAND true)
CMAKE
cmake -S "$work/skip" -B "$work/skip/build" >/dev/null
ctest --test-dir "$work/skip/build" >/dev/null
bash scripts/skipped-tests "$work/skip/build/Testing/Temporary/LastTest.log" >"$work/skipped.txt"
grep -qx "  needs_a_thing: the thing is not installed" "$work/skipped.txt" || { cat "$work/skipped.txt"; fail "no reason"; }
grep -q "runs" "$work/skipped.txt" && fail "a test that ran is listed as skipped"

echo "scripts: demo, install, a hand-configured build/ and skip reasons as a user meets them"
