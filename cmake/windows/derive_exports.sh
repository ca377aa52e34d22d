#!/usr/bin/env bash
# Derives a DLL's export table from the library's own declarations, for
# hosts built with Microsoft's compiler: the plain names of the Linux export
# map as they are, and each decorated call under the name Microsoft's
# compiler gives it. clang compiles a source that references every decorated
# call for Microsoft's ABI, the MinGW compiler compiles the same source, and
# each name is paired with MinGW's name of the same call (its qualified name,
# demangled). Writes:
#   OUT.def         the .def the DLL is linked with: MSVC name = MinGW symbol
#   OUT.msvc.def    the export names alone, for the import library of MSVC hosts
#   OUT.mingw.def   MinGW name == export name, for the import library that
#                   MinGW-built programs link against
#   OUT.exports     the export names, one a line, sorted
#
#   derive_exports.sh ARCH DLL EXPORT_MAP SOURCE OUT CLANG MINGW_CXX NM UNDNAME CXXFILT -- COMPILE_FLAGS...
set -euo pipefail
arch=$1 dll=$2 map=$3 source=$4 out=$5 clang=$6 mingw_cxx=$7 nm=$8 undname=$9 cxxfilt=${10}
shift 10
[ "${1:-}" = "--" ] && shift
flags=("$@")
case $arch in
  x86_64) msvc_target=x86_64-pc-windows-msvc; prefix= ;;
  i686) msvc_target=i686-pc-windows-msvc; prefix=_ ;;
  *) echo "derive_exports.sh: ARCH is x86_64 or i686" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The part of a demangled signature that names the call: "SOCKET_DATA::operator=".
qualified() { sed -e 's/(.*$//' -e 's/^.* //'; }

"$clang" --target=$msvc_target -std=c++17 -O0 -c "${flags[@]}" "$source" -o "$work/msvc.obj"
"$mingw_cxx" -std=c++17 -O0 -c "${flags[@]}" "$source" -o "$work/mingw.o"

: >"$work/msvc.pairs"
for name in $("$nm" --undefined-only "$work/msvc.obj" | awk '{print $NF}' | grep '^?'); do
  echo "$(printf '%s\n' "$name" | "$undname" | sed -n 2p | qualified) $name" >>"$work/msvc.pairs"
done
: >"$work/mingw.pairs"
for symbol in $("$nm" --undefined-only "$work/mingw.o" | awk '{print $NF}' | grep "^${prefix}_Z"); do
  name=${symbol#"$prefix"}
  echo "$(printf '%s\n' "$name" | "$cxxfilt" | qualified) $name" >>"$work/mingw.pairs"
done

# The decorated calls the export map names, by qualified name.
sed -n '/extern "C++"/,/}/p' "$map" | sed 1d | grep -o '"[^"]*"' | tr -d '"' | qualified | sort >"$work/wanted"
for side in msvc mingw; do
  if ! diff <(cat "$work/wanted") <(awk '{print $1}' "$work/$side.pairs" | sort); then
    echo "derive_exports.sh: the $side names of $source are not the decorated calls of $map (< map, > source)" >&2
    exit 1
  fi
done
join <(sort "$work/msvc.pairs") <(sort "$work/mingw.pairs") >"$work/pairs"

# The plain names: the export map's list before its C++ part.
plain=$(sed -n '/global:/,/extern "C++"/p' "$map" | sed -e '/global:/d' -e '/extern/d' | tr ' ;' '\n\n' | grep -v '^$' | sort)

{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  for name in $plain; do echo "    $name"; done
  while read -r _ msvc mingw; do echo "    $msvc=$mingw"; done <"$work/pairs"
} >"$work/def"
{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  for name in $plain; do echo "    $name"; done
  while read -r _ msvc _; do echo "    $msvc"; done <"$work/pairs"
} >"$work/msvc.def"
{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  for name in $plain; do echo "    $name"; done
  while read -r _ msvc mingw; do echo "    $mingw == $msvc"; done <"$work/pairs"
} >"$work/mingw.def"
{
  for name in $plain; do echo "$name"; done
  awk '{print $2}' "$work/pairs"
} | LC_ALL=C sort >"$work/exports"

# Rewritten only when changed, so that an edit of a header that keeps every
# name relinks nothing.
for file in def msvc.def mingw.def exports; do
  cmp -s "$work/$file" "$out.$file" 2>/dev/null || cp "$work/$file" "$out.$file"
done
