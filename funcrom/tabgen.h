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

// Closes a function ROM a failed run left open, so that a second run in one
// process starts clean.
void ResetTabgen();

// Fills page (kPageSize bytes) with function number's entries: the entry at
// address byte j holds the function of j XOR 0xFF.
void FillPage(unsigned number, unsigned char* page);

// The whole run on the argument vector, after ResetTabgen; ends through
// common::EndRun, with 0 once the file has been written and closed and 1
// after any error.
[[noreturn]] int RunTabgen(int argc, char** argv);

}  // namespace funcrom
