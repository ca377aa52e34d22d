#!/usr/bin/env bash
# The user's documentation as a user gets it: installed into a prefix, the
# man pages found through MANPATH and rendered by man without a warning,
# reference.md under share/doc, and vantorctl's bash completion completing
# subcommands, tables and options.
#
#   docs_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: docs_test.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v man >/dev/null || { echo "skipped: man is not installed (bash scripts/setup test installs man-db)"; exit 77; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
mandir=$(find "$prefix" -type d -name man -path '*/share/*' | head -n 1)
[ -n "$mandir" ] || fail "no share/man installed"
pages="vantorctl:1 plcsim:1 vantor:3"
# vantor-gateway is built only where yaml-cpp and libmosquitto are found.
[ -x "$prefix/bin/vantor-gateway" ] && pages="$pages vantor-gateway:1"
for page in $pages; do
  name=${page%:*} section=${page#*:}
  file=$(MANPATH=$mandir man -w "$section" "$name" 2>/dev/null) || fail "man does not find $name($section) in $mandir"
  # man -l renders the installed file as man would; groff's warnings go to stderr.
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$file" >"$work/$name.txt" 2>"$work/$name.err" ||
    { cat "$work/$name.err"; fail "man -l $file"; }
  [ -s "$work/$name.err" ] && { cat "$work/$name.err"; fail "$name($section) renders with warnings"; }
  head -n 1 "$work/$name.txt" | grep -qi "^$name($section)" || { head -n 3 "$work/$name.txt"; fail "$name heading"; }
  grep -q "^NAME" "$work/$name.txt" || fail "$name has no NAME section"
  [ "$section" = 3 ] || grep -q "^EXIT STATUS" "$work/$name.txt" || fail "$name($section) does not give its exit codes"
done
grep -q "VANTOR_LOG_DIR" "$work/vantorctl.txt" || fail "vantorctl(1) does not name VANTOR_LOG_DIR"
for term in "unit id 255" "octal Vorn numbers" "mode 0, mode 1" "Y registers" "torn value" "row"; do
  grep -q "$term" "$work/vantorctl.txt" || fail "vantorctl(1) does not explain: $term"
done
# Every subcommand that vantorctl --help lists has an entry of its own.
subcommands=$("$prefix/bin/vantorctl" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$subcommands" ] || fail "vantorctl --help lists no subcommands"
for sub in $subcommands; do
  grep -qE "^ {7}$sub( |$)" <<<"$(sed -n '/^SUBCOMMANDS/,/^OPTIONS/p' "$work/vantorctl.txt")" ||
    fail "vantorctl(1) has no entry for the subcommand $sub"
done
grep -q "mbtcpErrorText" "$work/vantor.txt" || fail "vantor(3) lacks the results"
[ -f "$prefix/share/doc/vantor/reference.md" ] || fail "reference.md not under share/doc/vantor"
if [ -x "$prefix/bin/vantor-gateway" ]; then
  # The files its man page names, where it names them.
  for file in share/doc/vantor/gateway.md share/doc/vantor/examples/gateway.yaml; do
    grep -qF "$file" "$work/vantor-gateway.txt" || fail "vantor-gateway(1) does not name $file"
    [ -f "$prefix/$file" ] || fail "vantor-gateway(1) names $file, which is not installed"
  done
  "$prefix/bin/vantor-gateway" --check "$prefix/share/doc/vantor/examples/gateway.yaml" >/dev/null ||
    fail "the installed gateway.yaml does not pass vantor-gateway --check"
fi

completion=$prefix/share/bash-completion/completions/vantorctl
[ -f "$completion" ] || fail "no bash completion installed"
export PATH=$prefix/bin:$PATH
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vantorctl; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completion" "$@"
}
# Whether completing the words offers `word`. The offers are taken whole
# before they are searched: piped into grep -q, which leaves at the first
# match, the rest of them (written a line at a time) would meet a closed
# pipe, and pipefail would count that as a failure.
offers() {
  local word=$1
  shift
  grep -qx -- "$word" <<<"$(complete_words "$@")"
}
[ "$(complete_words vantorctl re | tr '\n' ' ')" = "read record " ] || fail "vantorctl re<TAB>: $(complete_words vantorctl re)"
offered=$(complete_words vantorctl "")
for sub in $subcommands; do
  grep -qx "$sub" <<<"$offered" || fail "vantorctl <TAB> does not offer the subcommand $sub"
done
offers --family vantorctl record --fam || fail "vantorctl record --fam<TAB>"
offers vorn vantorctl record --family "" || fail "vantorctl record --family <TAB>"
offers holding vantorctl read "" || fail "vantorctl read <TAB> does not offer holding"
offers --json vantorctl vorn read --j || fail "vantorctl vorn read --j<TAB>"
offers --last vantorctl log --la || fail "vantorctl log --la<TAB>"
offers 1 vantorctl watch --mode "" || fail "vantorctl watch --mode <TAB>"
echo "docs: man pages render, reference.md and the bash completion are installed"
