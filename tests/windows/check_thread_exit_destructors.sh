#!/usr/bin/env bash
# No code of the DLLs registers a destructor to run at a thread's exit (a
# thread_local object with a destructor does). The runtime linked into each
# DLL keeps a thread key for such destructors and deletes it at unload,
# under a lock that every thread's exit holds while it runs them: a thread
# ended in the middle of its exit left that lock held, and the process's
# exit waited for ever inside the DLL's unload.
#
#   check_thread_exit_destructors.sh OBJDUMP DLL...
set -euo pipefail
objdump=$1
shift
fail=0
for dll in "$@"; do
  listing=$("$objdump" -d "$dll")
  # Without the symbol table every call is anonymous and the check says nothing.
  if ! grep -q 'DllMainCRTStartup' <<<"$listing"; then
    echo "$dll: no symbols to look for the calls by" >&2
    fail=1
    continue
  fi
  callers=$(awk '/^[0-9a-f]+ <.*>:$/ { in_fn = $2 } /call.*<_*_cxa_thread_atexit>/ { print in_fn }' <<<"$listing" | sort -u)
  if [ -n "$callers" ]; then
    echo "$dll: thread-exit destructors registered by:" >&2
    echo "$callers" >&2
    fail=1
  fi
done
exit $fail
