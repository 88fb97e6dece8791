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
