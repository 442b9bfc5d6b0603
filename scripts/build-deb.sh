#!/usr/bin/env bash
# Builds the Debian package with Debian's own tools and judges it with
# lintian. Everything happens in build-deb/ inside the tree: a copy of the
# tree's files (dpkg-buildpackage writes its results to the parent of the
# directory it builds in), the designer page that make web built, and
# debian/changelog, made here from VERSION and CHANGELOG.md so that the
# package's version is the one in VERSION.
#   scripts/build-deb.sh      (make deb: builds the page first)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$root/VERSION")
page=$root/build-web/spyr-designer.html
out=$root/build-deb
src=$out/spyr-$version

[ -f "$page" ] || { echo "build-deb: no $page; make web builds it" >&2; exit 1; }

# debian/copyright carries the licence text of LICENSE; keep the two equal.
licence=$(tail -n +5 "$root/LICENSE")
copyright=$(awk '/^License: Expat$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' \
  "$root/debian/copyright" | sed 's/^ //; s/^\.$//')
[ "$licence" = "$copyright" ] || { echo "build-deb: debian/copyright's Expat text differs from LICENSE" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$src"
# The tree's files as they are now: tracked and new ones, not ignored ones.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard) |
    while IFS= read -r -d '' file; do
      [ -e "$root/$file" ] && printf '%s\0' "$file"
    done | (cd "$root" && xargs -0 -r cp --parents -t "$src")
  date=$(git -C "$root" log -1 --format=%aD 2>/dev/null || date -R)
else
  tar -C "$root" --exclude='./build*' --exclude=./out --exclude=node_modules -cf - . | tar -C "$src" -xf -
  date=$(date -R)
fi
mkdir -p "$src/build-web"
cp "$page" "$src/build-web/"

# The changelog entry: this version's section of CHANGELOG.md, its items as
# the entry's items.
entry=$(awk -v v="$version" '
  /^## / { inside = ($2 == v); next }
  inside && /^- / { sub(/^- /, "  * "); print; next }
  inside && /^  [^ ]/ { print "  " $0 }
' "$root/CHANGELOG.md")
[ -n "$entry" ] || { echo "build-deb: CHANGELOG.md has no section \"## $version\"" >&2; exit 1; }
maintainer=$(sed -n 's/^Maintainer: //p' "$root/debian/control")
{
  echo "spyr ($version) unstable; urgency=medium"
  echo
  echo "$entry"
  echo
  echo " -- $maintainer  $date"
} > "$src/debian/changelog"

(cd "$src" && dpkg-buildpackage -us -uc -b)

# lintian judges: no error and no warning; overrides carry their reasons.
lintian --fail-on error,warning --display-info --show-overrides "$out/spyr_${version}_$(dpkg --print-architecture).changes"
echo "build-deb: $(ls "$out"/*.deb)"
