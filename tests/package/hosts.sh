#!/usr/bin/env bash
# Builds the hosts of docs/host.md from its code blocks, outside the source
# tree, through find_package(Spyr) or pkg-config (by the Makefile there, and
# by a shell command line), against the installed files alone, and checks
# what they make with the installed plug-in and libSpyrMesh: the plug-in
# host's grid; the mesh host's STL, read by admesh, and facts, read by
# Python's JSON reader; the same files from the Python host; the error of a
# settings file that cannot be read.
#   hosts.sh cmake|pkg-config [PREFIX]    PREFIX: where Spyr is installed,
#                                         if not where the tools look anyway
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
how=$1
prefix=${2:-}
version=$(head -n 1 "$root/VERSION")
major=${version%%.*}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each block whose info string names a file ("```c coil-host.c") is that file.
awk -v dir="$work" '
  /^```[a-z]+ [^ ]+$/ { file = dir "/" $2; next }
  /^```/ { file = ""; next }
  file != "" { print > file }
' "$root/docs/host.md"
for file in coil-host.c mesh-host.c mesh-host.py CMakeLists.txt Makefile; do
  [ -s "$work/$file" ] || { echo "hosts: docs/host.md has no block $file" >&2; exit 1; }
done

case $how in
  cmake)
    cmake -S "$work" -B "$work/build" ${prefix:+-DCMAKE_PREFIX_PATH="$prefix"} -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" \
      >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
    cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
    coil_host=$work/build/coil-host
    mesh_host=$work/build/mesh-host
    # The version file: this version and its major version are found, the next major is not.
    mkdir "$work/version"
    cat > "$work/version/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(version C)  # C: the multiarch library directory is searched
find_package(Spyr $version EXACT REQUIRED)
find_package(Spyr $major REQUIRED)
find_package(Spyr $((major + 1)) QUIET)
if(Spyr_FOUND)
  message(FATAL_ERROR "Spyr \${Spyr_VERSION} accepted for major version $((major + 1))")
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
    for module in spyr spyr-mesh; do
      [ "$(pkg-config --modversion $module)" = "$version" ] ||
        { echo "hosts: pkg-config $module gives version $(pkg-config --modversion $module), not $version" >&2; exit 1; }
    done
    plugin=$(pkg-config --variable=pluginpath spyr)
    [ -f "$plugin" ] || { echo "hosts: pkg-config's pluginpath $plugin is no file" >&2; exit 1; }
    libdir=$(pkg-config --variable=libdir spyr-mesh)
    [ -f "$libdir/libSpyrMesh.so.$major" ] || { echo "hosts: no libSpyrMesh.so.$major in pkg-config's libdir $libdir" >&2; exit 1; }
    CFLAGS="-Wall -Wextra -Werror" make -C "$work" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
    # pkg-config's output is for a shell to read: paths with blanks come escaped.
    for host in coil-host:spyr mesh-host:spyr-mesh; do
      name=${host%%:*}
      module=${host#*:}
      eval "cc -Wall -Wextra -Werror $(pkg-config --cflags $module) -DSPYR_PLUGIN=$(printf %q "\"$plugin\"") \
        -o $(printf %q "$work/$name-sh") $(printf %q "$work/$name.c") $(pkg-config --libs $module) -ldl" ||
        { echo "hosts: cc with pkg-config --cflags and --libs $module ($(pkg-config --cflags --libs $module)) failed" >&2; exit 1; }
    done
    # Under a prefix of its own, libSpyrMesh is off the loader's path.
    [ -z "$prefix" ] || export LD_LIBRARY_PATH=$libdir
    cmp -s <(cd / && "$work/coil-host-sh") <(cd / && "$work/coil-host") ||
      { echo "hosts: the coil hosts built by make and by cc disagree" >&2; exit 1; }
    coil_host=$work/coil-host
    mesh_host=$work/mesh-host
    ;;
  *) echo "usage: $0 cmake|pkg-config [PREFIX]" >&2; exit 2 ;;
esac

# The defaults, and a settings file that picks another resolution; the host
# runs from elsewhere, with nothing of the tree around it.
printf '[Setup]\nCoilAR=3\n' > "$work/tall.ini"
defaults=$(cd / && "$coil_host")
[ "$defaults" = "33 x 33, Grid[0][0] = (0.9140625, 0, 0.921875)" ] ||
  { echo "hosts ($how): coil-host gave '$defaults' for the defaults" >&2; exit 1; }
tall=$(cd / && "$coil_host" "$work/tall.ini")
[[ $tall == "257 x 5, "* ]] || { echo "hosts ($how): coil-host gave '$tall' for CoilAR=3" >&2; exit 1; }
echo "ok - a plug-in host built through $how loads the installed plug-in: $defaults; CoilAR=3: ${tall%%,*}"

