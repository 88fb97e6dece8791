#!/bin/bash
# The package check: every program has a manual page that renders without
# warnings; the Debian package built from the build folder unpacks into a
# temporary root with every program (each one starts) and every page, and
# nothing else.
# Usage: check_package.sh <build folder> <source folder> <program>...
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
shift 2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
report() { echo "FAIL: $*"; fail=1; }

for program in "$@"; do
  page=$source/man/$program.1
  if [ ! -f "$page" ]; then
    report "no manual page man/$program.1"
  elif command -v man > /dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || report "man/$program.1 renders with warnings: $warnings"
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

expected=$scratch/expected
: > "$expected"
for program in "$@"; do
  echo "./usr/bin/$program" >> "$expected"
  echo "./usr/share/man/man1/$program.1" >> "$expected"
  [ -x "$root/usr/bin/$program" ] || report "the package lacks usr/bin/$program"
  [ -f "$root/usr/share/man/man1/$program.1" ] || report "the package lacks usr/share/man/man1/$program.1"
  cmp -s "$root/usr/share/man/man1/$program.1" "$source/man/$program.1" ||
    report "usr/share/man/man1/$program.1 differs from man/$program.1"
  # Without arguments every program prints its usage text (or, for Splitro,
  # fails to read A.ZEP); a status of 126 or more means it did not start.
  mkdir -p "$scratch/run/$program"
  (cd "$scratch/run/$program" && "$root/usr/bin/$program" > out.txt 2>&1 < /dev/null)
  status=$?
  [ "$status" -lt 126 ] && [ -s "$scratch/run/$program/out.txt" ] ||
    report "usr/bin/$program did not run (status $status)"
done
sort -o "$expected" "$expected"
(cd "$root" && find . -type f | sort) > "$scratch/found"
if ! cmp -s "$expected" "$scratch/found"; then
  report "the package holds other files than the programs and their pages:"
  diff "$expected" "$scratch/found"
fi

for field in Package Version Depends; do
  printf '%-8s %s\n' "$field:" "$(dpkg-deb -f "$deb" "$field")"
done
[ "$fail" -eq 0 ] && echo "$(basename "$deb"): $# programs and $# pages"
exit $fail
