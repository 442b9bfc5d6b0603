#!/usr/bin/env bash
# spyr's bash completion, driven as bash does on TAB: options, key names
# after --set, files by extension after -o, settings files, plug-ins, in
# both forms of an option's argument (--set KEY, --set=KEY).
#   completion.sh [SCRIPT]   without SCRIPT, the installed completion,
#                            found the way bash-completion loads it
set -euo pipefail
script=${1:+$(cd "$(dirname "$1")" && pwd)/$(basename "$1")}
bc=/usr/share/bash-completion/bash_completion
if [ ! -f "$bc" ]; then
  [ -z "${CI:-}" ] || { echo "completion: $bc missing (Debian: bash-completion)" >&2; exit 1; }
  echo "completion: SKIPPED: $bc missing (Debian: bash-completion)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sub"
touch "$work/coil.obj" "$work/coil.STL" "$work/mesh.ply" "$work/view.svg" "$work/notes.txt" "$work/coil.ini" \
      "$work/libOther.so" "$work/-x.ini"

# Each case: the command line up to the cursor, then what completes, sorted
# and space-separated.
cases=(
  "spyr --set Coil|CoilAR="
  "spyr --set is|isCylinder="
  "spyr --set Shape|ShapeArranged= ShapeCrystallized= ShapeNum= ShapeRotated="
  "spyr --set CoilAR=|"
  "spyr --sc|--scale"
  "spyr --p|--plugin"
  "spyr -o |coil.STL coil.obj mesh.ply sub view.svg"
  "spyr --output v|view.svg"
  "spyr |-x.ini coil.ini sub"
  "spyr --scale |"
  "spyr --plugin |libOther.so sub"
  "spyr --set=Coil|CoilAR="
  "spyr --set=CoilAR=|"
  "spyr --output=v|view.svg"
  "spyr -o coil.stl --output=|coil.STL coil.obj mesh.ply sub view.svg"
  "spyr --plugin=|libOther.so sub"
  "spyr --scale=|"
  "spyr -- |-x.ini coil.ini sub"
  "spyr -- -|-x.ini"
  "spyr -|--help --info --output --plugin --scale --set --version -h -o"
)

cd "$work"
failed=0
for c in "${cases[@]}"; do
  line=${c%%|*}
  want=${c#*|}
  # A fresh bash each time, as a new shell loads the completion; compopt
  # complains outside a real completion (stderr), the words are the same.
  got=$(bash --norc --noprofile -c '
    source "$1"
    if [ -n "$2" ]; then source "$2"; else _completion_loader spyr; fi
    line=$3
    # Words as bash splits them: at blanks, and at each "=" (one of
    # COMP_WORDBREAKS), which is a word of its own.
    read -ra blank_words <<< "$line"
    [[ $line == *" " ]] && blank_words+=("")
    COMP_WORDS=()
    for w in "${blank_words[@]}"; do
      while [[ $w == *=* ]]; do
        [ -z "${w%%=*}" ] || COMP_WORDS+=("${w%%=*}")
        COMP_WORDS+=("=")
        w=${w#*=}
      done
      [[ -z $w && ${COMP_WORDS[-1]-} == "=" ]] || COMP_WORDS+=("$w")
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    registered=$(complete -p spyr) || exit 3
    func=${registered#*-F }
    func=${func%% *}
    COMPREPLY=()
    "$func" spyr "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | LC_ALL=C sort | paste -sd " "
  ' completion "$bc" "$script" "$line" 2>/dev/null) || { echo "FAIL: '$line<TAB>': no completion for spyr"; failed=$((failed + 1)); continue; }
  if [ "$got" = "$want" ]; then
    echo "ok - '$line<TAB>' gives '$want'"
  else
    echo "FAIL: '$line<TAB>' gives '$got', expected '$want'"
    failed=$((failed + 1))
  fi
done
echo "$(( ${#cases[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
