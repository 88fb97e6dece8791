// hex2load: turns an Intel HEX file into the load image the downloader sends
// (a 6-byte header of size, load address and execution address, then the
// program bytes from the lowest address given to the highest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "formats/load_image.h"
#include "formats/intel_hex.h"

namespace loadimage {

// Addresses a load image can name: 16 bits.
inline constexpr std::uint32_t kAddressSpace = 0x10000;
// Largest image: the most the header's size word can hold.
inline constexpr std::uint32_t kMaxImageSize =
    std::numeric_limits<decltype(formats::LoadImageHeader::size)>::max();
// Longest input line read, line end and trailing blanks included.
inline constexpr std::size_t kMaxLineChars = formats::kMaxRecordLineChars;
// Byte for the addresses between records that no record gives.
inline constexpr std::uint8_t kDefaultFill = 0xFF;

// What the records read so far give.
struct HexImage {
  std::unique_ptr<std::uint8_t[]> byte;      // kAddressSpace bytes, the fill where none given
  std::unique_ptr<std::uint32_t[]> givenOn;  // line that gave each byte, 0 where none did
  std::uint32_t low = 0;                     // lowest and highest address given,
  std::uint32_t high = 0;                    // valid while given > 0
  std::uint32_t given = 0;                   // distinct addresses given
  std::uint32_t base = 0;                    // upper address of the last 02 or 04 record
  bool hasStart = false;                     // a 03 or 05 record was read
  std::uint16_t start = 0;
  std::uint32_t startLine = 0;
  std::uint32_t endLine = 0;                 // line of the end record, 0 before it
};

// Empties image with every byte at fill; the blocks are allocated once.
void ResetImage(HexImage& image, std::uint8_t fill);

// Takes one decoded record read on line (counted from 1). False, with why,
// when it is refused: any record after the end record; data that runs above
// address FFFF or would make the image 65536 bytes long; a byte given before
// with another value; a 02 or 04 record that moves addresses above FFFF; a
// start address above FFFF or unlike an earlier one; an end record with no
// data before it.
bool ApplyRecord(HexImage& image, const formats::HexRecord& record, std::uint32_t line, std::string& why);

// Reads a command-line number: decimal ("32768"), 0x or 0X and hexadecimal
// digits ("0x8000"), or hexadecimal digits and h or H ("8000h"). False when
// text is none of these or its value is above max.
bool ParseNumber(const char* text, std::uint32_t max, std::uint32_t& value);

// Program-wide state of one run.
struct Hex2LoadState {
  const char* inputName = nullptr;
  const char* outputName = nullptr;
  bool execGiven = false;
  std::uint16_t exec = 0;
  std::uint8_t fill = kDefaultFill;
  HexImage image;
  std::FILE* input = nullptr;  // open while the input is read; a refusal leaves it to the reset
};

extern Hex2LoadState hex2load;

// Puts hex2load back to a default-built state, closing an input left open.
void ResetHex2Load();

// The whole run on the argument vector, after ResetHex2Load; ends through
// common::EndRun: 0 once the load image has been written and the summary
// printed, the usage text with 1 (or 0 for -h), every refusal with 1.
// Nothing is created before the whole input has been read and found sound.
[[noreturn]] int RunHex2Load(int argc, char** argv);

}  // namespace loadimage
