#!/usr/bin/env bash
# The add-on's cost a frame in Debian's Blender, headless, from a throwaway
# user configuration:  blender/bench/run.sh ZIP
set -euo pipefail
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
BLENDER_USER_CONFIG=$home/config BLENDER_USER_SCRIPTS=$home/scripts BLENDER_USER_DATAFILES=$home/datafiles \
  TMPDIR=$home blender -b --factory-startup --python-exit-code 1 --python "$here/frame_cost.py" -- "$zip" \
  | grep -v '^Blender\|^Read\|^Info\|^addon_utils\|^Modules'
