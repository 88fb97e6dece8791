#!/bin/bash
# The example pipeline, from the sources of this folder to the board: runs the
# programs in build/demo/ below the current folder, showing each command
# before it runs, and ends
# with the files made and their sizes. A failing step ends the demo (after the
# file list) with its status; the PNG beside a.bmp is made only where
# ImageMagick is installed, jz.png only where Graphviz is, and their
# failures are only noted.
# Usage: demo.sh [folder of the programs]
# Without a folder the programs are those beside this script: build/bin/ of
# the source tree it is in, PREFIX/bin where it is installed in
# PREFIX/share/doc/tarvex-tools/examples/, else the ones on the PATH.
set -euo pipefail
examples=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ]; then
  bin=$(cd "$1" && pwd)
elif [ -d "$examples/../build/bin" ]; then
  bin=$(cd "$examples/../build/bin" && pwd)
elif [[ $examples == */share/doc/tarvex-tools/examples && -x ${examples%/share/*}/bin/Brevik ]]; then
  bin=${examples%/share/*}/bin
elif command -v Brevik > /dev/null; then
  bin=$(cd "$(dirname "$(command -v Brevik)")" && pwd)
else
  echo "demo.sh: no Tarvex programs beside $examples nor on the PATH; name their folder: demo.sh FOLDER" >&2
  exit 1
fi
out=$(pwd)/build/demo
rm -rf "$out" && mkdir -p "$out" && cd "$out"
export PATH="$bin:$PATH"

# The command in progress, named when it fails.
current=""
# Shows a command as a shell prompt line, then runs it.
run() {
  show "$*"
  "$@"
}
show() {
  current=$1
  printf '$ %s\n' "$1"
}
step() {
  printf '\n== %s\n' "$1"
}
# The end of every run, complete or not: the command that failed, if one
# did, then the files made; the demo's status is that command's.
finish() {
  local status=$?
  trap - EXIT
  [ "$status" -eq 0 ] || printf '\ndemo.sh: "%s" failed with status %d\n' "$current" "$status" >&2
  step "Files made in $out"
  local f
  for f in *; do
    [ -f "$f" ] && printf '%-12s %8d bytes\n' "$f" "$(wc -c < "$f")"
  done
  exit "$status"
}
trap finish EXIT

echo "Demo results go to $out"
echo "Programs from $bin"

step "The sources: the microprogram, the program and its instruction definitions"
run cp "$examples/micro.mic" "$examples/count.asm" "$examples/tarvex.inc" .

# programs: all but Fetlar tarvex-ls (the download goes to the simulated board, FetlarSim; the language server is started by an editor)
step "Brevik: the microprogram to the object file A.ZEP and the listing A.LST"
run Brevik -L micro.mic
mv A.LST MICRO.LST
echo "   (listing renamed MICRO.LST, so that Tolvo's A.LST does not replace it)"

step "Splitro: A.ZEP to the three control-store ROM images"
run Splitro A.ZEP

step "romcheck: the control store opcode by opcode, read back from the images"
run romcheck map ROM1.BIN ROM2.BIN ROM3.BIN

step "romcheck lint: every step reached and programmed, never memory and a register on the bus at once"
run romcheck lint -x rm,rr A.ZEP

step "romcheck source: the microcode read back from the images as a Brevik source, rebuilt in back/"
mkdir back
show "romcheck source ROM1.BIN ROM2.BIN ROM3.BIN > back/micro.mic"
romcheck source ROM1.BIN ROM2.BIN ROM3.BIN > back/micro.mic
sed -n '1,7p' back/micro.mic
run Brevik -Oback/A.ZEP back/micro.mic
show "cd back && Splitro A.ZEP"
(cd back && Splitro A.ZEP)
show "cmp ROM1.BIN back/ROM1.BIN && cmp ROM2.BIN back/ROM2.BIN && cmp ROM3.BIN back/ROM3.BIN"
cmp ROM1.BIN back/ROM1.BIN && cmp ROM2.BIN back/ROM2.BIN && cmp ROM3.BIN back/ROM3.BIN
echo "   (the same three ROM images)"
show "romcheck diff A.ZEP back/A.ZEP | tail -n 1"
romcheck diff A.ZEP back/A.ZEP | tail -n 1
step "romcheck dot: the microprogram of jz (opcode 3) as a picture, jz.png"
if ! command -v dot > /dev/null; then
  echo "   (Graphviz is not installed: no jz.png; romcheck dot -i 3 A.ZEP is the graph)"
else
  show "romcheck dot -i 3 A.ZEP | dot -Tpng -o jz.png"
  if ! romcheck dot -i 3 A.ZEP | dot -Tpng -o jz.png; then
    rm -f jz.png
    echo "   (dot could not make jz.png)"
  fi
fi

step "Tabgen: the function unit's ROM; its dump goes to FUNC.TXT"
show "Tabgen FUNC.BIN > FUNC.TXT"
Tabgen FUNC.BIN > FUNC.TXT
head -n 4 FUNC.TXT

step "Tolvo: the program to the Intel HEX file A.HEX, the listing A.LST and the symbol file count.sym"
run Tolvo -L -Scount.sym count.asm
cat A.HEX

step "hex2load: A.HEX to the load image count.bin"
run hex2load A.HEX count.bin

step "FetlarSim: the download through the simulated board (its verdict on the last line)"
run FetlarSim count.bin 2>&1

step "tolvodis: the way back, the load image to a source with the program's own names"
show "tolvodis -scount.sym tarvex.inc count.bin > back.asm"
tolvodis -scount.sym tarvex.inc count.bin > back.asm
cat back.asm
run Tolvo -Oback.hex back.asm
run hex2load -e 0x8000 back.hex back.bin
run cmp count.bin back.bin
echo "   back.bin is count.bin, byte for byte"

step "Orvid: a view of the Mandelbrot set in a.bmp (the last progress line shown)"
show "Orvid -2.25 -1.25 3.5 2.5 4 64 448 320 16 | tail -n 1"
Orvid -2.25 -1.25 3.5 2.5 4 64 448 320 16 | tail -n 1

# The PNG, for viewers without BMP: only ImageMagick's magick or convert
# (another program may answer to the name convert), and never a failure of
# the demo.
imagemagick=""
for tool in magick convert; do
  if command -v "$tool" > /dev/null &&
     [[ $("$tool" -version < /dev/null 2> /dev/null) == "Version: ImageMagick "* ]]; then
    imagemagick=$tool
    break
  fi
done
if [ -z "$imagemagick" ]; then
  echo "   (ImageMagick is not installed: no PNG beside a.bmp)"
elif ! run "$imagemagick" a.bmp a.png; then
  rm -f a.png
  echo "   ($imagemagick could not make a.png; a.bmp is the picture)"
fi
