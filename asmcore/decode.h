// The way back from a program's bytes to its instructions, by the table a
// definitions source gives (ReadDefinitions): which instruction each byte
// begins, how far it reaches and where its operand points, as Tolvo would
// have assembled it. For any program that reads Tolvo's bytes back
// (tolvodis writes a source of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asmcore/definitions.h"
#include "formats/intel_hex.h"

namespace asmcore {

// For each byte value, the instruction of instructions that begins with it
// (the first of its dm lines), or -1. Each later dm of the same first byte
// whose size or mode differ gets a line in conflicts (may be null).
struct OpcodeTable {
  int instruction[256];
};
OpcodeTable BuildOpcodeTable(const InstructionTable& instructions, std::vector<std::string>* conflicts);

// The bytes of a 16-bit address space and which of them are given, each
// formats::kHexAddressSpace long.
struct AddressedBytes {
  const std::uint8_t* byte = nullptr;
  const bool* present = nullptr;
};

// One item of a run: an instruction, or one byte that begins none (or whose
// instruction the run's end cuts).
struct DecodedItem {
  std::uint16_t address;
  int length;       // 1 + the operand's size; 1 for a byte
  int instruction;  // index into the table, -1 for a byte
  bool operator==(const DecodedItem&) const = default;
};

// The given addresses as items, run by run; a run is a stretch of
// contiguous given addresses, decoded from its first byte on.
struct Decoding {
  std::vector<DecodedItem> items;      // by address
  std::vector<std::size_t> runStarts;  // index into items where each run begins
  std::vector<bool> itemStart;         // by address: an item begins there
};
Decoding Decode(const InstructionTable& instructions, const AddressedBytes& bytes);

// The address the operand of d at address `at` points at, when it is an
// address: a word operand, or a relative one (taken from the address after
// the instruction, modulo 65536); -1 for an absolute byte or no operand.
long OperandTarget(const InstructionDefinition& d, const std::uint8_t* byte, std::uint16_t at);

}  // namespace asmcore
