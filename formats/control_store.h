// The layout of the control store: where each field of a microcode address
// and a microcode word sits, and how many words the store holds. Brevik
// composes with it; Splitro and romcheck take addresses and words apart
// with it.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace formats {

// Where each field sits. The word fields in bit order; romcheck and the
// listing tools read the same table to take a word apart again.
struct WordField {
  const char* name;
  int shift;
  uint32_t mask;     // mask of the field's value before the shift
  bool control;      // a single-bit control, active low (rests at 1)
};

// inline: one table for the whole program, so a field is one object (kNadr
// below refers to it, and readers compare fields by address).
inline constexpr WordField kWordFields[] = {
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
// Words of the control store: the addresses 0000-7FFF.
constexpr int kControlStoreWords = 32768;
static_assert(kControlStoreWords == (1 << (kFlgShift + 1)), "the flag is the top address bit");

// The word field of that name; a name not in the table does not compile.
consteval const WordField& WordFieldNamed(std::string_view name) {
  for (const auto& f : kWordFields)
    if (name == f.name) return f;
  throw "no word field of that name";
}

// The field that names the next step of the same opcode, which the readers
// of a store follow.
inline constexpr const WordField& kNadr = WordFieldNamed("nadr");
static_assert(kNadr.mask + 1 == kStepsPerOpcode, "nadr names a step of its opcode");

// The bits of one word field where it sits in a word: its mask in place.
constexpr uint32_t FieldBits(const WordField& f) { return f.mask << f.shift; }

// Value of one word field in a composed word.
constexpr unsigned FieldOf(uint32_t word, const WordField& f) { return (word & FieldBits(f)) >> f.shift; }

// A value in the place of one word field; a value wider than the field is cut.
constexpr uint32_t PlaceField(uint32_t value, const WordField& f) { return (value << f.shift) & FieldBits(f); }

// The address of an opcode's step under a flag; values wider than their
// field are cut, so bit 15 is never set.
constexpr uint16_t ComposeAddress(int inst, int step, int flag) {
  unsigned a = (static_cast<unsigned>(inst) & kInstMask) |
               ((static_cast<unsigned>(step) & kAdrMask) << kAdrShift) |
               ((static_cast<unsigned>(flag) & 1u) << kFlgShift);
  return static_cast<uint16_t>(a);
}

// The parts of an address.
constexpr int OpcodeOf(int address) { return address & static_cast<int>(kInstMask); }
constexpr int StepOf(int address) { return (address >> kAdrShift) & static_cast<int>(kAdrMask); }
constexpr int FlagOf(int address) { return (address >> kFlgShift) & 1; }

// The word of the word fields' values, given in the order of kWordFields;
// values wider than their field are cut, so bits 24 to 31 are never set.
constexpr uint32_t ComposeWord(const int (&values)[kWordFieldCount]) {
  uint32_t word = 0;
  for (int i = 0; i < kWordFieldCount; ++i)
    word |= PlaceField(static_cast<uint32_t>(values[i]), kWordFields[i]);
  return word;
}

}  // namespace formats
