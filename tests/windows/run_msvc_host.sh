#!/usr/bin/env bash
# Runs the host built for Microsoft's ABI (msvc_host.cpp) in its folder and
# checks that its log calls reached Api.log beside it and the file it named.
#
#   run_msvc_host.sh WINE HOST_EXE DLL_DIR
set -euo pipefail
wine=$1 host=$2 dlls=$3
cd "$(dirname "$host")"
rm -f Api.log msvc_host_lines.txt
status=0
WINEPATH=$dlls "$wine" "./$(basename "$host")" || status=$?
if [ $status -ne 0 ]; then
  echo "the host's check $status failed (see msvc_host.cpp)" >&2
  exit 1
fi
fail=0
for line in "entry from a host built for Microsoft's ABI" "msvc caption:0-a-ff-" "mbtcpClose = "; do
  grep -q "$line" Api.log || { echo "Api.log lacks: $line" >&2; fail=1; }
done
grep -q "line from a host built for Microsoft's ABI" msvc_host_lines.txt ||
  { echo "msvc_host_lines.txt lacks the host's line" >&2; fail=1; }
rm -f Api.log msvc_host_lines.txt
[ $fail -eq 0 ] && echo "a host built for Microsoft's ABI links vantor.lib and merrow.lib and calls through them"
exit $fail
