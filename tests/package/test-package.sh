#!/usr/bin/env bash
# The Debian package that make deb built (and lintian passed), installed with
# dpkg and used as a person and a host developer would: spyr from PATH, its
# man page and completion, two small hosts, the designer page in Chromium.
# Then purged, leaving nothing behind. Installing needs root, or sudo;
# without either the test is skipped, except under CI.
#   test-package.sh BUILD_DEB_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(cd "${1:-build-deb}" && pwd)
version=$(head -n 1 "$root/VERSION")
deb=$out/spyr_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "test-package: no $deb (make deb builds it)" >&2; exit 1; }

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
  elif [ -n "${CI:-}" ]; then
    echo "test-package: installing a package needs root or sudo, and under CI it is never skipped" >&2
    exit 1
  else
    echo "test-package: SKIPPED: installing a package needs root or password-less sudo"
    exit 0
  fi
fi
installed() { dpkg-query -W -f='${Status}' spyr 2>/dev/null | grep -q 'install ok installed'; }
if installed; then
  echo "test-package: spyr is installed already; the test installs and purges it, so remove it first" >&2
  exit 1
fi

tmp=$(mktemp -d)
chmod 755 "$tmp"
cleanup() {
  if installed; then "${sudo[@]}" dpkg --purge spyr >/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

"${sudo[@]}" dpkg -i "$deb"
installed || { echo "FAIL: dpkg -i left spyr not installed"; exit 1; }
dpkg-query -W -f='${Version}\n' spyr | grep -qx "$version" || { echo "FAIL: the package's version is not $version"; exit 1; }
dpkg -L spyr > "$tmp/files"

# spyr from PATH, without --plugin, in a clean environment and elsewhere.
cd "$tmp"
hash -r
[ "$(command -v spyr)" = /usr/bin/spyr ] || { echo "FAIL: spyr on PATH is $(command -v spyr)"; exit 1; }
info=$(env -i PATH=/usr/bin:/bin spyr --info)
grep -q '^plug-in: *Spyr,3$' <<<"$info" && grep -q '^grid: *33 x 33' <<<"$info" ||
  { echo "FAIL: spyr --info printed:"; echo "$info"; exit 1; }
[ "$(spyr --version)" = "spyr $version" ] || { echo "FAIL: spyr --version: $(spyr --version)"; exit 1; }
echo "ok - spyr --info from PATH loads the installed plug-in"

page=$(man -w spyr)
[ "$page" = /usr/share/man/man1/spyr.1.gz ] || { echo "FAIL: man -w spyr gives '$page'"; exit 1; }
echo "ok - man -w spyr: $page"
"$here/manpage.sh" spyr spyr
"$here/manlint.sh" "$page"

# The installed completion, loaded the way bash-completion finds it.
"$here/completion.sh"

"$here/hosts.sh" cmake
"$here/hosts.sh" pkg-config

SPYR_DESIGNER=/usr/share/spyr/spyr-designer.html SPYR_PROGRAM=/usr/bin/spyr SPYR_SHOTS=$tmp/shots \
  node --test "$here/installed-page.test.mjs"

"${sudo[@]}" dpkg --purge spyr
! installed || { echo "FAIL: spyr is still installed"; exit 1; }
left=()
while IFS= read -r path; do
  [ "$path" != /. ] && [ -e "$path" ] || continue
  # A directory other packages share stays; one of spyr's own must go.
  if [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done < "$tmp/files"
((${#left[@]} == 0)) || { echo "FAIL: left after purge: ${left[*]}"; exit 1; }
hash -r
! command -v spyr >/dev/null || { echo "FAIL: spyr is still on PATH"; exit 1; }
! man -w spyr >/dev/null 2>&1 || { echo "FAIL: man still finds spyr"; exit 1; }
! pkg-config --exists spyr || { echo "FAIL: pkg-config still finds spyr"; exit 1; }
echo "ok - dpkg --purge spyr leaves none of its $(wc -l < "$tmp/files") paths behind"
