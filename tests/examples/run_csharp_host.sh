#!/usr/bin/env bash
# Builds the C# host with mcs and runs it with mono against the build tree's
# libraries and a simulator of its own:
#
#   run_csharp_host.sh SOURCE WORKDIR PLCSIM LIBDIR
#
# Exits 77 (skipped) where mcs or mono is missing (Debian package mono-mcs).
# mono finds libvantor.so and libmerrow.so through LD_LIBRARY_PATH. The
# program runs under a copy of mono in WORKDIR: the libraries write Api.log
# beside the process's executable, which under mono is the mono binary, and
# the log belongs in the build tree, not beside the system's mono.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: run_csharp_host.sh SOURCE WORKDIR PLCSIM LIBDIR" >&2; exit 2; }
source=$1 work=$2 plcsim=$3 libdir=$4
for tool in mcs mono; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (Debian package mono-mcs: bash scripts/setup test)"
    exit 77
  fi
done

mkdir -p "$work"
rm -f "$work/Api.log" "$work/csharp_host.exe"
mcs -warnaserror -out:"$work/csharp_host.exe" "$source"
cp "$(readlink -f "$(command -v mono)")" "$work/mono"

# A sanitized build's libraries need their sanitizer's runtime loaded before
# anything else, and mono does not link it: the host gets it preloaded (and
# only the host: the shell and the simulator go without). mono's own
# allocations left at exit are not the libraries' leaks.
runtime=$(ldd "$libdir/libvantor.so" | sed -n 's/^\s*lib[at]san\.so[^ ]* => \([^ ]*\).*/\1/p')
if [ -z "$runtime" ] && nm -D --undefined-only "$libdir/libvantor.so" | grep '__[at]san_' >/dev/null; then
  echo "skipped: the libraries expect a sanitizer runtime linked into the executable, which mono has not"
  exit 77
fi
host=(env LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
[ -z "$runtime" ] || host+=(LD_PRELOAD="$runtime" ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}")
host+=("$work/mono" "$work/csharp_host.exe")

bash "$(dirname "$0")/../support/with_plcsim.sh" "$plcsim" "${host[@]}"
[ -s "$work/Api.log" ] || { echo "the libraries wrote no Api.log beside the copy of mono in $work" >&2; exit 1; }
