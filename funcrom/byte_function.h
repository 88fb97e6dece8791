// The 32 functions of the function unit, from a byte to a byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace funcrom {

// Function numbers: the value of the microcode word's fun field.
enum class ByteFunction : unsigned {
  kIdentity, kComplement, kNegate, kIncrement, kDecrement, kShiftLeft, kShiftLeftOne, kShiftRight,
  kShiftRightArith, kRotateLeft, kRotateRight, kSwapNibbles, kLowNibble, kHighNibble, kSetHighNibble,
  kSetLowNibble, kNibbleSum, kNibbleProduct, kHighestBit, kBitDecode, kBitReverse, kIsZero, kIsAllOnes,
  kConst00, kConst0F, kConstF0, kConstFF, kConst01, kConstFE, kConst80, kConst7F, kUnassigned,
};

// Functions with a routine of their own (numbers 0 to 30).
inline constexpr unsigned kDefinedFunctions = static_cast<unsigned>(ByteFunction::kUnassigned);
static_assert(kDefinedFunctions == 31);
// Pages of the function ROM, one per function number.
inline constexpr unsigned kFunctionCount = 32;
// Result of every number from kDefinedFunctions upward.
inline constexpr std::uint8_t kUnassignedResult = 0xFF;

// The result of function number on input x, reduced to 8 bits. Any number is
// accepted; those above 30 give 0xFF. No side effects.
std::uint8_t ApplyByteFunction(unsigned number, std::uint8_t x);

// A function's name and its rule in words.
struct ByteFunctionText {
  std::string_view name;
  std::string_view rule;
};
// The name and rule of function number (below kFunctionCount; every number
// from kDefinedFunctions on is the unassigned one).
const ByteFunctionText& TextOfByteFunction(unsigned number);

}  // namespace funcrom
