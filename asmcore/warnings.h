// The warnings of the two assemblers, one table for both: each has a name,
// which ends its line on standard error ("... [-Wminus]") and which the
// options -Wname and -Wno-name take, and is either on by default or only
// under -W.
#pragma once

#include <cstdint>
#include <iterator>

namespace asmcore {

// On by default: the bytes differ from what the source plainly says. Under
// -W only: the bytes are documented and may be meant.
enum class WarningDefault { kOn, kUnderW };

// One row per warning: the code, its name (short, lower case), when it is
// on, and what it warns of (for the list of names). Adding a warning is one
// row and the call of WarnAt where it fires.
#define TARVEX_ASSEMBLER_WARNINGS(X)                                                                      \
  X(kMinus, "minus", kOn, "a leading minus, read as the keyword '-' (value 0)")                          \
  X(kNumberSuffix, "number-suffix", kOn, "characters after a number's digits (Brevik)")                  \
  X(kNumberCut, "number-cut", kOn, "a number above 65535, which is cut to 16 bits")                      \
  X(kOverlap, "overlap", kOn, "an address or control-store location written again")                     \
  X(kByteCut, "byte-cut", kOn, "a byte operand outside 0000-00FF and FF80-FFFF (Tolvo)")                 \
  X(kExtraOperand, "extra-operand", kOn, "an operand to an instruction that takes none (Tolvo)")         \
  X(kFieldCut, "field-cut", kUnderW, "a value its field's mask cuts (Brevik)")

enum class Warning {
#define TARVEX_WARNING_CODE(code, name, on, text) code,
  TARVEX_ASSEMBLER_WARNINGS(TARVEX_WARNING_CODE)
#undef TARVEX_WARNING_CODE
};

struct WarningRow {
  const char* name;
  WarningDefault on;
  const char* text;
};

inline constexpr WarningRow kWarnings[] = {
#define TARVEX_WARNING_ROW(code, name, on, text) {name, WarningDefault::on, text},
    TARVEX_ASSEMBLER_WARNINGS(TARVEX_WARNING_ROW)
#undef TARVEX_WARNING_ROW
};

inline constexpr int kWarningCount = static_cast<int>(std::size(kWarnings));
// The set of warnings that are on, one bit per row.
using WarningSet = std::uint32_t;
static_assert(kWarningCount <= 32, "one bit of a WarningSet per warning");

constexpr WarningSet BitOf(Warning w) { return WarningSet{1} << static_cast<int>(w); }
// What -W turns on: every warning.
inline constexpr WarningSet kAllWarnings = (WarningSet{1} << kWarningCount) - 1;
// What is on without any option.
constexpr WarningSet DefaultWarnings() {
  WarningSet set = 0;
  for (int i = 0; i < kWarningCount; ++i)
    if (kWarnings[i].on == WarningDefault::kOn) set |= WarningSet{1} << i;
  return set;
}

}  // namespace asmcore
