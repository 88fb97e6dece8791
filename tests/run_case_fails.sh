#!/bin/bash
# The case runner keeps to a case's may_appear: on a case planted in a
# scratch folder, run_case.sh prints exactly the expected lines and ends
# with the expected status.
#   allowed            new files the patterns name (in a folder, by `*`) pass
#   unnamed_file       a new file no pattern names fails
#   changed_input      an input the patterns name, changed, still fails
#   missing_output     a file of out/ that a pattern names must still be there
#   update             --update adds a new file to out/ only where no pattern
#                      names it, and keeps a file of out/ a pattern names
# Usage: tests/run_case_fails.sh <case>
set -uo pipefail
case=${1:?usage: run_case_fails.sh <case>}
runner=$(cd "$(dirname "$0")" && pwd)/run_case.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
planted=$scratch/case
mkdir -p "$planted/in" "$scratch/bin"
printf '%s\n' '# what the planted run leaves' 'ROM*.BIN' '' 'build/*' log > "$planted/may_appear"

update=()
status=0
expected=""
case $case in
  allowed)
    echo 'mkdir -p build/demo; echo 4 > ROM4.BIN; echo x > build/demo/x; echo l > log' > "$planted/cmd" ;;
  unnamed_file)
    echo 'echo 4 > ROM4.BIN; echo m > made' > "$planted/cmd"
    status=1
    expected="FAIL: unexpected or changed file ./made" ;;
  changed_input)
    echo old > "$planted/in/log"
    echo 'echo new > log' > "$planted/cmd"
    status=1
    expected="FAIL: unexpected or changed file ./log" ;;
  missing_output)
    mkdir "$planted/out"
    echo 1 > "$planted/out/ROM1.BIN"
    echo 'echo 4 > ROM4.BIN' > "$planted/cmd"
    status=1
    expected="FAIL: missing output file ./ROM1.BIN" ;;
  update)
    mkdir "$planted/out"
    echo old > "$planted/out/ROM1.BIN"
    echo 'echo 1 > ROM1.BIN; echo 4 > ROM4.BIN; echo l > log; echo k > kept' > "$planted/cmd"
    update=(--update) ;;
  *)
    echo "unknown case $case"
    exit 2 ;;
esac

output=$(bash "$runner" "${update[@]}" "$planted" "$scratch/bin")
got=$?
fail=0
[ "$got" -eq "$status" ] || { echo "FAIL: run_case.sh ended with status $got, not $status"; fail=1; }
if [ "$output" != "$expected" ]; then
  echo "FAIL: run_case.sh printed other lines than expected:"
  diff <(echo "$expected") <(echo "$output")
  fail=1
fi
if [ "$case" = update ]; then
  files=$(cd "$planted/out" && for f in *; do echo "$f: $(cat "$f")"; done)
  [ "$files" = "$(printf '%s\n' 'ROM1.BIN: 1' 'kept: k')" ] ||
    { echo "FAIL: --update left in out/:"; echo "$files"; fail=1; }
fi
exit $fail
