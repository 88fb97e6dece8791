#!/bin/bash
# The programs need a compiler and CMake alone: configured where neither
# GoogleTest nor Google Benchmark can be found, the tool set builds every
# program, no test and no benchmark.
# Usage: check_programs_only.sh <source folder> <program>...
set -uo pipefail
source=$(cd "$1" && pwd)
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset MAKEFLAGS MFLAGS MAKELEVEL
fail=0
report() { echo "FAIL: $*"; fail=1; }

if ! cmake -S "$source" -B "$scratch" -DCMAKE_BUILD_TYPE=Release \
       -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
       > "$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  report "configuring without GoogleTest failed"
  exit 1
fi
grep -F "GoogleTest not found" "$scratch/configure.log" ||
  report "the configure did not say that the tests are left out"
if ! cmake --build "$scratch" -j 4 > "$scratch/build.log" 2>&1; then
  tail -40 "$scratch/build.log"
  report "building without GoogleTest failed"
  exit 1
fi
for program in "$@"; do
  [ -x "$scratch/bin/$program" ] || report "bin/$program was not built"
done
others=$(cd "$scratch/bin" && ls | grep -vxF -f <(printf '%s\n' "$@"))
[ -z "$others" ] || report "built besides the programs: $others"
tests=$(ctest --test-dir "$scratch" -N | grep -c 'Test *#')
[ "$tests" -eq 0 ] || report "$tests tests registered without GoogleTest"
[ "$fail" -eq 0 ] && echo "$# programs built, no test, no benchmark"
exit $fail
