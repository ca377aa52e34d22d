#!/usr/bin/env bash
# Installs the tree and builds a small program against the installed files,
# once through the CMake package and once through pkg-config, then runs both
# against the installed plcsim.
#
#   tests/consumer/run.sh [INSTALL_PREFIX]
#
# Without INSTALL_PREFIX the tree goes into a temporary prefix that is removed
# afterwards; a given prefix is kept. The tree is built with BUILD_TESTING=OFF
# and GoogleTest hidden, which also shows that the libraries and programs
# build without it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-$(nproc)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=${1:-$work/prefix}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)

step() { echo "   $*"; }

step "building the tree without the tests"
cmake -S "$repo" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }

step "installing into $prefix"
cmake --install "$work/build" --prefix "$prefix" >"$work/install.log"
for file in include/vantor/vantor.h include/merrow/merrow.h bin/plcsim; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
bash "$repo/tests/check_runpath.sh" "$prefix/bin" "$prefix/lib"

step "building through find_package(Vantor)"
cmake -S "$repo/tests/consumer" -B "$work/cmake-consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; exit 1; }
cmake --build "$work/cmake-consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; exit 1; }

step "building through pkg-config --cflags --libs merrow"
pcfile=$(find "$prefix" -name merrow.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pcfile" ] || { echo "not installed: merrow.pc" >&2; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pcfile")
mkdir -p "$work/pc-consumer"
# shellcheck disable=SC2046 # pkg-config's output is meant to be split
cc "$repo/tests/consumer/consumer.c" $(pkg-config --cflags --libs merrow) \
  -Wl,-rpath,"$(pkg-config --variable=libdir merrow)" -o "$work/pc-consumer/consumer"

for consumer in "$work/cmake-consumer/consumer" "$work/pc-consumer/consumer"; do
  step "running ${consumer#"$work"/} against the installed plcsim"
  bash "$repo/tests/support/with_plcsim.sh" "$prefix/bin/plcsim" "$consumer"
done
step "both builds work"
