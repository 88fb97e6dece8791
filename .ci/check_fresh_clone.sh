#!/bin/bash
# The README's set-up on a fresh copy of the source tree (the files git
# tracks or would add, no build folder): `make demo` builds the programs and
# nothing else, and runs the demo; `cd examples && make` right after it finds
# them in build/bin with no PATH set and makes the demo's images; git sees
# none of the files these made. Then `make install DESTDIR=... PREFIX=...`,
# where the installed demo.sh runs with the installed programs and the
# installed Makefile with those on the PATH, and `make uninstall` with the
# same DESTDIR and PREFIX leaves no file and no folder it created, and only
# those: a folder that was there stays, and so does a file of another.
# Usage: check_fresh_clone.sh <source folder> <program>...
set -uo pipefail
source=$(cd "$1" && pwd)
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The make runs below must not reach the jobs of a make that runs ctest.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES
fail=0
report() { echo "FAIL: $*"; fail=1; }
# run <log> <folder> <command>...: runs the command in the folder, its
# output into the log, and shows the log's end when it fails.
run() {
  local log=$1 folder=$2
  shift 2
  (cd "$folder" && "$@") > "$log" 2>&1 && return 0
  local status=$?
  tail -30 "$log"
  report "$* failed with status $status"
  return $status
}

clone=$scratch/clone
mkdir "$clone"
git=0
if command -v git > /dev/null && git -C "$source" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git=1
  (cd "$source" && git ls-files -z -co --exclude-standard |
     while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
     tar --null -T - -cf -) | tar -C "$clone" -xf - || { report "cannot copy the source tree"; exit 1; }
  # Everything the copy holds goes into git's index, so that git status
  # afterwards names each file the runs made and git does not ignore.
  (cd "$clone" && git init -q && git add -A) || { report "git cannot take the copy"; exit 1; }
else
  echo "the source is not a git work tree (or git is missing): copied without build*/, ignore rules not checked"
  (cd "$source" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -C "$clone" -xf - ||
    { report "cannot copy the source tree"; exit 1; }
fi

run "$scratch/demo.log" "$clone" make demo JOBS=4 || exit 1
grep -qxF "Programs from $clone/build/bin" "$scratch/demo.log" ||
  report "make demo did not run the programs of build/bin"
built=$(cd "$clone/build/bin" && ls)
[ "$built" = "$(printf '%s\n' "$@" | LC_ALL=C sort)" ] ||
  report "make demo built other files in build/bin than the programs: ${built//$'\n'/ }"

# The programs are found without PATH: make shows each one by its path.
if run "$scratch/examples.log" "$clone/examples" make; then
  for program in Brevik Tabgen Tolvo hex2load; do
    grep -q "^\.\./build/bin/$program " "$scratch/examples.log" ||
      report "examples/Makefile did not run ../build/bin/$program"
  done
  for f in ROM1.BIN ROM2.BIN ROM3.BIN FUNC.BIN count.bin; do
    cmp -s "$clone/examples/$f" "$clone/build/demo/$f" ||
      report "examples/$f is not the demo's $f"
  done
fi
if [ "$git" = 1 ]; then
  seen=$(cd "$clone" && git ls-files --others --exclude-standard && git diff --name-only)
  [ -z "$seen" ] || report "git sees files that make demo and examples/Makefile made:" "$seen"
fi

# install_and_uninstall <DESTDIR> <PREFIX>: both, and the installed examples
# run in between.
install_and_uninstall() {
  local stage=$1 prefix=$2
  local root=$stage$prefix docs=$stage$prefix/share/doc/tarvex-tools/examples
  run "$scratch/install.log" "$clone" make install DESTDIR="$stage" PREFIX="$prefix" JOBS=4 || return
  [ -f "$docs/Makefile" ] || report "make install did not put examples/Makefile in $docs"
  mkdir -p "$scratch/run" "$scratch/own"
  if run "$scratch/installed_demo.log" "$scratch/run" env PATH=/usr/bin:/bin bash "$docs/demo.sh"; then
    grep -qxF "Programs from $root/bin" "$scratch/installed_demo.log" ||
      report "the installed demo.sh did not run the installed programs"
    cmp -s "$scratch/run/build/demo/ROM1.BIN" "$clone/build/demo/ROM1.BIN" ||
      report "the installed demo.sh made another ROM1.BIN"
  fi
  if run "$scratch/installed_make.log" "$scratch/own" \
       env PATH="$root/bin:$PATH" make -f "$docs/Makefile" SRC="$docs"; then
    cmp -s "$scratch/own/count.bin" "$clone/build/demo/count.bin" ||
      report "the installed Makefile made another count.bin"
  fi
  rm -rf "$scratch/run" "$scratch/own"
  run "$scratch/uninstall.log" "$clone" make uninstall DESTDIR="$stage" PREFIX="$prefix"
}

# Into an empty DESTDIR: nothing stays below PREFIX.
install_and_uninstall "$scratch/stage" /opt/tarvex
left=$(cd "$scratch/stage" && find . | LC_ALL=C sort)
[ "$left" = "$(printf '%s\n' . ./opt ./opt/tarvex)" ] ||
  report "make uninstall left in DESTDIR: ${left//$'\n'/ }"
# Beside a bin folder there before and a page of another: both stay.
mkdir -p "$scratch/other/usr/bin" "$scratch/other/usr/share/man/man1"
echo '.TH OTHER 1' > "$scratch/other/usr/share/man/man1/other.1"
install_and_uninstall "$scratch/other" /usr
left=$(cd "$scratch/other" && find . -mindepth 2 | LC_ALL=C sort)
[ "$left" = "$(printf '%s\n' ./usr/bin ./usr/share ./usr/share/man ./usr/share/man/man1 \
                 ./usr/share/man/man1/other.1)" ] ||
  report "make uninstall beside other files left: ${left//$'\n'/ }"

[ "$fail" -eq 0 ] && echo "make demo: $# programs and nothing else; examples/Makefile, install and uninstall as the README says"
exit $fail
