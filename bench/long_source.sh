#!/bin/bash
# Both assemblers over a source of 10,000,000 lines, with listing: the
# memory they hold must not grow with the source. The source (about 150 MB)
# is written to a temporary folder and every output goes to /dev/null.
# Prints lines, seconds and peak resident set per assembler; fails when a
# run does not end with status 0 or its peak resident set reaches 10 MB.
# Usage: bench/long_source.sh <folder of the built programs> [lines]
set -uo pipefail
bin=$(cd "${1:?usage: long_source.sh <bin folder> [lines]}" && pwd)
lines=${2:-10000000}
limit_kb=$((10 * 1024))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
ln -s /dev/null A.LST

# write_source <kind>: writes the source once; a block of statements repeated,
# with a few labels (the table holds 2600 names) at the start.
write_source() {
  awk -v n="$lines" -v kind="$1" 'BEGIN {
    if (kind == "micro") {
      split(" set inst #2A| code reg=5 fun=#11 wr| if flg=1 rm nadr=fetch| else flg=0 nadr=0|; a comment line| set adr 0", b, "|")
      print "fetch code"; print "two equ 2"
    } else {
      split(" db 1,2,3,\"text\"| dw 1234h, two| ld two| jr 100h| ; a comment line| org 100h", b, "|")
      print "ld dm 3Eh,1"; print "jr dm 18h,1,1"; print "two equ 2"; print "start"
    }
    for (i = (kind == "micro" ? 2 : 4); i < n; i++) print b[i % 6 + 1]
  }'
}

status=0
printf '%-8s %10s %8s %14s\n' program lines seconds peak-RSS-kB
for program in Brevik Tolvo; do
  kind=micro; [ "$program" = Tolvo ] && kind=program
  write_source $kind > src
  # The block is written again and again over the same addresses (org
  # 100h, set adr 0): -Wno-overlap keeps a warning per block off the terminal.
  /usr/bin/time -f '%e %M' -o times "$bin/$program" -Wno-overlap -L -O/dev/null src > out
  rc=$?
  rm -f src
  read -r seconds peak < <(tail -1 times)
  printf '%-8s %10s %8s %14s\n' "$program" "$lines" "$seconds" "$peak"
  if [ "$rc" -ne 0 ]; then
    echo "$program ended with status $rc:"; head -5 out; status=1
  elif [ "$peak" -ge "$limit_kb" ]; then
    echo "$program: peak resident set $peak kB, limit $limit_kb kB"; status=1
  fi
done
exit $status
