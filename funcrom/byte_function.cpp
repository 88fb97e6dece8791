/*
 * Turns a function number and a byte into a byte through a table of small routines indexed by the
 * number. ApplyByteFunction checks the number, calls the routine and masks its result, so routines
 * may leave bits above bit 7. A parallel table holds the names and rules, with one more entry for
 * the unassigned number. The enum, kRoutine and kText must keep the same order: the static_asserts
 * notice a wrong length but not two swapped entries.
 */
#include "funcrom/byte_function.h"

#include <iterator>

namespace funcrom {
namespace {

// Each routine computes on x (0 to 255) in a wider unsigned integer; the
// caller reduces the result to 8 bits.
using Routine = unsigned (*)(unsigned x);

unsigned Identity(unsigned x) { return x; }
unsigned Complement(unsigned x) { return x ^ 0xFFu; }
// For x = 0 this is 256, which the caller's mask turns into 0.
unsigned Negate(unsigned x) { return 256u - x; }
unsigned Increment(unsigned x) { return x + 1u; }
// Adding 255 equals subtracting 1 modulo 256 and never goes below zero: 0 gives 255, and 5 gives
// 260, reduced to 4.
unsigned Decrement(unsigned x) { return x + 255u; }
unsigned ShiftLeft(unsigned x) { return x << 1; }
unsigned ShiftLeftOne(unsigned x) { return (x << 1) | 1u; }
unsigned ShiftRight(unsigned x) { return x >> 1; }
// Bit 7 is put back after the shift: 0x81 gives 0x40 | 0x80 = 0xC0.
unsigned ShiftRightArith(unsigned x) { return (x >> 1) | (x & 0x80u); }
// The old bit 7 appears in bit 0 and also stays in bit 8, which the mask removes: 0x81 gives
// 0x103, then 0x03.
unsigned RotateLeft(unsigned x) { return (x << 1) | (x >> 7); }
unsigned RotateRight(unsigned x) { return (x >> 1) | ((x & 0x01u) << 7); }
// 0x3A gives 0xA0 | 0x03 = 0xA3.
unsigned SwapNibbles(unsigned x) { return ((x & 0x0Fu) << 4) | (x >> 4); }
unsigned LowNibble(unsigned x) { return x & 0x0Fu; }
unsigned HighNibble(unsigned x) { return x & 0xF0u; }
unsigned SetHighNibble(unsigned x) { return x | 0xF0u; }
unsigned SetLowNibble(unsigned x) { return x | 0x0Fu; }
unsigned NibbleSum(unsigned x) { return (x >> 4) + (x & 0x0Fu); }
unsigned NibbleProduct(unsigned x) { return (x >> 4) * (x & 0x0Fu); }

// Searches downward, so the first hit is the highest: 0x06 gives 2. Bit 0 needs no test because
// 0x01 and 0x00 both give 0; stopping at 1 also keeps the unsigned counter from wrapping.
unsigned HighestBit(unsigned x) {
  for (unsigned bit = 7; bit >= 1; --bit) {
    if (x & (1u << bit)) return bit;
  }
  return 0;
}

// The upper five bits of x are ignored, so the shift is at most 7: 0x0B shifts by 3 and gives 8.
unsigned BitDecode(unsigned x) { return 1u << (x & 0x07u); }

unsigned BitReverse(unsigned x) {
  unsigned result = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    // 0x80 >> bit is the mirror position: 0x06 has bits 1 and 2 set and gives 0x40 | 0x20 = 0x60.
    if (x & (1u << bit)) result |= 0x80u >> bit;
  }
  return result;
}

// True is 0xFF, not 1, so the result can serve as a byte mask.
unsigned IsZero(unsigned x) { return x == 0x00u ? 0xFFu : 0x00u; }
unsigned IsAllOnes(unsigned x) { return x == 0xFFu ? 0xFFu : 0x00u; }
// The constant routines take an argument they ignore, to fit the Routine type of the table.
unsigned Const00(unsigned) { return 0x00; }
unsigned Const0F(unsigned) { return 0x0F; }
unsigned ConstF0(unsigned) { return 0xF0; }
unsigned ConstFF(unsigned) { return 0xFF; }
unsigned Const01(unsigned) { return 0x01; }
unsigned ConstFE(unsigned) { return 0xFE; }
unsigned Const80(unsigned) { return 0x80; }
unsigned Const7F(unsigned) { return 0x7F; }

// In the order of the function numbers.
constexpr Routine kRoutine[] = {
    Identity,   Complement,   Negate,        Increment,       Decrement,   ShiftLeft,
    ShiftLeftOne, ShiftRight, ShiftRightArith, RotateLeft,    RotateRight, SwapNibbles,
    LowNibble,  HighNibble,   SetHighNibble, SetLowNibble,    NibbleSum,   NibbleProduct,
    HighestBit, BitDecode,    BitReverse,    IsZero,          IsAllOnes,   Const00,
    Const0F,    ConstF0,      ConstFF,       Const01,         ConstFE,     Const80,
    Const7F,
};
static_assert(sizeof kRoutine / sizeof kRoutine[0] == kDefinedFunctions);
static_assert(static_cast<unsigned>(ByteFunction::kUnassigned) == kDefinedFunctions);

// Each number's name and rule, as the editor shows them, in the order of
// the numbers (the last, the unassigned ones').
constexpr ByteFunctionText kText[] = {
    {"Identity", "x"},
    {"Complement", "x XOR FF, every bit inverted"},
    {"Negate", "(256 - x) mod 256, the two's complement"},
    {"Increment", "(x + 1) mod 256"},
    {"Decrement", "(x - 1) mod 256"},
    {"ShiftLeft", "(2x) mod 256: 0 enters bit 0, bit 7 is lost"},
    {"ShiftLeftOne", "(2x + 1) mod 256: 1 enters bit 0, bit 7 is lost"},
    {"ShiftRight", "x div 2: 0 enters bit 7, bit 0 is lost"},
    {"ShiftRightArith", "(x div 2) OR (x AND 80): bit 7 keeps its value"},
    {"RotateLeft", "bits up one place, bit 7 to bit 0"},
    {"RotateRight", "bits down one place, bit 0 to bit 7"},
    {"SwapNibbles", "the two nibbles exchanged"},
    {"LowNibble", "x AND 0F"},
    {"HighNibble", "x AND F0, the high nibble in place"},
    {"SetHighNibble", "x OR F0"},
    {"SetLowNibble", "x OR 0F"},
    {"NibbleSum", "high nibble + low nibble, 0 to 30"},
    {"NibbleProduct", "high nibble * low nibble, 0 to 225"},
    {"HighestBit", "the number of the highest set bit of bits 7 to 1; 0 when they are clear"},
    {"BitDecode", "1 shifted left by (x AND 7)"},
    {"BitReverse", "bit k becomes bit 7 - k"},
    {"IsZero", "FF if x is 00, else 00"},
    {"IsAllOnes", "FF if x is FF, else 00"},
    {"Const00", "00 for every x"},
    {"Const0F", "0F for every x"},
    {"ConstF0", "F0 for every x"},
    {"ConstFF", "FF for every x"},
    {"Const01", "01 for every x"},
    {"ConstFE", "FE for every x"},
    {"Const80", "80 for every x"},
    {"Const7F", "7F for every x"},
    {"Unassigned", "FF for every x: no function"},
};
static_assert(std::size(kText) == kDefinedFunctions + 1);

}  // namespace

const ByteFunctionText& TextOfByteFunction(unsigned number) {
  // Numbers from 31 upward all land on the last entry. The reference points into static data and
  // stays valid for the whole program.
  return kText[number < kDefinedFunctions ? number : kDefinedFunctions];
}

std::uint8_t ApplyByteFunction(unsigned number, std::uint8_t x) {
  // Must come before the lookup: kRoutine ends at index 30, so 31 would already read past it.
  if (number >= kDefinedFunctions) return kUnassignedResult;
  return static_cast<std::uint8_t>(kRoutine[number](x) & 0xFFu);
}

}  // namespace funcrom
