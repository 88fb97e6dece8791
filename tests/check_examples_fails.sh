#!/bin/bash
# The examples check fails where it should: on a copy of the README, the
# manual pages and examples/ with one fault planted, check_examples.py
# prints exactly the expected lines and ends with status 1.
#   changed_output   a line of output in the README that the program does
#                    not print (the demo's way back with 1 gap byte filled)
#   failing_command  a man page's command that ends with status 1 (hex2load's
#                    example without the A.HEX its setup makes)
#   unmarked_reason  a "not run" mark without its reason
# Usage: tests/check_examples_fails.sh <top of the tree> <bin folder> <case>
set -uo pipefail
usage="usage: check_examples_fails.sh <top of the tree> <bin folder> <case>"
source=$(cd "${1:?$usage}" && pwd)
bin=${2:?$usage}
case=${3:?$usage}
check=$(cd "$(dirname "$0")" && pwd)/check_examples.py
. "$(dirname "$0")/expect_check_fails.sh"
make_scratch_tree
cp -R "$source/README.md" "$source/man" "$source/examples" "$tree/" ||
  { echo "FAIL: cannot copy the documentation"; exit 1; }

# plant FILE OLD NEW: replaces the one line OLD of FILE by NEW.
plant() {
  [ "$(grep -cxF -- "$2" "$tree/$1")" -eq 1 ] || { echo "FAIL: $1 has not one line '$2'"; exit 1; }
  python3 -c 'import sys; p, old, new = sys.argv[1:]
s = open(p).read().split("\n"); s[s.index(old)] = new; open(p, "w").write("\n".join(s))' \
    "$tree/$1" "$2" "$3"
}
# line FILE TEXT: the number of the one line TEXT of FILE.
line() { grep -nxF -- "$2" "$tree/$1" | cut -d: -f1; }

case $case in
  changed_output)
    shown="    back.bin: size 0x0021, address 0x8000, exec 0x8000, 33 bytes given, 0 gap bytes filled with 0xff"
    plant README.md "$shown" "${shown/0 gap bytes/1 gap byte}"
    start=$(line README.md '    $ Brevik -L micro.mic                       # A.ZEP and A.LST')
    expected="README.md:$start: the example prints other than it shows:
  --- shown
  +++ printed
  @@ -36,7 +36,7 @@
   Pass 1
   Pass 2
   \$ hex2load -e 0x8000 back.hex back.bin
  -back.bin: size 0x0021, address 0x8000, exec 0x8000, 33 bytes given, 1 gap byte filled with 0xff
  +back.bin: size 0x0021, address 0x8000, exec 0x8000, 33 bytes given, 0 gap bytes filled with 0xff
   \$ cmp count.bin back.bin
   \$ Orvid -2.25 -1.25 3.5 2.5 4 64 448 320 16 | tail -n 1
   y=319" ;;
  failing_command)
    plant man/hex2load.1 '.\" example: setup Tolvo count.asm' '.\" usage: an example'
    start=$(line man/hex2load.1 'hex2load \-e 8100h \-f 0 A.HEX prog.bin')
    expected="man/hex2load.1:$start: the example has a command that fails:
  hex2load -e 8100h -f 0 A.HEX prog.bin ended with status 1" ;;
  unmarked_reason)
    plant man/Fetlar.1 '.\" example: not run: Fetlar sends to the board on a printer port' \
      '.\" example: not run'
    start=$(($(line man/Fetlar.1 'Fetlar \-2 count.bin') - 1))
    expected="man/Fetlar.1:$start: \"not run\" without a reason" ;;
  *)
    echo "unknown case $case"
    exit 2 ;;
esac

expect_check_fails "$case" "$expected" python3 "$check" "$tree" "$bin"
