#!/bin/bash
# The example pipeline: runs the built programs on the sources of this folder
# in a scratch folder and tells where the results are.
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
examples=$(cd "$(dirname "$0")" && pwd)
out=$(pwd)/build/demo
rm -rf "$out" && mkdir -p "$out" && cd "$out"
export PATH="$bin:$PATH"
echo "Demo results go to $out"

echo
echo "== Brevik: microcode source to A.ZEP and A.LST"
Brevik -L -V "$examples/micro.mic"
echo "   object file:  $out/A.ZEP ($(wc -l < A.ZEP) records)"
echo "   listing:      $out/A.LST"

echo
echo "== Splitro: A.ZEP to the three control-store ROM images"
Splitro A.ZEP
echo "   images:       $out/ROM1.BIN, ROM2.BIN, ROM3.BIN ($(wc -c < ROM1.BIN) bytes each)"

echo
echo "== Tabgen: the function unit's ROM and its dump"
Tabgen FUNC.BIN > FUNC.TXT
echo "   function ROM: $out/FUNC.BIN ($(wc -c < FUNC.BIN) bytes), dump in $out/FUNC.TXT"

echo
echo "== romcheck: the control store opcode by opcode, read back from the images"
romcheck map ROM1.BIN ROM2.BIN ROM3.BIN
