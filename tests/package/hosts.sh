#!/usr/bin/env bash
# Builds the small host of docs/host.md from its code blocks, outside the
# source tree, through find_package(Spyr) or pkg-config spyr (by the
# Makefile there, and by a shell command line), and checks the coils it
# generates with the installed plug-in.
#   hosts.sh cmake|pkg-config [PREFIX]    PREFIX: where Spyr is installed,
#                                         if not where the tools look anyway
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
how=$1
prefix=${2:-}
version=$(head -n 1 "$root/VERSION")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each block whose info string names a file ("```c coil-host.c") is that file.
awk -v dir="$work" '
  /^```[a-z]+ [^ ]+$/ { file = dir "/" $2; next }
  /^```/ { file = ""; next }
  file != "" { print > file }
' "$root/docs/host.md"

case $how in
  cmake)
    cmake -S "$work" -B "$work/build" ${prefix:+-DCMAKE_PREFIX_PATH="$prefix"} -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" \
      >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
    cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
    host=$work/build/coil-host
    # The version file: this version and its major version are found, the next major is not.
    mkdir "$work/version"
    cat > "$work/version/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(version C)  # C: the multiarch library directory is searched
find_package(Spyr $version EXACT REQUIRED)
find_package(Spyr ${version%%.*} REQUIRED)
find_package(Spyr $((${version%%.*} + 1)) QUIET)
if(Spyr_FOUND)
  message(FATAL_ERROR "Spyr \${Spyr_VERSION} accepted for major version $((${version%%.*} + 1))")
endif()
CMAKE
    cmake -S "$work/version" -B "$work/version/build" ${prefix:+-DCMAKE_PREFIX_PATH="$prefix"} >"$work/version.log" ||
      { cat "$work/version.log"; exit 1; }
    ;;
  pkg-config)
    if [ -n "$prefix" ]; then
      pc=$(find "$prefix" -path '*/pkgconfig/spyr.pc' | head -n 1)
      [ -n "$pc" ] || { echo "hosts: no pkgconfig/spyr.pc under $prefix" >&2; exit 1; }
      export PKG_CONFIG_PATH=${pc%/spyr.pc}
    fi
    [ "$(pkg-config --modversion spyr)" = "$version" ] ||
      { echo "hosts: pkg-config spyr gives version $(pkg-config --modversion spyr), not $version" >&2; exit 1; }
    plugin=$(pkg-config --variable=pluginpath spyr)
    [ -f "$plugin" ] || { echo "hosts: pkg-config's pluginpath $plugin is no file" >&2; exit 1; }
    CFLAGS="-Wall -Wextra -Werror" make -C "$work" coil-host >"$work/build.log" || { cat "$work/build.log"; exit 1; }
    # pkg-config's output is for a shell to read: paths with blanks come escaped.
    eval "cc -Wall -Wextra -Werror $(pkg-config --cflags --libs spyr) -DSPYR_PLUGIN=$(printf %q "\"$plugin\"") \
      -o $(printf %q "$work/coil-host-sh") $(printf %q "$work/coil-host.c") -ldl" ||
      { echo "hosts: cc with pkg-config --cflags --libs spyr ($(pkg-config --cflags --libs spyr)) failed" >&2; exit 1; }
    cmp -s <(cd / && "$work/coil-host-sh") <(cd / && "$work/coil-host") ||
      { echo "hosts: the hosts built by make and by cc disagree" >&2; exit 1; }
    host=$work/coil-host
    ;;
  *) echo "usage: $0 cmake|pkg-config [PREFIX]" >&2; exit 2 ;;
esac

# The defaults, and a settings file that picks another resolution; the host
# runs from elsewhere, with nothing of the tree around it.
printf '[Setup]\nCoilAR=3\n' > "$work/tall.ini"
defaults=$(cd / && "$host")
[ "$defaults" = "33 x 33, Grid[0][0] = (0.9140625, 0, 0.921875)" ] ||
  { echo "hosts ($how): coil-host gave '$defaults' for the defaults" >&2; exit 1; }
tall=$(cd / && "$host" "$work/tall.ini")
[[ $tall == "257 x 5, "* ]] || { echo "hosts ($how): coil-host gave '$tall' for CoilAR=3" >&2; exit 1; }
echo "ok - a host built through $how loads the installed plug-in: $defaults; CoilAR=3: ${tall%%,*}"
