#!/bin/bash
# Makes COUNT generated control stores in the current folder (s0.zep, ...,
# export_tools.py stores) and splits each with Splitro into s<k>.ROM1.BIN,
# s<k>.ROM2.BIN and s<k>.ROM3.BIN; ends with status 1, naming the store,
# where Splitro refuses one.
# Usage: split_stores.sh COUNT
count=${1:?usage: split_stores.sh COUNT}
python3 "$(dirname "$0")/export_tools.py" stores "$count" . || exit 1
for (( k = 0; k < count; k++ )); do
  Splitro "s$k.zep" > /dev/null || { echo "Splitro failed on s$k.zep"; exit 1; }
  for lane in 1 2 3; do mv "ROM$lane.BIN" "s$k.ROM$lane.BIN"; done
done
