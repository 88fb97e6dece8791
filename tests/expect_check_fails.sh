# Sourced by the tests that plant a fault for a check (check_includes_fails.sh,
# check_program_tables_fails.sh, check_examples_fails.sh).
# make_scratch_tree: makes the empty folder $tree to copy the files under
# check into; it and everything around it go when the script ends.
make_scratch_tree() {
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  tree=$scratch/tree
  mkdir "$tree"
}

# expect_check_fails CASE EXPECTED COMMAND...: runs COMMAND, the check, which
# must end with status 1 having printed exactly the lines EXPECTED; prints
# what differs, or that the check fails as it should on CASE. Status 0 when
# it did.
expect_check_fails() {
  local case=$1 expected=$2 output status fail=0
  shift 2
  output=$("$@")
  status=$?
  [ "$status" -eq 1 ] || { echo "FAIL: the check ended with status $status, not 1"; fail=1; }
  if [ "$output" != "$expected" ]; then
    echo "FAIL: the check printed other lines than expected:"
    diff <(echo "$expected") <(echo "$output")
    fail=1
  fi
  [ "$fail" -eq 0 ] && echo "$case: the check fails with the expected lines"
  return "$fail"
}
