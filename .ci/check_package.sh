#!/bin/bash
# The package check. Every program has a manual page, and the files that
# travel between them have man/tarvex-formats.5; each page renders without
# warnings and names the tool set's version. The Debian package built from
# the build folder passes lintian (where it is installed) and unpacks into a
# temporary root with every program (stripped, each one starts), every page
# (gzipped), the README, docs/, the examples, the copyright file and the
# changelog, the vim files of editors/vim/ (in folders Debian's vim and
# Neovim read, where they are installed), and nothing else; `make install
# DESTDIR=... PREFIX=/usr` installs the same files, byte for byte and mode
# for mode.
# Usage: check_package.sh <build folder> <source folder> <version> <program>...
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A make run from ctest under `make test` must not reach the outer make's jobs.
unset MAKEFLAGS MFLAGS MAKELEVEL
fail=0
report() { echo "FAIL: $*"; fail=1; }

# The pages, as NAME.SECTION: one per program, and the file formats.
pages=()
for program in "$@"; do pages+=("$program.1"); done
pages+=(tarvex-formats.5)
for name in "${pages[@]}"; do
  page=$source/man/$name
  if [ ! -f "$page" ]; then
    report "no manual page man/$name"
    continue
  fi
  title=$(head -n 1 "$page")
  [[ $title == ".TH "*" \"Tarvex tool set $version\" "* ]] ||
    report "man/$name does not name version $version on its first line: $title"
  if command -v man > /dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || report "man/$name renders with warnings: $warnings"
  fi
done
[ "$fail" -eq 0 ] || exit 1

for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

if ! (cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log"
  report "cpack could not build the package"
  exit 1
fi
debs=("$scratch"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { report "cpack made no single .deb"; exit 1; }
deb=${debs[0]}
root=$scratch/root
dpkg-deb -x "$deb" "$root" || { report "dpkg-deb cannot unpack $(basename "$deb")"; exit 1; }

doc=usr/share/doc/tarvex-tools
# The files of the source folder the package carries as they stand.
docs=(README.md docs/outputs.md docs/performance.md docs/development.md docs/editors.md docs/jz.png
      examples/micro.mic examples/count.asm examples/tarvex.inc examples/demo.sh examples/Makefile)
expected=$scratch/expected
{
  for program in "$@"; do echo "./usr/bin/$program"; done
  for name in "${pages[@]}"; do echo "./usr/share/man/man${name##*.}/$name.gz"; done
  for f in "${docs[@]}" copyright changelog.Debian.gz; do
    echo "./$doc/$f"
  done
  # The vim files, for vim and for Neovim.
  for runtime in usr/share/vim/vimfiles usr/share/nvim/site; do
    (cd "$source/editors/vim" && find . -type f -name '*.vim') | sed "s|^\.|./$runtime|"
  done
} | sort > "$expected"
(cd "$root" && find . -type f | sort) > "$scratch/found"
# The folders of the vim files are on the runtimepath of the system's vim
# and Neovim, for every user.
for editor in "vim usr/share/vim/vimfiles" "nvim usr/share/nvim/site"; do
  read -r name folder <<< "$editor"
  command -v "$name" > /dev/null || continue
  if [ "$name" = vim ]; then
    path=$(HOME=$scratch vim -Nu NONE -i NONE -es -c 'put =&rtp' -c '%p' -c 'q!' < /dev/null)
  else
    path=$(HOME=$scratch nvim --headless -u NONE -i NONE -c 'echo &rtp' -c q 2>&1 < /dev/null)
  fi
  [[ ,$path, == *",/$folder,"* ]] || report "$name does not read /$folder (its runtimepath: $path)"
done
if ! cmp -s "$expected" "$scratch/found"; then
  report "the package holds other files than expected:"
  diff "$expected" "$scratch/found"
fi

for program in "$@"; do
  [ -x "$root/usr/bin/$program" ] || { report "the package lacks usr/bin/$program"; continue; }
  readelf -S "$root/usr/bin/$program" | grep -qF .symtab && report "usr/bin/$program is not stripped"
  # Without arguments every program prints its usage text (or, for Splitro,
  # fails to read A.ZEP); a status of 126 or more means it did not start.
  mkdir -p "$scratch/run/$program"
  (cd "$scratch/run/$program" && "$root/usr/bin/$program" > out.txt 2>&1 < /dev/null)
  status=$?
  [ "$status" -lt 126 ] && [ -s "$scratch/run/$program/out.txt" ] ||
    report "usr/bin/$program did not run (status $status)"
done
for name in "${pages[@]}"; do
  gz=usr/share/man/man${name##*.}/$name.gz
  gzip -dc "$root/$gz" 2> /dev/null | cmp -s - "$source/man/$name" || report "$gz is not man/$name gzipped"
done
for f in "${docs[@]}"; do
  cmp -s "$root/$doc/$f" "$source/$f" || report "$doc/$f differs from $f"
done
gzip -dc "$root/$doc/changelog.Debian.gz" 2> /dev/null | head -n 1 |
  grep -qF "tarvex-tools ($version-" || report "the changelog does not start with version $version"

for field in Package Version Section Depends; do
  printf '%-8s %s\n' "$field:" "$(dpkg-deb -f "$deb" "$field")"
done
[[ $(dpkg-deb -f "$deb" Version) == "$version-"* ]] || report "the package's version is not $version"

# The package is not meant for Debian's archive, so its first upload closes
# no bug of Debian's.
if command -v lintian > /dev/null; then
  lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" \
    > "$scratch/lintian.log" 2>&1
  status=$?
  grep -v '^running with root privileges' "$scratch/lintian.log"
  [ "$status" -eq 0 ] && echo "lintian: no error, no warning" ||
    report "lintian finds errors or warnings (status $status)"
else
  echo "lintian is not installed: package not linted"
fi

# make configures the build again: with its own build type, so nothing is
# built anew.
installed=$scratch/installed
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if make -C "$source" install BUILD="$build" CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=$type" \
     DESTDIR="$installed" PREFIX=/usr > "$scratch/install.log" 2>&1; then
  (cd "$root" && find . -printf '%M %p\n' | sort) > "$scratch/package.modes"
  (cd "$installed" && find . -printf '%M %p\n' | sort) > "$scratch/install.modes"
  diff "$scratch/package.modes" "$scratch/install.modes" > "$scratch/modes.diff" ||
    { report "make install gives other files or modes than the package:"; cat "$scratch/modes.diff"; }
  diff -r "$root" "$installed" || report "make install gives other bytes than the package"
else
  tail -20 "$scratch/install.log"
  report "make install DESTDIR=... PREFIX=/usr failed"
fi

[ "$fail" -eq 0 ] && echo "$(basename "$deb"): $# programs and ${#pages[@]} pages, as make install gives them"
exit $fail
