#!/usr/bin/env bash
# spyr(1) through mandoc's checker: any message above style level (a
# warning, an error, an unsupported request) fails; style notes are shown.
#   manlint.sh PAGE
set -euo pipefail
page=$1
if ! command -v mandoc >/dev/null 2>&1; then
  [ -z "${CI:-}" ] || { echo "manlint: mandoc is missing (Debian: mandoc)" >&2; exit 1; }
  echo "manlint: SKIPPED: mandoc is missing (Debian: mandoc)"
  exit 77
fi
status=0
messages=$(mandoc -Tlint -W style "$page" 2>&1) || status=$?
# mandoc's status: 0 nothing, 1 style notes only, 2 and above a warning or worse.
if ((status > 1)); then
  echo "FAIL: mandoc -Tlint finds more than style notes in $page:"
  echo "$messages"
  exit 1
fi
[ -z "$messages" ] || echo "$messages"
echo "ok - mandoc -Tlint: $page has no warning${messages:+ (style notes above)}"
