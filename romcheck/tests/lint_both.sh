#!/bin/bash
# Lints one microprogram from its object file and from its three images:
# assembles the source with Brevik and splits A.ZEP with Splitro, prints the
# report of A.ZEP with its exit status (standard error included), then
# whether the images gave the same report. All it makes (A.ZEP, the images,
# the two reports) is made in lint/ below the current folder, which its
# cases' may_appear name; it ends with status 0 once the images are built.
# A location given twice is what lint reports here, so Brevik's own warning
# of it is left off (-Wno-overlap).
# Usage: lint_both.sh source.mic [lint options...]
src=$1
path=$(cd "$(dirname "$src")" && pwd)/$(basename "$src")
shift
mkdir -p lint && cd lint || exit 2
if ! Brevik -Wno-overlap "$path" > /dev/null || ! Splitro > /dev/null; then
  echo "could not build the images of $src"
  exit 2
fi
romcheck lint "$@" A.ZEP > zep.out 2>&1
echo "status $?" >> zep.out
romcheck lint "$@" ROM1.BIN ROM2.BIN ROM3.BIN > rom.out 2>&1
echo "status $?" >> rom.out
cat zep.out
if cmp -s zep.out rom.out; then
  echo "images: the same report"
else
  echo "images: another report"
  diff zep.out rom.out
fi
exit 0
