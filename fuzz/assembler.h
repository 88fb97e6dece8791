// The assembler harnesses' run: Brevik or Tolvo in-process as a user runs
// them with every output on.
#pragma once

#include <cstdio>
#include <string>

#include "fuzz/harness.h"

namespace fuzz {

// Removes the object file and listing an earlier run left and runs the
// assembler as "<name> -L -V <source>"; answers the exit status (0 or 1).
template <typename Run>
int RunAssembler(Run run, const char* name, const char* object, const char* source) {
  std::remove(object);
  std::remove("A.LST");
  return RunProgram(run, {name, "-L", "-V", source});
}

}  // namespace fuzz
