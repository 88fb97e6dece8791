// tolvodis: the way back from a program's bytes to a Tolvo source. It reads
// a definitions source (the dm lines, read through the assembler core as
// Tolvo reads them) and an Intel HEX file, a load image or raw bytes, and
// writes on standard output a source that Tolvo assembles to the same bytes
// at the same addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmcore/decode.h"
#include "formats/intel_hex.h"

namespace tolvodis {

// Limits of the source written, Tolvo's own.
constexpr int kSourceLineMax = 298;  // characters of a line before its line feed
constexpr int kDbBytesPerLine = 8;   // bytes of one db line

// How INPUT is read.
enum class InputKind { kHex, kLoadImage, kRaw };

// The bytes of the input at their addresses.
struct Image {
  InputKind kind = InputKind::kHex;
  std::unique_ptr<std::uint8_t[]> byte;  // formats::kHexAddressSpace bytes
  std::unique_ptr<bool[]> present;       // which addresses the input gives
  bool hasExec = false;                  // a load image: its execution address
  std::uint16_t exec = 0;
  std::uint16_t loadAddress = 0;         // a load image: its header; raw bytes: -A
  std::uint32_t size = 0;                // a load image, raw bytes: bytes given
};

// Makes an empty image: no address given.
void ResetImage(Image& image);

// A name of the program's symbol file (Tolvo -S).
struct Symbol {
  std::string name;
  std::uint16_t value = 0;
};

// What one disassembly is made from.
struct Program {
  const asmcore::InstructionTable* instructions = nullptr;  // in source order
  const std::vector<std::string>* reservedNames = nullptr;  // every name the definitions give
  const Image* image = nullptr;
  const std::vector<Symbol>* symbols = nullptr;              // may be null
  std::string definitionsName;                               // as the include line names it
  std::string header;                                        // comment lines that open the source ("; " added where missing)
};

// The Tolvo source of program: the header, the include line, an org for
// each run of contiguous addresses (asmcore::Decode), the instructions and
// db lines with their labels, each line with its address and bytes as a
// comment. Pure; false (with why) when the definitions name cannot stand in
// an include line.
bool Disassemble(const Program& program, std::string& source, std::string& why);

// Program-wide state of one run.
struct TolvodisState {
  std::vector<std::string> includeFolders;  // -Idir
  bool raw = false;                         // -Aaddr given
  std::uint16_t rawAddress = 0;
  std::string symbolFile;                   // -sSYMFILE
  std::string definitionsName;
  std::string inputName;
  asmcore::Definitions definitions;
  Image image;
  formats::HexImage hex;
  std::vector<Symbol> symbols;
  std::string source;  // the source written at the end
};

extern TolvodisState state;

// Closes the files of a definitions source a fault left open and forgets
// the run, so that a second run in one process starts clean.
void ResetTolvodis();

// The whole run on the argument vector, after ResetTolvodis; ends through
// common::EndRun: 0 once the source is written, 1 after any refusal (its
// message on standard error; nothing on standard output).
[[noreturn]] int RunTolvodis(int argc, char** argv);

}  // namespace tolvodis
