/*
 * Computes the function unit's byte functions through a table of small routines indexed by
 * function number. ApplyByteFunction checks the number, calls the routine and cuts its result to 8
 * bits. The routines may therefore leave bits above the eighth, as the shifts, rotations and
 * Negate do. Nothing here keeps state, so calls can come in any order.
 */
#include "funcrom/byte_function.h"

namespace funcrom {
namespace {

// Each routine computes on x (0 to 255) in a wider unsigned integer; the
// caller reduces the result to 8 bits.
using Routine = unsigned (*)(unsigned x);

unsigned Identity(unsigned x) { return x; }
unsigned Complement(unsigned x) { return x ^ 0xFFu; }
// For x = 0 this is 256, which the caller cuts to 0.
unsigned Negate(unsigned x) { return 256u - x; }
unsigned Increment(unsigned x) { return x + 1u; }
// Adding 255 equals subtracting 1 modulo 256: 5 gives 260, cut to 4, and 0 gives 255.
unsigned Decrement(unsigned x) { return x + 255u; }
unsigned ShiftLeft(unsigned x) { return x << 1; }
unsigned ShiftLeftOne(unsigned x) { return (x << 1) | 1u; }
unsigned ShiftRight(unsigned x) { return x >> 1; }
// Keeps the sign bit in place: 0x80 becomes 0xC0.
unsigned ShiftRightArith(unsigned x) { return (x >> 1) | (x & 0x80u); }
// The bit shifted out at the top also stays in bit 8 until the caller drops it: 0x81 gives 0x103,
// then 0x03.
unsigned RotateLeft(unsigned x) { return (x << 1) | (x >> 7); }
unsigned RotateRight(unsigned x) { return (x >> 1) | ((x & 0x01u) << 7); }
unsigned SwapNibbles(unsigned x) { return ((x & 0x0Fu) << 4) | (x >> 4); }
unsigned LowNibble(unsigned x) { return x & 0x0Fu; }
unsigned HighNibble(unsigned x) { return x & 0xF0u; }
unsigned SetHighNibble(unsigned x) { return x | 0xF0u; }
unsigned SetLowNibble(unsigned x) { return x | 0x0Fu; }
unsigned NibbleSum(unsigned x) { return (x >> 4) + (x & 0x0Fu); }
// At most 15 * 15 = 225, so the product fits a byte.
unsigned NibbleProduct(unsigned x) { return (x >> 4) * (x & 0x0Fu); }

// Inputs 0 and 1 both give 0. The loop stops at bit 1, because an unsigned counter could never
// fall below 0.
unsigned HighestBit(unsigned x) {
  for (unsigned bit = 7; bit >= 1; --bit) {
    if (x & (1u << bit)) return bit;
  }
  return 0;
}

unsigned BitDecode(unsigned x) { return 1u << (x & 0x07u); }

unsigned BitReverse(unsigned x) {
  unsigned result = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (x & (1u << bit)) result |= 0x80u >> bit;
  }
  return result;
}

unsigned IsZero(unsigned x) { return x == 0x00u ? 0xFFu : 0x00u; }
unsigned IsAllOnes(unsigned x) { return x == 0xFFu ? 0xFFu : 0x00u; }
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
// Catches a missing or extra routine, but not two in the wrong order; that must match ByteFunction
// by hand.
static_assert(sizeof kRoutine / sizeof kRoutine[0] == kDefinedFunctions);
static_assert(static_cast<unsigned>(ByteFunction::kUnassigned) == kDefinedFunctions);

}  // namespace

std::uint8_t ApplyByteFunction(unsigned number, std::uint8_t x) {
  // Must come before the lookup, since number 31 is already past the end of the table.
  if (number >= kDefinedFunctions) return kUnassignedResult;
  return static_cast<std::uint8_t>(kRoutine[number](x) & 0xFFu);
}

}  // namespace funcrom
