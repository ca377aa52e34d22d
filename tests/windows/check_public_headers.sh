#!/usr/bin/env bash
# The public headers compile for the hosts of Windows, in C and in C++:
#   - under Microsoft's ABI (clang --target=ARCH-pc-windows-msvc), alone, beside
#     <winsock2.h> and <mstcpip.h> in either order, and beside MFC's CString,
#     which a Unicode MFC host passes to the log calls as it is. No Windows SDK
#     is at hand here, and clang's Microsoft target cannot parse MinGW-w64's
#     system headers, so stand-ins declare what matters (msvc_system_headers/:
#     the keep-alive record as the system declares it, MFC's string templates);
#   - with the MinGW compilers, beside MinGW-w64's real <winsock2.h> and
#     <mstcpip.h> in either order, with the keep-alive record of the system.
#
#   check_public_headers.sh REPO ARCH CLANG MINGW_CC MINGW_CXX
set -euo pipefail
repo=$1 arch=$2 clang=$3 mingw_cc=$4 mingw_cxx=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# compile NAME LANGUAGE(c|cpp) COMPILER FLAGS... <<< source
compile() {
  local name=$1 language=$2 compiler=$3
  shift 3
  local source="$work/$name.$language" as=c
  [ "$language" = cpp ] && as=c++
  cat >"$source"
  if ! "$compiler" -x $as -fsyntax-only -Wall -Wextra -Werror -I"$repo" -I"$repo/vantor/platform/windows/include" "$@" "$source" 2>"$work/$name.err"; then
    echo "does not compile: $name ($language)" >&2
    sed 's/^/    /' "$work/$name.err" >&2
    fail=1
  fi
}

msvc=(--target="$arch-pc-windows-msvc" -isystem "$here/msvc_system_headers")
keepalive='int keepalive_on(const struct tcp_keepalive* k) { return k->onoff != 0; }'
system_first="#include <winsock2.h>
#include <mstcpip.h>
#include <vantor/vantor.h>
#include <merrow/merrow.h>
$keepalive"
system_last="#include <vantor/vantor.h>
#include <merrow/merrow.h>
#include <winsock2.h>
#include <mstcpip.h>
$keepalive"
for language in c cpp; do
  mingw=$mingw_cc
  [ $language = cpp ] && mingw=$mingw_cxx
  compile msvc_vantor $language "$clang" "${msvc[@]}" <<<'#include <vantor/vantor.h>'
  compile msvc_merrow $language "$clang" "${msvc[@]}" <<<'#include <merrow/merrow.h>'
  compile msvc_system_first $language "$clang" "${msvc[@]}" <<<"$system_first"
  compile msvc_system_last $language "$clang" "${msvc[@]}" <<<"$system_last"
  compile mingw_system_first $language "$mingw" <<<"$system_first"
  compile mingw_system_last $language "$mingw" <<<"$system_last"
done

# A Unicode MFC host hands its CString to the log calls, MFC's declarations
# before or after ours.
mfc_use='template <class A, class B> struct Same { enum { value = 0 }; };
template <class A> struct Same<A, A> { enum { value = 1 }; };
static_assert(Same<CString, VantorWideCString>::value, "the log calls take the wide CString");
void logFromHost(CString& path, CString& line)
{
    AppLogOut(line);
    FileWriteline(path, line);
    unsigned char bytes[2] = {1, 2};
    WriteMultiData(line, bytes, 2);
}'
compile msvc_mfc_first cpp "$clang" "${msvc[@]}" <<<"#include <afxstr.h>
#include <vantor/vantor.h>
$mfc_use"
compile msvc_mfc_last cpp "$clang" "${msvc[@]}" <<<"#include <vantor/vantor.h>
#include <afxstr.h>
$mfc_use"

# MinGW's hosts call the log calls with the header's own CString.
compile mingw_log_calls cpp "$mingw_cxx" <<<'#include <vantor/vantor.h>
int logFromHost()
{
    CString path(L"lines.txt"), line(L"text");
    AppLogOut(CString(L"entry"));
    unsigned char bytes[2] = {1, 2};
    WriteMultiData(CString(L"caption:"), bytes, 2);
    return FileWriteline(path, line);
}'

[ $fail -eq 0 ] && echo "public headers: compile for Microsoft's and MinGW's compilers"
exit $fail
