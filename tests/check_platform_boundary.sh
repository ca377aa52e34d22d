#!/usr/bin/env bash
# Nothing of the platform appears in libvantor outside vantor/platform/: no
# POSIX header, no errno, no system call by name, no compiler attribute (but
# the public headers' export macro).
#
#   check_platform_boundary.sh REPO
set -euo pipefail
repo=${1:?usage: check_platform_boundary.sh REPO}
pattern='#include <(unistd|poll|fcntl|pthread|arpa/|netinet/|sys/)|\berrno\b|\bE[A-Z]{3,}\b *[;),]|\b(localtime_r|recvmsg|setsockopt|usleep|readlink)\b|__attribute__'
hits=$(grep -rnE "$pattern" "$repo/vantor" --include='*.cpp' --include='*.h' \
         | grep -v "^$repo/vantor/platform/" \
         | grep -vE '^[^:]*/vantor/vantor(_records)?\.h:[0-9]+:#define VANTOR_API __attribute__' \
         | grep -vE ':[0-9]+: *(//|/?\*)' || true)
if [ -n "$hits" ]; then
  echo "platform code outside vantor/platform/:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "platform boundary: kept"
