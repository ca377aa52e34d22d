#!/usr/bin/env bash
# Nothing of the platform appears in a library outside its platform folder:
# no POSIX or Windows header, no errno, no system call by name, no lookup of
# calls through the dynamic loader; in libvantor also no compiler attribute
# (but the public headers' export macro). libvantor's platform folder is
# vantor/platform/, libmerrow's merrow/platform/.
#
#   check_platform_boundary.sh REPO
set -euo pipefail
repo=${1:?usage: check_platform_boundary.sh REPO}
system='#include <(unistd|poll|fcntl|pthread|dlfcn|windows|arpa/|netinet/|sys/)|\berrno\b|\bE[A-Z]{3,}\b *[;),]'
system+='|\b(localtime_r|recvmsg|setsockopt|usleep|readlink|dlopen|dlsym|dladdr|dlclose|GetProcAddress|GetModuleHandleExW?|LoadLibraryW?)\b'
fail=0

# Hits of `pattern` in the sources of library folder `dir` outside its
# platform folder, comment lines left out, minus the lines `allowed` matches.
check() {
  local dir=$1 pattern=$2 allowed=$3 hits
  hits=$(grep -rnE "$pattern" "$repo/$dir" --include='*.cpp' --include='*.h' \
           | grep -v "^$repo/$dir/platform/" \
           | grep -vE "$allowed" \
           | grep -vE ':[0-9]+: *(//|/?\*)' || true)
  if [ -n "$hits" ]; then
    echo "platform code outside $dir/platform/:" >&2
    echo "$hits" >&2
    fail=1
  fi
}

check vantor "$system|__attribute__" '^[^:]*/vantor/vantor(_records)?\.h:[0-9]+:#define VANTOR_API __attribute__'
# Merrow's typed names are aliases of its calls by the compiler's attribute.
check merrow "$system" '^$'

# Nothing of Windows anywhere else in the tree either: no Windows header,
# no Windows call, no test of which system it is. Allowed: the platform
# folders; tests/windows/, whose programs are Windows hosts by nature; and
# the public headers, which tell the compilers of hosts apart (dllimport,
# the system's tcp_keepalive, MFC's CString).
windows='_WIN32|_MSC_VER|#include <(windows|winsock2?|ws2tcpip|mstcpip)\.h>'
windows+='|\b(WSA[A-Z][A-Za-z]*|CreateProcess[AW]?|LoadLibrary(Ex)?[AW]?|GetProcAddress|FreeLibrary|GetModuleFileName[AW]?)\b'
hits=$(cd "$repo" && grep -rnE "$windows" --include='*.c' --include='*.cpp' --include='*.h' \
         vantor merrow sim tools tests examples bench python 2>/dev/null \
         | grep -vE '^(vantor|merrow)/platform/|^tests/windows/' \
         | grep -vE '^(vantor/vantor|vantor/vantor_records|merrow/merrow)\.h:[0-9]+:#(if|elif|endif)' \
         | grep -vE ':[0-9]+: *(//|/?\*)' || true)
if [ -n "$hits" ]; then
  echo "Windows code outside the platform folders:" >&2
  echo "$hits" >&2
  fail=1
fi

[ $fail -eq 0 ] && echo "platform boundary: kept"
exit $fail
