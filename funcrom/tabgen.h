// Tabgen: writes the function ROM and prints it as a hexadecimal dump.
#pragma once

#include <cstddef>

#include "common/out_file.h"

namespace funcrom {

// Entries per page of the function ROM, one per address byte.
inline constexpr unsigned kPageSize = 256;
// Entries printed on one line of the dump.
inline constexpr unsigned kDumpRowLength = 16;

// The generator's whole state, one per run.
struct TabgenState {
  common::OutFile rom;
};

extern TabgenState tabgen;

// Closes a file left open by an earlier run.
void ResetTabgen();

// Fills page (kPageSize bytes) with function number's entries: the entry at
// address byte j holds the function of j XOR 0xFF.
void FillPage(unsigned number, unsigned char* page);

// The whole run on the argument vector. Returns after the file has been
// written and closed; every error ends the run through common::EndRun(1).
void RunTabgen(int argc, char** argv);

}  // namespace funcrom