# The mesh host links the installed libSpyrMesh, never the build tree's.
linked=$(ldd "$mesh_host" | sed -n "s/^[[:space:]]*libSpyrMesh\.so\.$major => \(.*\) (0x[0-9a-f]*)\$/\1/p")
# (/lib may be /usr/lib by another name.)
case $(realpath "$linked" 2>/dev/null) in
  "$(realpath "${prefix:-/usr/lib}")"/*) ;;
  *) echo "hosts ($how): mesh-host loads libSpyrMesh.so.$major from '$linked', not from ${prefix:-/usr/lib}" >&2; exit 1 ;;
esac

# Each run in a folder of its own, where the host writes coil.stl and
# coil.json: NAME COMMAND..., leaving NAME/out, NAME/err and NAME/status.
run() {
  local dir=$work/$1
  shift
  mkdir "$dir"
  local status=0
  (cd "$dir" && "$@" >out 2>err) || status=$?
  echo "$status" > "$dir/status"
}
mesh() {  # NAME ARGS...: the mesh host NAME, in C or in Python
  case $1 in
    mesh-host) "$mesh_host" "${@:2}" ;;
    mesh-host.py) python3 "$work/mesh-host.py" "${@:2}" ;;
  esac
}
mkfifo "$work/fifo.ini"
names=(mesh-host)
# The Python host finds the libraries with pkg-config itself.
[ "$how" != pkg-config ] || names+=(mesh-host.py)
for name in "${names[@]}"; do
  run "$name-defaults" mesh "$name"
  run "$name-tall" mesh "$name" "$work/tall.ini"
  run "$name-fifo" mesh "$name" "$work/fifo.ini"
  for case in defaults tall; do
    [ "$(cat "$work/$name-$case/status")" = 0 ] && [ -s "$work/$name-$case/coil.stl" ] ||
      { echo "hosts ($how): $name ($case) failed:"; cat "$work/$name-$case/err"; exit 1; }
  done
  out=$(cat "$work/$name-defaults/out")
  [ "$out" = "994 vertices, coil.stl of 99284 bytes" ] ||
    { echo "hosts ($how): $name printed '$out' for the defaults" >&2; exit 1; }
  # The facts by Python's JSON reader: the grid asked for, and as many
  # vertices as the positions.
  for case in defaults:33,33 tall:257,5; do
    facts=$(python3 -c 'import json, sys; f = json.load(open(sys.argv[1])); print("%d,%d %d" % (*f["grid"], f["vertices"]))' \
      "$work/$name-${case%%:*}/coil.json")
    printed=$(cat "$work/$name-${case%%:*}/out")
    [ "$facts" = "${case#*:} ${printed%% *}" ] ||
      { echo "hosts ($how): $name's coil.json ($case) gives grid and vertices '$facts', it printed '$printed'" >&2; exit 1; }
  done
  # A settings file that cannot be read (a FIFO): status 2 and the code's name, no files.
  fifo=$work/$name-fifo
  [ "$(cat "$fifo/status")" = 2 ] && grep -q '(unreadable-file)$' "$fifo/err" && [ ! -e "$fifo/coil.stl" ] ||
    { echo "hosts ($how): $name on a FIFO gave status $(cat "$fifo/status"): $(cat "$fifo/err")" >&2; exit 1; }
done
echo "ok - the mesh host built through $how links the installed libSpyrMesh ($linked): $out"

if [ "$how" = pkg-config ]; then
  for case in defaults tall; do
    for file in out coil.stl coil.json; do
      cmp -s "$work/mesh-host-$case/$file" "$work/mesh-host.py-$case/$file" ||
        { echo "hosts: the C and Python mesh hosts' $file differ ($case)" >&2; exit 1; }
    done
  done
  echo "ok - the Python mesh host finds libSpyrMesh.so.$major in pkg-config's libdir and writes the C host's files"
  run mesh-host-sh-defaults "$work/mesh-host-sh"
  cmp -s "$work/mesh-host-defaults/coil.stl" "$work/mesh-host-sh-defaults/coil.stl" ||
    { echo "hosts: the mesh hosts built by make and by cc disagree" >&2; exit 1; }
fi

# The STL by admesh: every facet the facts count, one closed part, the
# facts' volume (within the STL's float precision).
if ! command -v admesh >/dev/null 2>&1; then
  [ -z "${CI:-}" ] || { echo "hosts: admesh is missing (Debian: admesh)" >&2; exit 1; }
  echo "hosts: admesh is missing (Debian: admesh): the STL is not read back"
  exit 0
fi
report=$(admesh "$work/mesh-host-defaults/coil.stl")
read -r facets parts volume < <(awk -F: '
  /^Number of facets/ { split($2, f, " "); facets = f[1] }
  /^Number of parts/ { split($2, p, " "); parts = p[1]; split($3, v, " "); volume = v[1] }
  END { print facets, parts, volume }' <<<"$report")
python3 - "$work/mesh-host-defaults/coil.json" "$facets" "$parts" "$volume" <<'PY' || { echo "$report"; exit 1; }
import json, sys
facts = json.load(open(sys.argv[1]))
facets, parts, volume = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
ok = facets == facts["triangles"] and parts == 1 and facts["closed"] and abs(volume - facts["volume"]) <= 1e-5 * facts["volume"]
print("%s - admesh reads coil.stl: %d facets (facts: %d), %d part, volume %g (facts: %.9g)"
      % ("ok" if ok else "FAIL", facets, facts["triangles"], parts, volume, facts["volume"]))
sys.exit(0 if ok else 1)
PY
