#!/usr/bin/env bash
# The tools and the README's examples build for every system the libraries
# do: their sources include no system header and name no system call, and
# choose nothing by the compiler's system macros. What the tools need of the
# system is behind vantor/platform/programs/, one source per system; the
# examples are standard C and C++ with the libraries' public headers.
#
#   check_program_sources.sh REPO
set -euo pipefail
repo=${1:?usage: check_program_sources.sh REPO}
headers='#[[:space:]]*include[[:space:]]*<(unistd|poll|fcntl|pthread|dlfcn|netdb|termios|signal|csignal|windows|winsock2?|ws2tcpip|(io|conio|direct)\.h|arpa/|netinet/|sys/)'
calls='\b(errno|localtime_r|readlink|isatty|sigaction|usleep|getaddrinfo|inet_addr|inet_ntop|inet_pton|setenv|getpid)\b'
macros='\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|_MSC_VER|__MINGW32__)\b'
[ -d "$repo/tools" ] && [ -d "$repo/examples" ] || { echo "no tools/ or examples/ in $repo" >&2; exit 2; }
# Comment lines left out: a comment may tell what a host would call.
hits=$(grep -rnE "$headers|$calls|$macros" "$repo/tools" "$repo/examples" \
         --include='*.c' --include='*.cpp' --include='*.h' \
         | grep -vE ':[0-9]+: *(//|/?\*)' || true)
if [ -n "$hits" ]; then
  echo "the system reached outside vantor/platform/programs/:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "program sources: the system only through vantor/platform/programs/"
