# Sourced by the fault cases. try LABEL SETUP COMMAND runs the shell line
# SETUP and then COMMAND in a fresh folder t/ (the case's in/ files are one
# level up), and prints what a user would see: the label, COMMAND's standard
# output as it is, each line of its standard error after "stderr: ", its exit
# status, and every regular file COMMAND created ("new NAME SIZE"), changed
# ("changed NAME SIZE") or removed ("removed NAME"). Files left as they were
# are not listed. The folder is removed afterwards.
try() {
  local label=$1 setup=$2 command=$3
  mkdir t || return 1
  (
    cd t || exit 1
    eval "$setup" || { echo "setup failed: $setup"; exit 1; }
    sums() { find . -type f -printf '%P\n' | LC_ALL=C sort | while read -r f; do
      printf '%s %s %s\n' "$f" "$(stat -c %s "$f")" "$(sha256sum < "$f" | cut -c1-16)"; done; }
    sums > ../.before
    bash -c "$command" > ../.stdout 2> ../.stderr
    echo $? > ../.status
    sums > ../.after
  )
  echo "== $label"
  cat .stdout
  sed 's/^/stderr: /' .stderr
  echo "status $(cat .status)"
  # new and changed files, then removed ones
  awk 'FILENAME == ARGV[1] { old[$1] = $0; next }
       !($1 in old) { print "new " $1 " " $2 }
       ($1 in old) && old[$1] != $0 { print "changed " $1 " " $2 }' .before .after
  awk 'FILENAME == ARGV[1] { kept[$1] = 1; next } !($1 in kept) { print "removed " $1 }' .after .before
  chmod -R u+w t 2>/dev/null
  rm -rf t .before .after .stdout .stderr .status
}
