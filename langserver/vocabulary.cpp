// The tables of the languages' own names.
#include "langserver/vocabulary.h"

#include <array>
#include <iterator>

namespace langserver {

namespace {

constexpr std::array<FieldPlace, kFieldCount> MakeFields() {
  std::array<FieldPlace, kFieldCount> fields{};
  fields[0] = {"inst", true, 0, formats::kInstMask, false};
  fields[1] = {"adr", true, static_cast<int>(formats::kAdrShift), formats::kAdrMask, false};
  fields[2] = {"flg", true, static_cast<int>(formats::kFlgShift), 1, false};
  for (int i = 0; i < formats::kWordFieldCount; ++i) {
    const formats::WordField& f = formats::kWordFields[i];
    fields[3 + i] = {f.name, false, f.shift, f.mask, f.control};
  }
  return fields;
}
constexpr std::array<FieldPlace, kFieldCount> kFields = MakeFields();

constexpr FunctionRow kFunctions[] = {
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
static_assert(std::size(kFunctions) == kFunctionCount);
static_assert(kFunctionCount == formats::WordFieldNamed("fun").mask + 1, "fun names one function of the 32");

}  // namespace

const FieldPlace* Fields() { return kFields.data(); }

const FieldPlace* FindField(std::string_view name) {
  for (const FieldPlace& f : kFields)
    if (f.name == name) return &f;
  return nullptr;
}

const FunctionRow& FunctionOf(unsigned number) { return kFunctions[number % kFunctionCount]; }

}  // namespace langserver
