#!/usr/bin/env bash
# The Debian packages that make deb built (and lintian passed), installed
# with dpkg and used as a person and a host developer would: each file in
# its package, spyr from PATH, its man page and completion, libSpyrMesh in
# the loader's cache and the plug-in out of it, the documents' links, the
# hosts of docs/host.md (in C through CMake and pkg-config, and in Python),
# the designer page in Chromium. Then purged, leaving nothing behind.
# Installing needs root, or sudo; without either the test is skipped, except
# under CI.
#   test-package.sh BUILD_DEB_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(cd "${1:-build-deb}" && pwd)
version=$(head -n 1 "$root/VERSION")
major=${version%%.*}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# The program, plug-in and documents; the library hosts link; what host
# developers build with.
packages=(spyr "libspyrmesh$major" spyr-dev)
debs=()
for package in "${packages[@]}"; do
  deb=$out/${package}_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || { echo "test-package: no $deb (make deb builds it)" >&2; exit 1; }
  debs+=("$deb")
done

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
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for package in "${packages[@]}"; do
  if installed "$package"; then
    echo "test-package: $package is installed already; the test installs and purges it, so remove it first" >&2
    exit 1
  fi
done

tmp=$(mktemp -d)
chmod 755 "$tmp"
cleanup() {
  for package in spyr-dev "libspyrmesh$major" spyr; do
    if installed "$package"; then "${sudo[@]}" dpkg --purge "$package" >/dev/null || true; fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

"${sudo[@]}" dpkg -i "${debs[@]}"
: > "$tmp/files"
for package in "${packages[@]}"; do
  installed "$package" || { echo "FAIL: dpkg -i left $package not installed"; exit 1; }
  dpkg-query -W -f='${Version}\n' "$package" | grep -qx "$version" ||
    { echo "FAIL: $package's version is not $version"; exit 1; }
  dpkg -L "$package" >> "$tmp/files"
done

# Each file in its package: the library alone in libspyrmesh$major, the link
# to build with beside the headers.
owners=(
  "/usr/bin/spyr spyr"
  "/usr/lib/$multiarch/spyr/libSpyr.so spyr"
  "/usr/share/doc/spyr/README.md spyr"
  "/usr/share/doc/spyr/docs/cli.md spyr"
  "/usr/share/doc/spyr/docs/host.md spyr"
  "/usr/share/spyr/spyr-designer.html spyr"
  "/usr/lib/$multiarch/libSpyrMesh.so.$major libspyrmesh$major"
  "/usr/lib/$multiarch/libSpyrMesh.so.$version libspyrmesh$major"
  "/usr/lib/$multiarch/libSpyrMesh.so spyr-dev"
  "/usr/include/spyr.h spyr-dev"
  "/usr/include/spyr_mesh.h spyr-dev"
  "/usr/include/spyr_mesh_version.h spyr-dev"
  "/usr/lib/$multiarch/pkgconfig/spyr.pc spyr-dev"
  "/usr/lib/$multiarch/pkgconfig/spyr-mesh.pc spyr-dev"
  "/usr/lib/$multiarch/cmake/Spyr/SpyrConfig.cmake spyr-dev"
)
for row in "${owners[@]}"; do
  path=${row% *}
  want=${row##* }
  owner=$(dpkg -S "$path" 2>/dev/null | sed 's/:.*//') || true
  [ -e "$path" ] && [ "$owner" = "$want" ] || { echo "FAIL: $path is in '$owner', not in $want"; exit 1; }
done
[ "$(grep -c "^/usr/lib/$multiarch/libSpyrMesh" < <(dpkg -L "libspyrmesh$major"))" = 2 ] ||
  { echo "FAIL: libspyrmesh$major holds more than the library:"; dpkg -L "libspyrmesh$major"; exit 1; }
echo "ok - ${#owners[@]} files, each in its package of ${packages[*]}"

# libSpyrMesh is where the loader looks (ldconfig's trigger ran); the
# plug-in, loaded by its full path, is not.
ldconfig -p | grep -qE "^\s+libSpyrMesh\.so\.$major \(.*\) => (/usr)?/lib/$multiarch/libSpyrMesh\.so\.$major\$" ||
  { echo "FAIL: the loader's cache has no libSpyrMesh.so.$major"; exit 1; }
! ldconfig -p | grep -q 'libSpyr\.so' || { echo "FAIL: the plug-in is in the loader's cache"; exit 1; }
echo "ok - libSpyrMesh.so.$major is in the loader's cache, the plug-in is not"

python3 "$here/doclinks.py" /usr/share/doc/spyr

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

"${sudo[@]}" dpkg --purge spyr-dev "libspyrmesh$major" spyr
for package in "${packages[@]}"; do
  ! installed "$package" || { echo "FAIL: $package is still installed"; exit 1; }
done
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
for module in spyr spyr-mesh; do
  ! pkg-config --exists $module || { echo "FAIL: pkg-config still finds $module"; exit 1; }
done
! ldconfig -p | grep -q libSpyrMesh || { echo "FAIL: the loader's cache still has libSpyrMesh"; exit 1; }
echo "ok - dpkg --purge ${packages[*]} leaves none of their $(sort -u "$tmp/files" | wc -l) paths behind"
