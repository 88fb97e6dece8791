#!/bin/bash
# The layer check fails where it should: on a copy of the tree (without .git
# and build folders) with one fault planted, check_includes.sh prints
# exactly the expected lines and ends with status 1.
#   new_folder         a new top-level folder disasm/, named in no list, that
#                      includes from two program folders
#   unlisted_folder    romcheck/ left out of cmake/programs.cmake
#   hidden_includes    a program folder reaching another through "../", <...>
#                      and a macro
#   uses_only_named    langserver/ including progasm/, which its USES names,
#                      and romcheck/, which it does not
# Usage: tests/check_includes_fails.sh <top of the tree> <case>
set -uo pipefail
source=$(cd "${1:?usage: check_includes_fails.sh <top of the tree> <case>}" && pwd)
case=${2:?usage: check_includes_fails.sh <top of the tree> <case>}
check=$(cd "$(dirname "$0")" && pwd)/check_includes.sh
. "$(dirname "$0")/expect_check_fails.sh"
make_scratch_tree
for entry in "$source"/* "$source"/.[!.]*; do
  [ -e "$entry" ] || continue
  [ "$(basename "$entry")" = .git ] || [ -e "$entry/CMakeCache.txt" ] || cp -R "$entry" "$tree/" ||
    { echo "FAIL: cannot copy $entry"; exit 1; }
done

list="neither a layer, a tool nor a program folder of cmake/programs.cmake"
case $case in
  new_folder)
    mkdir "$tree/disasm"
    printf '%s\n' '// A disassembler over the two programs'"'"' tables.' '#include "disasm.h"' \
      '#include "progasm/program.h"' '#include "loadimage/hex2load.h"' '#include <cstdio>' \
      > "$tree/disasm/main.cpp"
    : > "$tree/disasm/disasm.h"
    expected="disasm/: sources in a folder that is $list
disasm/main.cpp:3: includes \"progasm/program.h\", outside what disasm/ may use
disasm/main.cpp:4: includes \"loadimage/hex2load.h\", outside what disasm/ may use" ;;
  unlisted_folder)
    grep -q '^tarvex_program(romcheck ' "$tree/cmake/programs.cmake" ||
      { echo "FAIL: cmake/programs.cmake has no line for romcheck"; exit 1; }
    sed -i '/^tarvex_program(romcheck /,/)$/d' "$tree/cmake/programs.cmake"
    expected="romcheck/: sources in a folder that is $list" ;;
  hidden_includes)
    printf '%s\n' '#include "../progasm/program.h"' '  #  include <fractal/bmp.h>' \
      '#include ROMCHECK_TABLE' '#include "romcheck.h"' > "$tree/romcheck/reach.cpp"
    expected="romcheck/reach.cpp:1: includes \"../progasm/program.h\", outside what romcheck/ may use
romcheck/reach.cpp:2: includes <fractal/bmp.h>, outside what romcheck/ may use
romcheck/reach.cpp:3: includes ROMCHECK_TABLE, a name the check cannot follow" ;;
  uses_only_named)
    printf '%s\n' '#include "progasm/program.h"' '#include "romcheck/romcheck.h"' > "$tree/langserver/reach.cpp"
    expected="langserver/reach.cpp:2: includes \"romcheck/romcheck.h\", outside what langserver/ may use" ;;
  *)
    echo "unknown case $case"
    exit 2 ;;
esac

expect_check_fails "$case" "$expected" bash "$check" "$tree"
