#!/usr/bin/env bash
# cmake --install of a built tree with DESTDIR, the staged prefix then moved
# elsewhere: the files where they belong, libSpyrMesh's soname and links,
# spyr run from there finding its own plug-in, its man page, the installed
# documents' links, and the hosts of docs/host.md built through
# find_package(Spyr). Then an install under a prefix with blanks in its
# name, and the hosts built there through pkg-config and find_package(Spyr).
#   test-install.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
version=$(head -n 1 "$root/VERSION")
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
libdir=$(cache CMAKE_INSTALL_LIBDIR)
plugindir=$(cache SPYR_INSTALL_PLUGINDIR)
page=$(cache SPYR_DESIGNER_PAGE)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR=$tmp/dest cmake --install "$build" --prefix /opt/spyr >"$tmp/install.log"
mv "$tmp/dest/opt/spyr" "$tmp/moved"
stage=$tmp/moved

# Exactly these files: the plug-in alone in its directory, without version
# links; libSpyrMesh with its soname and build links; nothing beside spyr.
expected=(
  bin/spyr
  include/spyr.h
  include/spyr_mesh.h
  include/spyr_mesh_version.h
  "$plugindir/libSpyr.so"
  "$libdir/libSpyrMesh.so"
  "$libdir/libSpyrMesh.so.${version%%.*}"
  "$libdir/libSpyrMesh.so.$version"
  "$libdir/cmake/Spyr/SpyrConfig.cmake"
  "$libdir/cmake/Spyr/SpyrConfigVersion.cmake"
  "$libdir/pkgconfig/spyr.pc"
  "$libdir/pkgconfig/spyr-mesh.pc"
  share/bash-completion/completions/spyr
  share/doc/spyr/CHANGELOG.md
  share/doc/spyr/LICENSE
  share/doc/spyr/README.md
  share/doc/spyr/docs/cli.md
  share/doc/spyr/docs/host.md
  share/man/man1/spyr.1
)
[ ! -f "$page" ] || expected+=(share/spyr/spyr-designer.html)
diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(cd "$stage" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) ||
  { echo "FAIL: the installed files differ from the expected ones (< expected, > installed)"; exit 1; }
echo "ok - cmake --install puts ${#expected[@]} files where they belong"

# libSpyrMesh: the file of this version, named by its major version's
# soname, which the link to build with leads to; the header's version is
# this one.
major=${version%%.*}
mesh=$stage/$libdir/libSpyrMesh.so
soname=$(readelf -d "$mesh.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
[ "$soname" = "libSpyrMesh.so.$major" ] || { echo "FAIL: libSpyrMesh.so.$version has the soname '$soname'"; exit 1; }
[ "$(readlink "$mesh")" = "libSpyrMesh.so.$major" ] && [ "$(readlink "$mesh.$major")" = "libSpyrMesh.so.$version" ] ||
  { echo "FAIL: libSpyrMesh's links: $(readlink "$mesh"), $(readlink "$mesh.$major")"; exit 1; }
grep -qx "#define SPYR_MESH_VERSION_STRING \"$version\"" "$stage/include/spyr_mesh_version.h" ||
  { echo "FAIL: spyr_mesh_version.h is not version $version:"; cat "$stage/include/spyr_mesh_version.h"; exit 1; }
echo "ok - libSpyrMesh.so.$version, soname $soname, with its links; spyr_mesh_version.h says $version"

python3 "$here/doclinks.py" "$stage/share/doc/spyr"

# spyr from the moved prefix, run from elsewhere: its plug-in is the staged one.
cd "$tmp"
info=$("$stage/bin/spyr" --info)
grep -q '^plug-in: *Spyr,3$' <<<"$info" && grep -q '^grid: *33 x 33' <<<"$info" ||
  { echo "FAIL: staged spyr --info printed:"; echo "$info"; exit 1; }
[ "$("$stage/bin/spyr" --version)" = "spyr $version" ] || { echo "FAIL: staged spyr --version"; exit 1; }
mv "$stage/$plugindir/libSpyr.so" "$tmp/away.so"
status=0
message=$("$stage/bin/spyr" --info 2>&1) || status=$?
[ "$status" -eq 1 ] && [[ $message == *"cannot load plug-in $stage/bin/"*"/libSpyr.so"* ]] ||
  { echo "FAIL: without its plug-in, staged spyr said ($status): $message"; exit 1; }
mv "$tmp/away.so" "$stage/$plugindir/libSpyr.so"
echo "ok - spyr from a moved prefix loads the plug-in in $plugindir/ and prints --info"

"$here/manpage.sh" "$stage/bin/spyr" "$stage/share/man/man1/spyr.1"
"$here/manlint.sh" "$stage/share/man/man1/spyr.1"

"$here/hosts.sh" cmake "$stage"

# The .pc files name the prefix installed to, whatever the build's.
for pc in spyr spyr-mesh; do
  grep -qx 'prefix=/opt/spyr' "$stage/$libdir/pkgconfig/$pc.pc" ||
    { echo "FAIL: $pc.pc installed under /opt/spyr names another prefix:"; cat "$stage/$libdir/pkgconfig/$pc.pc"; exit 1; }
done

spaced="$tmp/a prefix with blanks"
cmake --install "$build" --prefix "$spaced" >"$tmp/install-spaced.log"
for pc in spyr spyr-mesh; do
  grep -qxF "prefix=$spaced" "$spaced/$libdir/pkgconfig/$pc.pc" ||
    { echo "FAIL: $pc.pc under '$spaced' names another prefix:"; cat "$spaced/$libdir/pkgconfig/$pc.pc"; exit 1; }
done
"$here/hosts.sh" pkg-config "$spaced"
"$here/hosts.sh" cmake "$spaced"
