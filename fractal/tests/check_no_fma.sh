#!/bin/bash
# Fails when any of the given binaries holds a fused multiply-add instruction
# (vfmadd, vfmsub, vfnmadd, vfnmsub and their mixed forms).
set -u
command -v objdump >/dev/null || { echo "objdump is not installed"; exit 1; }
status=0
for binary in "$@"; do
  listing=$(objdump -d --no-show-raw-insn "$binary") || { echo "cannot disassemble $binary"; exit 1; }
  fused=$(grep -P '\tvfn?m(add|sub)' <<<"$listing" || true)
  if [ -n "$fused" ]; then
    echo "fused multiply-add in $binary:"
    head -20 <<<"$fused"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no fused multiply-add in $*"
exit $status
