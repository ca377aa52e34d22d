#!/usr/bin/env bash
# mypy --strict over the Python package and its example, with Debian's
# interpreter; exit status 77 (a skip) where mypy is not installed.
#
#   check_types.sh REPO [CACHE DIRECTORY]
set -euo pipefail
repo=${1:?usage: check_types.sh REPO [CACHE]}
cache=${2:-${TMPDIR:-/tmp}/vantor-mypy-cache}
python=/usr/bin/python3
if ! "$python" -c 'import mypy' 2>/dev/null; then
  echo "mypy is not installed (Debian: python3-mypy): skipped"
  exit 77
fi
cd "$repo"
MYPYPATH=python "$python" -m mypy --strict --cache-dir "$cache" python/vantor examples/python_client.py
