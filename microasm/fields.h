// The layout of the control store: where each field of a microcode address
// and a microcode word sits. Brevik composes with it; romcheck takes words
// apart with it.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace microasm {

// Where each field sits. The word fields in bit order; romcheck and the
// listing tools read the same table to take a word apart again.
struct WordField {
  const char* name;
  int shift;
  uint32_t mask;     // mask of the field's value before the shift
  bool control;      // a single-bit control, active low (rests at 1)
};

constexpr WordField kWordFields[] = {
    {"reg", 0, 0x1F, false}, {"fun", 5, 0x1F, false}, {"rm", 10, 1, true},
    {"wm", 11, 1, true},     {"rr", 12, 1, true},     {"wr", 13, 1, true},
    {"ra", 14, 1, true},     {"wi", 15, 1, true},     {"nadr", 16, 0x3F, false},
    {"wl", 22, 1, true},     {"wh", 23, 1, true},
};
constexpr int kWordFieldCount = static_cast<int>(std::size(kWordFields));
constexpr uint32_t kWordMask = 0xFFFFFF;

// Address fields: opcode bits 0-7, step bits 8-13, flag bit 14.
constexpr unsigned kInstMask = 0xFF, kAdrShift = 8, kAdrMask = 0x3F, kFlgShift = 14;
constexpr int kStepsPerOpcode = 64;
constexpr int kControlStoreWords = 32768;

// The word field of that name; a name not in the table does not compile.
consteval const WordField& WordFieldNamed(std::string_view name) {
  for (const auto& f : kWordFields)
    if (name == f.name) return f;
  throw "no word field of that name";
}

// Value of one word field in a composed word.
constexpr unsigned FieldOf(uint32_t word, const WordField& f) { return (word >> f.shift) & f.mask; }

}  // namespace microasm
