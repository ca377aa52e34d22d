#!/usr/bin/env bash
# The DLLs export exactly the names derived from the public headers (the
# plain names, and the decorated calls under Microsoft's decoration), none
# under MinGW's, nothing of the runtime; merrow.dll imports exactly the
# twelve calls it needs of vantor.dll, the two batch calls under their
# decorated names.
#
#   check_exports_windows.sh OBJDUMP VANTOR_DLL VANTOR_EXPORTS MERROW_DLL MERROW_EXPORTS
set -euo pipefail
objdump=$1 vantor_dll=$2 vantor_list=$3 merrow_dll=$4 merrow_list=$5
fail=0

exported() {
  "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | LC_ALL=C sort
}

# Names of the DLL `from` that `dll` imports.
imported() {
  "$objdump" -p "$1" | awk -v from="$2" '
    /DLL Name:/ { inside = ($3 == from); next }
    inside && /^\s*$/ { inside = 0 }
    inside && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print $3 }' | LC_ALL=C sort
}

check() {
  local dll=$1 list=$2
  if grep -q '^_Z' "$list"; then
    echo "the derived list $list holds a MinGW name" >&2
    fail=1
  fi
  if ! diff <(LC_ALL=C sort "$list") <(exported "$dll"); then
    echo "unexpected export table of $dll (< derived, > exported)" >&2
    fail=1
  fi
}

check "$vantor_dll" "$vantor_list"
check "$merrow_dll" "$merrow_list"

expected=$({
  printf '%s\n' mbtcpClose mbtcpConnect mbtcpSetDelay mbtcpSetTimeout \
    mbtcpfcn01 mbtcpfcn03 mbtcpfcn05 mbtcpfcn06 mbtcpfcn15 mbtcpfcn16
  grep -E '^\?(BatchSetReadRegCfg|BatchReadReg)@@' "$vantor_list"
} | LC_ALL=C sort)
if [ "$(echo "$expected" | wc -l)" -ne 12 ]; then
  echo "the derived list $vantor_list lacks a decorated batch call" >&2
  fail=1
fi
if ! diff <(echo "$expected") <(imported "$merrow_dll" "$(basename "$vantor_dll")"); then
  echo "unexpected calls of vantor.dll imported by merrow.dll (< expected, > imported)" >&2
  fail=1
fi

[ $fail -eq 0 ] && echo "exports: as derived from the headers"
exit $fail
