// The 32 functions of the function unit, from a byte to a byte.
#pragma once

#include <cstdint>

namespace funcrom {

// Function numbers: the value of the microcode word's fun field.
enum class ByteFunction : unsigned {
  Identity, Complement, Negate, Increment, Decrement, ShiftLeft, ShiftLeftOne, ShiftRight,
  ShiftRightArith, RotateLeft, RotateRight, SwapNibbles, LowNibble, HighNibble, SetHighNibble,
  SetLowNibble, NibbleSum, NibbleProduct, HighestBit, BitDecode, BitReverse, IsZero, IsAllOnes,
  Const00, Const0F, ConstF0, ConstFF, Const01, ConstFE, Const80, Const7F, Unassigned,
};

// Functions with a routine of their own (numbers 0 to 30).
inline constexpr unsigned kDefinedFunctions = 31;
// Pages of the function ROM, one per function number.
inline constexpr unsigned kFunctionCount = 32;
// Result of every number from kDefinedFunctions upward.
inline constexpr std::uint8_t kUnassignedResult = 0xFF;

// The result of function number on input x, reduced to 8 bits. Any number is
// accepted; those above 30 give 0xFF. No side effects.
std::uint8_t ApplyByteFunction(unsigned number, std::uint8_t x);

}  // namespace funcrom
