#!/usr/bin/env bash
# The C# host binds the C++ calls by their decorated names, for Linux and for
# 64- and 32-bit Windows. Only Linux's can be run here, so every name is
# checked against the one the compiler gives the declarations of the public
# headers, for each target:
#
#   check_csharp_names.sh REPO
#
# Exits 77 (skipped) where clang is missing. binutils' nm reads the Windows
# objects as well as llvm-nm does, and comes with the compiler.
set -euo pipefail
repo=${1:?usage: check_csharp_names.sh REPO}
source=$repo/examples/csharp_host.cs
if ! command -v clang++ >/dev/null; then
  echo "skipped: clang++ is not installed (Debian package clang)"
  exit 77
fi
nm=$(command -v llvm-nm || command -v nm)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/calls.cpp" <<'CALLS'
#include <merrow/merrow.h>
#include <vantor/vantor.h>

void callEach(BatchRegInfo* list, unsigned short* addresses, int* recv)
{
    BatchSetReadRegCfg(0, 0, 1, addresses, recv);
    BatchReadReg(0, 16, recv);
    VORN_Set_Batch_Reg_Info(list, 1, 0);
    VORN_Read_Batch_Reg_Info(list, 1, 0);
}
CALLS

# No C++ library of the Windows targets is at hand, and the calls do not need
# vantor_records.h (which includes <string>): its guard keeps it out.
# A host built for Microsoft's ABI imports the calls (dllimport): its references
# carry the import prefix, which the export names do not.
: >"$work/expected"
# The headers' system part is the platform's, one form per system.
for target in x86_64-linux-gnu x86_64-pc-windows-msvc i686-pc-windows-msvc; do
  system=windows
  [ "$target" = x86_64-linux-gnu ] && system=posix
  clang++ --target="$target" -DVANTOR_VANTOR_RECORDS_H -I"$repo" -I"$repo/vantor/platform/$system/include" -c "$work/calls.cpp" -o "$work/$target.o"
  names=$("$nm" --undefined-only "$work/$target.o" | awk '{ print $2 }' | sed 's/^__imp_//')
  [ "$(wc -l <<<"$names")" -eq 4 ] || { echo "$target: not four names: $names" >&2; exit 1; }
  echo "$names" >>"$work/expected"
done
sort -u -o "$work/expected" "$work/expected"
sed -n 's/.*EntryPoint = "\([^"]*\)".*/\1/p' "$source" | sort -u >"$work/bound"

if ! diff -u "$work/expected" "$work/bound" >"$work/diff"; then
  echo "csharp_host.cs binds other names than the compiler gives (- compiler, + csharp_host.cs):" >&2
  cat "$work/diff" >&2
  exit 1
fi
echo "csharp_host.cs: $(wc -l <"$work/bound") decorated names, as clang gives them for 3 targets"
