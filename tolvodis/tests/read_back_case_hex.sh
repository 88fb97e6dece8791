#!/bin/bash
# Every HEX file Tolvo writes while the project's cases run, read back by
# hex2load and tolvodis. Each case folder of the tree whose files name Tolvo
# is run by tests/run_case.sh (its own verdict is not this check's) with a
# Tolvo first on PATH that runs the real one, then keeps a copy of the HEX
# file it wrote (A.HEX or the -O name) where the run made or changed it: so
# every HEX file of the run counts, also those a case only prints or
# removes, and no list of cases or files is kept by hand. Left out: the
# cases of generated round trips, which check their own HEX files, and the
# fault cases of tests/faults, which signal, starve and time the programs
# they run, where a wrapper cannot stand in for Tolvo.
# Each kept file: hex2load makes an image of it, or refuses it as before for
# a byte given twice with two values or for no data at all; tolvodis reads it
# (a later byte winning) into a source that Tolvo assembles to a HEX file of
# which hex2load makes the same image.
# Usage: read_back_case_hex.sh TREE, the programs first on PATH; prints one
# line (no count, so that a new case changes nothing), or the first file
# that fails and status 1.
set -u
tree=$(cd "$1" && pwd)
bin=$(dirname "$(command -v hex2load)")
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/kept" "$work/check"
for program in "$bin"/*; do ln -s "$program" "$work/bin/"; done
rm "$work/bin/Tolvo"
cat > "$work/bin/Tolvo" <<WRAPPER
#!/bin/bash
out=A.HEX
for a in "\$@"; do case \$a in [-/][Oo]?*) out=\${a:2} ;; esac; done
before=\$(mktemp "$work/kept/before.XXXXXX")
[ -f "\$out" ] && cat "\$out" > "\$before" 2>/dev/null
"$bin/Tolvo" "\$@"
status=\$?
if [ -f "\$out" ] && [ -r "\$out" ] && ! cmp -s "\$out" "\$before"; then
  cat "\$out" > "\$(mktemp "$work/kept/hex.XXXXXX")" 2>/dev/null
fi
rm -f "\$before"
exit \$status
WRAPPER
chmod +x "$work/bin/Tolvo"

find "$tree" \( -path "$tree/build*" -o -path "$tree/tests/faults" \) -prune -o -name cmd -print | sort | while read -r cmd; do
  case_dir=$(dirname "$cmd")
  grep -q round_trip "$cmd" && continue
  [ "$(basename "$case_dir")" = every_case_hex_read_back ] && continue
  grep -rqs Tolvo "$case_dir" && echo "$case_dir"
done | xargs -P 4 -I{} bash "$tree/tests/run_case.sh" {} "$work/bin" > /dev/null 2>&1

cd "$work/check" || exit 2
printf '; no instructions: every byte a db\n' > none.inc
accepted=0 refused=0
for hex in "$work"/kept/hex.*; do
  grep -q '^:00000001FF' "$hex" || continue  # a run cut short before its end record
  cp "$hex" in.hex
  if hex2load in.hex in.bin > h.out 2>&1; then
    accepted=$((accepted + 1))
  elif grep -qE 'but as .. on line|end record, but no data|would be 65536 bytes' h.out; then
    refused=$((refused + 1))
    rm -f in.bin
  else
    echo "hex2load refused a HEX file Tolvo wrote:"; cat h.out; head -n 20 in.hex; exit 1
  fi
  grep -q 'end record, but no data' h.out && continue
  if ! tolvodis none.inc in.hex > back.asm 2> t.err; then
    echo "tolvodis refused a HEX file Tolvo wrote:"; cat t.err; head -n 20 in.hex; exit 1
  fi
  if ! Tolvo -Oback.hex back.asm > /dev/null; then
    echo "tolvodis' source of a HEX file Tolvo wrote does not assemble:"; head -n 20 in.hex; exit 1
  fi
  if [ -f in.bin ] && ! { hex2load back.hex back.bin > /dev/null && cmp -s in.bin back.bin; }; then
    echo "the image differs after tolvodis and Tolvo:"; head -n 20 in.hex; exit 1
  fi
done
[ $((accepted + refused)) -gt 100 ] || { echo "only $accepted and $refused HEX files kept"; exit 1; }
echo "every HEX file Tolvo wrote in the cases: an image or refused as before, and read back"
