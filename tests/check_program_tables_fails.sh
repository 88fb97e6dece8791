#!/bin/bash
# The check of the program tables fails where it should: on a copy of the
# tables (tests/ and examples/ of the tree) with one fault planted,
# check_program_tables.sh prints exactly the expected lines and ends with
# status 1.
#   unknown_row       a row of Disasm, which the list lacks, in a fault
#                     table and a word Disasm in a loop of the help case
#   unlisted_program  Disasm added to the list, and no table given its rows
# Usage: tests/check_program_tables_fails.sh <top of the tree> <case> <program>...
set -uo pipefail
usage="usage: check_program_tables_fails.sh <top of the tree> <case> <program>..."
source=$(cd "${1:?$usage}" && pwd)
case=${2:?$usage}
shift 2
programs=("$@")
check=$(cd "$(dirname "$0")" && pwd)/check_program_tables.sh
. "$(dirname "$0")/expect_check_fails.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -R "$source/tests" "$source/examples" "$tree/" || { echo "FAIL: cannot copy the tables"; exit 1; }

case $case in
  unknown_row)
    table=tests/faults/standard_output_on_full_disk/cmd
    echo "try \"Disasm\" '' 'Disasm ../a.hex > /dev/full'" >> "$tree/$table"
    row=$(wc -l < "$tree/$table")
    help=tests/options/help_and_version/cmd
    loop=$(grep -n '^for p in hex2load romcheck FetlarSim tolvodis; do' "$tree/$help" | cut -d: -f1)
    [ -n "$loop" ] || { echo "FAIL: $help has no loop over the programs that take -h"; exit 1; }
    sed -i "${loop}s/ tolvodis;/ Disasm tolvodis;/" "$tree/$help"
    expected="FAIL: $table:$row: Disasm is no program of cmake/programs.cmake
FAIL: $help:$loop: Disasm is no program of cmake/programs.cmake" ;;
  unlisted_program)
    programs+=(Disasm)
    expected="FAIL: examples/demo.sh:66: the table of all programs has no row for Disasm
FAIL: tests/faults/inputs_random/cmd:7: the table of all programs has no row for Disasm
FAIL: tests/faults/inputs_unreadable/cmd:6: the table of all programs has no row for Disasm
FAIL: tests/faults/memory_exhausted/cmd:9: the table of all programs has no row for Disasm
FAIL: tests/faults/standard_output_on_full_disk/cmd:5: the table of all programs has no row for Disasm
FAIL: tests/options/help_and_version/cmd:8: the table of all programs has no row for Disasm
FAIL: tests/options/help_and_version/cmd:21: the table of all programs has no row for Disasm" ;;
  *)
    echo "unknown case $case"
    exit 2 ;;
esac

expect_check_fails "$case" "$expected" bash "$check" "$tree" "${programs[@]}"
