#!/usr/bin/env bash
# Nothing of the platform appears in a library outside its platform folder:
# no POSIX or Windows header, no errno, no system call by name, no lookup of
# calls through the dynamic loader; in libvantor also no compiler attribute.
# libvantor's platform folder is vantor/platform/ (the public headers' part
# that depends on the system too: vantor/platform/SYSTEM/include/),
# libmerrow's merrow/platform/.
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

check vantor "$system|__attribute__" '^$'
# Merrow's typed names are aliases of its calls by the compiler's attribute.
check merrow "$system" '^$'

# Nothing of the system anywhere else in the tree either. No test of which
# system, compiler or architecture it is, outside the platform folders
# (tests/windows/msvc_system_headers/ stands in for the system's headers).
# No Windows header and no Windows call outside the platform folders and
# tests/windows/, whose programs are Windows hosts by nature (the build
# picks their per-architecture parts).
tree_hits() {
  local pattern=$1 allowed=$2
  (cd "$repo" && grep -rnE "$pattern" --include='*.c' --include='*.cpp' --include='*.h' \
     vantor merrow sim tools tests examples bench python 2>/dev/null \
     | grep -vE "$allowed" \
     | grep -vE ':[0-9]+: *(//|/?\*)' || true)
}
macros='\b(_WIN32|_WIN64|_MSC_VER|__MINGW32__|__MINGW64__|__linux__|__unix__|__APPLE__|__x86_64__|__i386__|_M_X64|_M_IX86)\b'
windows='#include <(windows|winsock2?|ws2tcpip|mstcpip)\.h>'
windows+='|\b(WSA[A-Z][A-Za-z]*|CreateProcess[AW]?|LoadLibrary(Ex)?[AW]?|GetProcAddress|FreeLibrary|GetModuleFileName[AW]?)\b'
hits=$(tree_hits "$macros" '^(vantor|merrow)/platform/|^tests/windows/msvc_system_headers/'
       tree_hits "$windows" '^(vantor|merrow)/platform/|^tests/windows/')
if [ -n "$hits" ]; then
  echo "system code outside the platform folders:" >&2
  echo "$hits" >&2
  fail=1
fi

[ $fail -eq 0 ] && echo "platform boundary: kept"
exit $fail
