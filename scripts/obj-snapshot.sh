#!/usr/bin/env bash
# Writes the OBJ of a fixed set of settings into DIR, one file each, with
# what spyr --info and its warnings say of it beside (NN.info), so that two
# builds can be compared byte for byte (diff -r DIR1 DIR2).
#   scripts/obj-snapshot.sh SPYR DIR
set -euo pipefail
read -ra spyr <<< "$1"
out=$2
mkdir -p "$out"
n=0
while IFS= read -r line; do
  [ -z "$line" ] && continue
  args=()
  for kv in $line; do args+=(--set "$kv"); done
  n=$((n + 1))
  name=$out/$(printf '%02d' $n)
  "${spyr[@]}" "${args[@]}" --info -o "$name.obj" > "$name.info" 2>&1
done <<'LIST'
CoilAR=0
CoilAR=1
CoilAR=2
CoilAR=3
CoilAR=4
CoilAR=5
CoilAR=6
CoilAR=7
isCylinder=1
isCylinder=1 CoilAR=3
isCylinder=1 CoilAR=6
Clockwize=-1
Clockwize=2
Clockwize=0
Clockwize=-3
TotalCoils=0
TotalCoils=45.5
TotalCoils=-25
TotalCoils=1e-30
ShapeArranged=1
ShapeArranged=1 TotalCoils=0
ShapeArranged=1 TotalCoils=7 CoilAR=5
ShapeNum=1
ShapeNum=2 ShapeRotated=1
ShapeNum=2 ShapeCrystallized=1 CoilAR=1
ShapeNum=3 CoilAR=6
ShapeNum=4 ShapeRotated=1 ShapeCrystallized=1 CoilAR=2
ShapeNum=5 CoilAR=3
ShapeNum=6 CoilAR=6 ShapeCrystallized=1
ShapeNum=99 CoilAR=4
ShapeNum=-4
WidthTop=60 DemtTop=250
WidthTop=21 ZPosTop=0
WidthTop=23 WidthBtm=30 ZPosBtm=4
WidthTop=400 ZPosTop=0
WidthTop=60 WidthBtm=8 DemtTop=170 DemtBtm=40 TotalCoils=50 CoilAR=4
WidthTop=0 WidthBtm=0
DemtTop=0 DemtBtm=0
WidthTop=-3 ZPosTop=-100
ZPosTop=250 ZPosBtm=3 CoilAR=5
WidthTop=2147483647 Clockwize=-2147483648
DemtTop=-2147483648 ZPosBtm=2147483647 TotalCoils=3e38
CoilAR=3 WidthBtm=60 DemtBtm=100
CoilAR=6 isCylinder=1 ShapeArranged=1 TotalCoils=13
LIST
echo "$n OBJ files in $out"
