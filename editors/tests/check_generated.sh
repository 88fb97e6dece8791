#!/bin/bash
# The vim addition of generated dm tables: make_tables.py writes tables of
# mnemonics of every kind Tolvo takes (punctuation, digits first, control
# characters, bytes 0x80-0xFF as UTF-8 and not), a program that uses each and
# the table of places where each must show as an instruction and where a
# longer token holding it must not; tarvex-ls --syntax vim makes the
# addition, which goes into an after/ folder, and check_highlights.sh looks.
# Usage: editors/tests/check_generated.sh <tarvex-ls> vim|nvim
set -uo pipefail
ls=${1:?usage: check_generated.sh <tarvex-ls> vim|nvim}
ls=$(cd "$(dirname "$ls")" && pwd)/$(basename "$ls")
editor=${2:?usage: check_generated.sh <tarvex-ls> vim|nvim}
here=$(cd "$(dirname "$0")" && pwd)
command -v "$editor" > /dev/null || { echo "SKIP: $editor is not installed"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
python3 "$here/make_tables.py" . || { echo "FAIL: make_tables.py"; exit 1; }
mkdir -p after/syntax
for table in *.inc; do
  "$ls" --syntax vim "$table" >> after/syntax/tolvo.vim ||
    { echo "FAIL: tarvex-ls --syntax vim $table ended with status $?"; exit 1; }
done
AFTER=$work/after bash "$here/check_highlights.sh" "$editor" "$work/generated.txt"
