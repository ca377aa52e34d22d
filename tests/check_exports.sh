#!/usr/bin/env bash
# The shared libraries export their documented calls and nothing else.
set -euo pipefail
lib=${1:-build/lib}
fail=0

check() {
  local file=$1 expected=$2
  local actual
  actual=$(nm -D --defined-only "$file" | awk '$2 ~ /^[TWiV]$/ {print $3}' | c++filt | sort)
  if ! diff <(echo "$expected" | sort) <(echo "$actual"); then
    echo "unexpected export list of $file (< expected, > actual)" >&2
    fail=1
  fi
}

check "$lib/libvantor.so" "AppLogOut(CString)
BatchReadReg(int, int, int*)
BatchSetReadRegCfg(int, int, int, unsigned short*, int*)
CheckData(unsigned char*, unsigned char*)
CopyPlcDataFromLocalBuf
FileWriteline(CString&, CString&)
GetPlcDataFromLocalBuf
GetPlcDataFromLocalBuf_Y
SOCKET_DATA::operator=(SOCKET_DATA const&)
SetCoilState
SetDoubleWord
SetWord
StartApiExProcess
WriteErrorInfo(emErrorType, unsigned char*, int, unsigned char*, int, int)
WriteFilterOfMutlWrite(int, int, unsigned char, unsigned char*, unsigned short*, int, int)
WriteFilterOfRead(int, int, unsigned char, unsigned char*, int, int)
WriteFilterOfWrite(int, int, unsigned char, unsigned char*, int, int)
WriteMotionCmd(int*, unsigned short*, unsigned short, unsigned short, int)
WriteMultiData(CString, unsigned char*, int)
_SetAxisNum
mbtcpClose
mbtcpConnect
mbtcpConnectString
mbtcpErrorText
mbtcpHostAddress
mbtcpLastError
mbtcpSetDelay
mbtcpSetExchangeLock
mbtcpSetLastError
mbtcpSetLastRefusal
mbtcpSetTimeout
mbtcpfcn01
mbtcpfcn02
mbtcpfcn03
mbtcpfcn04
mbtcpfcn05
mbtcpfcn06
mbtcpfcn15
mbtcpfcn16
tcp_keepalive::operator=(tcp_keepalive const&)"

if [ -f "$lib/libmerrow.so" ]; then
  names="Init_ETH Init_ETH_String Set_ETH_TimeOut Set_ETH_Delay Exit_ETH"
  for family in Vorn Zelt; do
    for op in Read Write; do
      names+=" ${family}_${op}_Soft_Elem"
      for t in Int16 UInt16 Int32 UInt32 Float; do names+=" ${family}_${op}_Soft_Elem_$t"; done
    done
  done
  check "$lib/libmerrow.so" "$(tr ' ' '\n' <<<"$names")
VORN_Read_Batch_Reg_Info(BatchRegInfo*, int, int)
VORN_Set_Batch_Reg_Info(BatchRegInfo*, int, int)"

  # Merrow imports exactly the twelve calls it needs of Vantor, the batch
  # calls under their decorated names, and nothing else of Vantor's: it runs
  # on any libvantor that exports those twelve. The recorder of reasons,
  # mbtcpSetLastError, and of sentences, mbtcpSetLastRefusal, are looked up
  # at run time, never imported.
  vantor_names=$(nm -D --defined-only "$lib/libvantor.so" | awk '$2 ~ /^[TWiV]$/ {print $3}' | sort)
  bound=$(nm -D --undefined-only "$lib/libmerrow.so" | awk '{print $2}' | sort | comm -12 - <(echo "$vantor_names"))
  expected="_Z12BatchReadRegiiPi
_Z18BatchSetReadRegCfgiiiPtPi
mbtcpClose
mbtcpConnect
mbtcpSetDelay
mbtcpSetTimeout
mbtcpfcn01
mbtcpfcn03
mbtcpfcn05
mbtcpfcn06
mbtcpfcn15
mbtcpfcn16"
  if ! diff <(echo "$expected" | sort) <(echo "$bound"); then
    echo "unexpected Vantor calls imported by libmerrow.so (< expected, > actual)" >&2
    fail=1
  fi
fi

[ $fail -eq 0 ] && echo "exports: as documented"
exit $fail
