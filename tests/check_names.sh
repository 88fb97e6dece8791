#!/bin/bash
# The program code follows the naming rules of .clang-tidy, checked with
# clang-tidy over the build's compile_commands.json; skipped (77) where
# clang-tidy or the compile commands are missing.
# Usage: check_names.sh <source folder> <build folder>
set -u
root=$1
build=$2
if ! command -v clang-tidy > /dev/null || ! command -v run-clang-tidy > /dev/null; then
  echo "skipped: clang-tidy is not installed"
  exit 77
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "skipped: no compile_commands.json in $build"
  exit 77
fi
cd "$root" || exit 2
# The programs' and the layers' own files; tests, harnesses and benchmarks
# follow the names of the frameworks they use.
mapfile -t files < <(git ls-files '*.cpp' 2>/dev/null | grep -vE '(^|/)(tests|fuzz|bench|examples)/')
[ "${#files[@]}" -gt 0 ] || mapfile -t files < <(find . -name '*.cpp' -not -path '*/tests/*' -not -path './fuzz/*' \
  -not -path './bench/*' -not -path './build*' -not -path './examples/*' | sed 's,^\./,,')
# -w: the compiler's own warnings (gcc's, in the build's flags) are not this check's.
out=$(run-clang-tidy -quiet -extra-arg=-w -p "$build" -j "$(nproc)" "${files[@]/#/$root/}" 2>&1)
status=$?
# Each finding once, without colours and the notes around it.
sed 's/\x1b\[[0-9;]*m//g' <<< "$out" | grep -E ': (error|warning): ' | sort -u
exit $status
