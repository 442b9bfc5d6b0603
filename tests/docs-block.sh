#!/bin/sh
# Writes the code block of a Markdown file whose info string names a file
# ("```c mesh-host.c") to OUT, so that the docs' examples are compiled as
# they stand.
#   docs-block.sh DOC NAME OUT
set -eu
awk -v name="$2" '
  $0 ~ "^```[a-z]+ " name "$" { f = 1; next }
  /^```/ { f = 0 }
  f { print }
' "$1" > "$3"
[ -s "$3" ] || { echo "docs-block: no block named $2 in $1" >&2; exit 1; }
