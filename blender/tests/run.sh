#!/usr/bin/env bash
# The add-on's tests: the host layer and the zip's manifest in plain Python,
# then the add-on in Debian's Blender, headless, installed from the zip into a
# throwaway user configuration (the machine's own Blender setup is never
# touched).
#   blender/tests/run.sh BUILD_DIR ZIP OUT_DIR [PATTERN...]
# PATTERNs pick Blender tests by name; then the plain Python ones are not run.
set -euo pipefail
build=$(cd "$1" && pwd)
zip=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
out=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
export SPYR_BUILD=$build SPYR_PROGRAM=$build/spyr

if [ $# -eq 0 ]; then
  start=$SECONDS
  python3 -m unittest discover -s "$here" -p 'test_host.py' -v
  SPYR_ZIP=$zip python3 -m unittest discover -s "$here" -p 'test_package.py' -v
  echo "host layer and manifest: $((SECONDS - start)) s"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
start=$SECONDS
BLENDER_USER_CONFIG=$home/config BLENDER_USER_SCRIPTS=$home/scripts BLENDER_USER_DATAFILES=$home/datafiles \
  TMPDIR=$home blender -b --factory-startup --python-exit-code 1 --python "$here/blender_suite.py" -- "$zip" "$out" "$@"
echo "Blender: $((SECONDS - start)) s"
