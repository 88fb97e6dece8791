// hex2load: turns an Intel HEX file into the load image the downloader sends
// (a 6-byte header of size, load address and execution address, then the
// program bytes of the shortest run of addresses that holds them).
#pragma once

#include <cstdint>

#include "common/parse_number.h"
#include "formats/intel_hex.h"

namespace loadimage {

// Byte for the addresses between records that no record gives.
inline constexpr std::uint8_t kDefaultFill = 0xFF;

// The numbers of the options (-e, -f).
using common::ParseNumber;

// Program-wide state of one run.
struct Hex2LoadState {
  const char* inputName = nullptr;
  const char* outputName = nullptr;
  bool execGiven = false;
  std::uint16_t exec = 0;
  std::uint8_t fill = kDefaultFill;
  formats::HexImage image;  // what the input's records give (formats::ReadHexFile)
};

extern Hex2LoadState hex2load;

// Forgets the options and the records of a run, so that a second run in
// one process starts clean.
void ResetHex2Load();

// The whole run on the argument vector, after ResetHex2Load; ends through
// common::EndRun: 0 once the load image has been written and the summary
// printed, the usage text with 1 (or 0 for -h), every refusal with 1.
// Nothing is created before the whole input has been read and found sound.
[[noreturn]] int RunHex2Load(int argc, char** argv);

}  // namespace loadimage
