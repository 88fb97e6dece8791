#!/bin/bash
# A program names itself to the common layer (common::ProgramHelp's name,
# common::SetProgramName) with a name of cmake/programs.cmake: a name of the
# list builds, one the list lacks does not, and the compiler's errors say
# why (NameOfNoProgramOfTheList, reached at build time).
# Usage: tests/check_program_names_build.sh <C++ compiler> <top of the tree> <generated headers>
set -uo pipefail
usage="usage: check_program_names_build.sh <C++ compiler> <top of the tree> <generated headers>"
compiler=${1:?$usage}
root=${2:?$usage}
generated=${3:?$usage}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat > "$scratch/names.cpp" << 'CPP'
#include "common/help.h"
#include "common/notes.h"
#ifdef IN_HELP
constexpr common::ProgramHelp kHelp = {NAME, "usage\n"};
#else
void NameTheProgram() { common::SetProgramName(NAME); }
#endif
CPP
fail=0
for use in IN_HELP IN_SET_PROGRAM_NAME; do
  for name in tolvodis Disasm; do
    errors=$("$compiler" -std=c++20 -fsyntax-only -I"$root" -I"$generated" "-D$use" "-DNAME=\"$name\"" \
             "$scratch/names.cpp" 2>&1)
    status=$?
    if [ "$name" = tolvodis ] && [ "$status" -ne 0 ]; then
      echo "FAIL: $name, $use: a name of the list does not build:"
      echo "$errors"
      fail=1
    elif [ "$name" = Disasm ] && { [ "$status" -eq 0 ] || ! grep -q NameOfNoProgramOfTheList <<< "$errors"; }; then
      echo "FAIL: $name, $use: a name the list lacks builds, or its errors do not say why (status $status):"
      echo "$errors"
      fail=1
    fi
  done
done
exit "$fail"
