// The assembler harnesses' run: Brevik or Tolvo in-process as a user runs
// them with every output on.
#pragma once

#include <cstdio>
#include <string>

#include "asmcore/core.h"
#include "fuzz/harness.h"

namespace fuzz {

// Removes the object file and listing an earlier run left, runs the
// assembler as "<name> -L -V <source>" and resets the core; answers the exit
// status (0 or 1).
inline int RunAssembler(const asmcore::ProgramSteps& steps, const char* source) {
  std::remove(steps.defaultObject);
  std::remove("A.LST");
  std::string program = steps.name, sourceName = source;
  char listing[] = "-L", verbose[] = "-V";
  char* argv[] = {program.data(), listing, verbose, sourceName.data(), nullptr};
  const int status = Run([&] { asmcore::RunAssembler(steps, 4, argv); });
  asmcore::ResetCore();
  return status;
}

}  // namespace fuzz
