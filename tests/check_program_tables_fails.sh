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
make_scratch_tree
cp -R "$source/tests" "$source/examples" "$tree/" || { echo "FAIL: cannot copy the tables"; exit 1; }

case $case in
  unknown_row)
    table=tests/faults/standard_output_on_full_disk/cmd
    echo "try \"Disasm\" '' 'Disasm ../a.hex > /dev/full'" >> "$tree/$table"
    row=$(wc -l < "$tree/$table")
    help=tests/options/help_and_version/cmd
    loop=$(grep -n '^for p in ' "$tree/$help" | head -n 1 | cut -d: -f1)
    [ -n "$loop" ] || { echo "FAIL: $help has no loop over programs"; exit 1; }
    sed -i "${loop}s/^for p in /for p in Disasm /" "$tree/$help"
    expected="FAIL: $table:$row: Disasm is no program of cmake/programs.cmake
FAIL: $help:$loop: Disasm is no program of cmake/programs.cmake" ;;
  unlisted_program)
    programs+=(Disasm)
    # every table of all programs, in the order the check reads the files
    expected=$(cd "$tree" && grep -rnE '^[[:space:]]*# programs: all( |$)' examples/demo.sh tests | LC_ALL=C sort -t: -k1,1 -k2,2n |
      sed -E 's/^([^:]*):([0-9]*):.*/FAIL: \1:\2: the table of all programs has no row for Disasm/')
    [ -n "$expected" ] || { echo "FAIL: no table of all programs"; exit 1; } ;;
  *)
    echo "unknown case $case"
    exit 2 ;;
esac

expect_check_fails "$case" "$expected" bash "$check" "$tree" "${programs[@]}"
