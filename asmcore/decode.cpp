/*
 * Turns bytes back into instructions in one forward sweep over the address space. Decode first
 * indexes the instruction table by first byte through BuildOpcodeTable, then cuts each stretch of
 * present bytes into items that neither overlap nor leave a gap. OperandTarget stands apart from
 * the sweep and works on one instruction at a given address. No state is kept between calls.
 */
#include "asmcore/decode.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace asmcore {

namespace {

constexpr std::uint32_t kSpace = formats::kHexAddressSpace;

const char* ModeWords(const InstructionDefinition& d) { return d.relative ? ", relative" : ""; }

}  // namespace

OpcodeTable BuildOpcodeTable(const InstructionTable& instructions, std::vector<std::string>* conflicts) {
  OpcodeTable table;
  std::fill(std::begin(table.instruction), std::end(table.instruction), -1);
  for (std::size_t i = 0; i < instructions.size(); ++i) {
    const InstructionDefinition& d = instructions[i];
    // Only the low byte picks the slot, so opcodes 0x0105 and 0x05 share one, and the earlier in
    // the table keeps it.
    int& slot = table.instruction[d.opcode & 0xFFu];
    if (slot < 0) {
      slot = static_cast<int>(i);
      continue;
    }
    const InstructionDefinition& first = instructions[static_cast<std::size_t>(slot)];
    if (conflicts && (first.operandSize != d.operandSize || first.relative != d.relative)) {
      char line[160];
      std::snprintf(line, sizeof line, "opcode %02X: %s (size %d%s) and %s (size %d%s) differ; %s is taken",
                    d.opcode & 0xFFu, first.name.c_str(), first.operandSize, ModeWords(first), d.name.c_str(),
                    d.operandSize, ModeWords(d), first.name.c_str());
      conflicts->push_back(line);
    }
  }
  return table;
}

Decoding Decode(const InstructionTable& instructions, const AddressedBytes& bytes) {
  const OpcodeTable opcodes = BuildOpcodeTable(instructions, nullptr);
  Decoding decoding;
  decoding.itemStart.assign(kSpace, false);
  for (std::uint32_t a = 0; a < kSpace;) {
    if (!bytes.present[a]) {
      ++a;
      continue;
    }
    std::uint32_t end = a;
    while (end < kSpace && bytes.present[end]) ++end;
    decoding.runStarts.push_back(decoding.items.size());
    while (a < end) {
      const int index = opcodes.instruction[bytes.byte[a]];
      int length = 1;
      if (index >= 0) {
        length = 1 + instructions[static_cast<std::size_t>(index)].operandSize;
        // With size 2 at end - 2, a + 3 passes end, so the opcode becomes a one-byte item and the
        // sweep tries the next byte as an opcode of its own.
        if (a + static_cast<std::uint32_t>(length) > end) length = -1;  // cut by the run's end
      }
      if (index >= 0 && length > 0) {
        decoding.items.push_back({static_cast<std::uint16_t>(a), length, index});
      } else {
        decoding.items.push_back({static_cast<std::uint16_t>(a), 1, -1});
        length = 1;
      }
      decoding.itemStart[a] = true;
      a += static_cast<std::uint32_t>(length);
    }
  }
  return decoding;
}

long OperandTarget(const InstructionDefinition& d, const std::uint8_t* byte, std::uint16_t at) {
  // The cast wraps the index: the operand of an opcode at 0xFFFF is read from address 0.
  auto next = [&](int i) { return byte[static_cast<std::uint16_t>(at + i)]; };
  const std::uint16_t after = static_cast<std::uint16_t>(at + 1 + d.operandSize);
  if (d.operandSize == 2) {
    const std::uint16_t word = static_cast<std::uint16_t>(next(1) | (next(2) << 8));
    return d.relative ? static_cast<std::uint16_t>(after + word) : word;
  }
  if (d.operandSize == 1 && d.relative) {
    // The distance is signed: at 0x0100 a byte of 0xFE means -2, counted from 0x0102, which gives
    // 0x0100.
    const int distance = static_cast<std::int8_t>(next(1));
    return static_cast<std::uint16_t>(after + distance);
  }
  return -1;
}

}  // namespace asmcore
