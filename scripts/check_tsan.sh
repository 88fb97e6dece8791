#!/bin/bash
# Tells whether programs built with ThreadSanitizer run on this machine (the
# compiler's runtime present, and an address-space layout it accepts): builds
# and runs two threads with it. Status 0 when they run; else 1, after a line
# saying why.
cxx=${1:-c++}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
printf '#include <thread>\nint main() { int x = 0; std::thread t([&] { x = 1; }); t.join(); return x - 1; }\n' \
  > "$work/probe.cpp"
if ! "$cxx" -std=c++20 -fsanitize=thread -o "$work/probe" "$work/probe.cpp" > "$work/log" 2>&1; then
  echo "skipped: $cxx cannot build with ThreadSanitizer here: $(head -n 1 "$work/log")"
  exit 1
fi
if ! "$work/probe" > "$work/log" 2>&1; then
  echo "skipped: programs built with ThreadSanitizer do not run here: $(head -n 1 "$work/log")"
  exit 1
fi
