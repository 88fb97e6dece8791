#!/bin/bash
# Runs one CLI case folder (see cli.cmake) and compares every result byte for
# byte: standard output, standard error, exit status, the expected output files,
# and that no other file appeared or changed.
# A case's out/ holds the files that must be there afterwards, byte for byte;
# its optional may_appear lists other new files the run may leave, as shell
# patterns matched against the path in the scratch folder, one a line (`*`
# matches `/` too; blank lines and lines starting with # are skipped). A file
# that was there before the run and changed always fails, whatever its name.
# Usage: run_case.sh [--update] <case folder> <folder of the built programs>
# With --update the case's expected files are rewritten from the run instead
# (stdout, stderr, status, and the files under out/, a new file of the run
# added there unless may_appear names it), for review with `git diff`; the
# status is then 0 unless the case could not run.
set -u
update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
case_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
work=$scratch/run
mkdir "$work"
[ -d "$case_dir/in" ] && cp -R "$case_dir/in/." "$work/"
cd "$work" || exit 2
export PATH="$bin_dir:$PATH" CASE="$case_dir" LC_ALL=C
# A case runs as from a shell of its own, not as part of the make that may
# have started the tests (make would print its folders in the case's make).
unset MAKEFLAGS MAKELEVEL MFLAGS MAKEOVERRIDES
if [ -f "$case_dir/requires" ]; then
  for tool in $(cat "$case_dir/requires"); do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed"
      exit 77
    fi
  done
fi

if [ -f "$case_dir/setup" ]; then
  bash "$case_dir/setup"
  setup_status=$?
  [ "$setup_status" = 77 ] && exit 77  # the setup said why the case cannot run here
  [ "$setup_status" = 0 ] || { echo "setup failed"; exit 1; }
fi
snapshot() { find . -type f -print0 | sort -z | xargs -0 -r sha256sum; }
snapshot > "$scratch/before"
declare -A existed=()
while IFS= read -r line; do existed["${line#*  }"]=1; done < "$scratch/before"
patterns=()
if [ -f "$case_dir/may_appear" ]; then
  while IFS= read -r pattern; do
    [[ -z $pattern || $pattern == '#'* ]] || patterns+=("$pattern")
  done < "$case_dir/may_appear"
fi
# may_appear FILE: FILE (./path) is new and may_appear names it.
may_appear() {
  local pattern
  [ -z "${existed[$1]:-}" ] || return 1
  for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2053  # unquoted: matched as a pattern
    [[ ${1#./} == $pattern ]] && return 0
  done
  return 1
}

timeout 240 bash -c "$(cat "$case_dir/cmd")" > "$scratch/stdout" 2> "$scratch/stderr"
status=$?

fail=0
report() { echo "FAIL: $*"; fail=1; }
compare() { # compare <expected> <actual> <what>
  if ! cmp -s "$1" "$2"; then
    report "$3 differs"
    if LC_ALL=C grep -qP '[^\x09\x0a\x0d\x20-\x7e]' "$1" "$2" 2>/dev/null; then
      cmp -l "$1" "$2" | head -20
    else
      diff -u "$1" "$2" | head -60
    fi
  fi
}

if [ "$update" = 1 ]; then
  # keep FILE CONTENT-FILE: the expectation FILE holds what the run gave, or
  # goes when the run gave nothing (a missing expectation means empty).
  keep() { if [ -s "$2" ]; then cmp -s "$2" "$1" || cp "$2" "$1"; else rm -f "$1"; fi; }
  keep "$case_dir/stdout" "$scratch/stdout"
  keep "$case_dir/stderr" "$scratch/stderr"
  if [ "$status" = 0 ]; then rm -f "$case_dir/status"; else echo "$status" > "$case_dir/status"; fi
  while IFS= read -r line; do
    f=${line#*  }
    [ -f "$case_dir/out/$f" ] || ! grep -qxF "$line" "$scratch/before" || continue
    [ -f "$case_dir/out/$f" ] || ! may_appear "$f" || continue
    mkdir -p "$(dirname "$case_dir/out/$f")"
    cmp -s "$work/$f" "$case_dir/out/$f" || cp "$work/$f" "$case_dir/out/$f"
  done < <(snapshot)
  exit 0
fi

expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(tr -d ' \n' < "$case_dir/status")
if [ "$status" -ge 124 ] && [ "$expected_status" -lt 124 ]; then
  report "ended by timeout or signal (status $status)"
elif [ "$status" != "$expected_status" ]; then
  report "exit status $status, expected $expected_status"
fi

for stream in stdout stderr; do
  if [ -f "$case_dir/$stream" ]; then
    compare "$case_dir/$stream" "$scratch/$stream" "$stream"
  elif [ -s "$scratch/$stream" ]; then
    report "unexpected $stream:"; head -c 2000 "$scratch/$stream"; echo
  fi
done

declare -A expected=()
if [ -d "$case_dir/out" ]; then
  while IFS= read -r -d '' f; do
    expected["$f"]=1
    if [ ! -f "$work/$f" ]; then
      report "missing output file $f"
    else
      compare "$case_dir/out/$f" "$work/$f" "file $f"
    fi
  done < <(cd "$case_dir/out" && find . -type f -print0)
fi

# Every other file must be an input left exactly as it was, or a new file
# may_appear names.
while IFS= read -r line; do
  f=${line#*  }
  [ -n "${expected[$f]:-}" ] && continue
  grep -qxF "$line" "$scratch/before" || may_appear "$f" || report "unexpected or changed file $f"
done < <(snapshot)

exit $fail
