#!/usr/bin/env bash
# spyr(1) renders without a warning, has the sections a man page of a
# command has, and agrees with spyr --help: every option and every key with
# its default that --help lists is in the page.
#   manpage.sh SPYR PAGE     PAGE: a file, or a name for man to find
set -euo pipefail
spyr=$1
page=$2
if ! command -v man >/dev/null 2>&1; then
  [ -z "${CI:-}" ] || { echo "manpage: man is missing (Debian: man-db)" >&2; exit 1; }
  echo "manpage: SKIPPED: man is missing (Debian: man-db)"
  exit 77
fi
[[ $page == */* ]] && local_file=(-l) || local_file=()
export LC_ALL=C.UTF-8 MANWIDTH=80
warnings=$(man --warnings -E UTF-8 "${local_file[@]}" "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: man warns about $page:"; echo "$warnings"; exit 1; }
text=$(man -E UTF-8 "${local_file[@]}" "$page" 2>/dev/null | col -b)

failed=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS SETTINGS "EXIT STATUS" FILES EXAMPLES; do
  grep -qx "$section" <<<"$text" || { echo "FAIL: no section $section"; failed=$((failed + 1)); }
done
# What --help lists as items: the settings file, options, keys with their
# defaults, exit statuses and example commands.
words=$("$spyr" --help | awk -F '  +' '/^  [^ ]/ { print $2 }')
count=0
while IFS= read -r word; do
  count=$((count + 1))
  grep -qF -- "$word" <<<"$text" || { echo "FAIL: --help lists '$word', the man page does not"; failed=$((failed + 1)); }
done <<<"$words"
((count >= 20)) || { echo "FAIL: read only $count items off spyr --help"; failed=$((failed + 1)); }
((failed == 0)) || exit 1
echo "ok - $page renders without warnings, has its sections and the $count items of spyr --help"
