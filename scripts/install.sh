#!/bin/bash
# `make install` and `make uninstall`. install puts the build folder's
# programs (stripped), manual pages and documentation under DESTDIR/PREFIX
# with cmake --install, and notes in the build folder (install_folders.txt)
# each folder it had to create there. uninstall removes every file an
# install puts there (install_files.txt, written by the configure), then,
# deepest first, the folders noted for that place and the package's own
# documentation folders, each where it is left empty: a folder that was there
# before the install, or that holds other files, stays.
# Usage: install.sh install|uninstall <build folder> <DESTDIR> <PREFIX>
set -uo pipefail
if [ $# -ne 4 ] || [[ $1 != install && $1 != uninstall ]]; then
  echo "usage: install.sh install|uninstall <build folder> <DESTDIR> <PREFIX>" >&2
  exit 1
fi
mode=$1 build=$2 destdir=$3 prefix=$4
fail() { echo "install.sh: $*" >&2; exit 1; }
[ -n "$prefix" ] || fail "PREFIX is empty"
files=$build/install_files.txt
noted=$build/install_folders.txt
[ -f "$files" ] || fail "no $files: configure the build folder first"
# The place the files go, as cmake --install makes it: DESTDIR before PREFIX.
root=$destdir$prefix
while [[ $root == */ ]]; do root=${root%/}; done
# The package's own folder: removed when empty, whoever made it.
own=share/doc/tarvex-tools

# The folders of the installed files below PREFIX, parents first.
folders() {
  local file dir
  while IFS= read -r file; do
    dir=$(dirname "$file")
    while [ "$dir" != . ]; do
      echo "$dir"
      dir=$(dirname "$dir")
    done
  done < "$files" | LC_ALL=C sort -u
}

# note <folder>...: the notes keep the folders named and those noted before,
# each as long as it exists.
note() {
  local folder
  { [ -f "$noted" ] && cat "$noted"; [ $# -eq 0 ] || printf '%s\n' "$@"; } | LC_ALL=C sort -u |
    while IFS= read -r folder; do
      [ -d "$folder" ] && echo "$folder"
    done > "$noted.new"
  mv "$noted.new" "$noted"
}

if [ "$mode" = install ]; then
  created=()
  while IFS= read -r dir; do
    [ -d "$root/$dir" ] || created+=("$root/$dir")
  done < <(folders)
  DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix" --strip
  status=$?
  note "${created[@]}"
  exit $status
fi

removed=0
while IFS= read -r file; do
  if [ -e "$root/$file" ] || [ -L "$root/$file" ]; then
    echo "-- Removing: $root/$file"
    rm -f "$root/$file" || fail "cannot remove $root/$file"
    removed=$((removed + 1))
  fi
done < "$files"
[ "$removed" -gt 0 ] || echo "-- Nothing of the tool set in $root"
# The folders to remove where empty: those noted for this place, the
# package's own.
candidates() {
  local dir
  if [ -f "$noted" ]; then
    while IFS= read -r dir; do
      [[ $dir == "$root/"* ]] && echo "$dir"
    done < "$noted"
  fi
  while IFS= read -r dir; do
    [[ $dir == "$own" || $dir == "$own/"* ]] && echo "$root/$dir"
  done < <(folders)
}
while IFS= read -r dir; do
  if [ -d "$dir" ] && [ -z "$(find "$dir" -mindepth 1 -print -quit)" ]; then
    echo "-- Removing: $dir/"
    rmdir "$dir" || fail "cannot remove $dir"
  fi
done < <(candidates | LC_ALL=C sort -ru)
note
exit 0
