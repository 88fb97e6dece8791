// The tables of the languages' own names.
#include "langserver/vocabulary.h"

#include <array>
#include <iterator>

namespace langserver {

namespace {

// Lays out the address fields and then the word's fields in one compile-time table, which Fields
// exposes whole and FindField searches by name; function texts come from funcrom.
constexpr std::array<FieldPlace, kFieldCount> MakeFields() {
  std::array<FieldPlace, kFieldCount> fields{};
  fields[0] = {"inst", true, 0, formats::kInstMask, false};
  fields[1] = {"adr", true, static_cast<int>(formats::kAdrShift), formats::kAdrMask, false};
  fields[2] = {"flg", true, static_cast<int>(formats::kFlgShift), 1, false};
  for (int i = 0; i < formats::kWordFieldCount; ++i) {
    const formats::WordField& f = formats::kWordFields[i];
    // The three address fields hold slots 0 to 2, so word field 0 lands in slot 3.
    fields[3 + i] = {f.name, false, f.shift, f.mask, f.control};
  }
  return fields;
}
constexpr std::array<FieldPlace, kFieldCount> kFields = MakeFields();

static_assert(kFunctionCount == formats::WordFieldNamed("fun").mask + 1, "fun names one function of the 32");

}  // namespace

const FieldPlace* Fields() { return kFields.data(); }

// Matches the exact name, case included; null when no field has it.
const FieldPlace* FindField(std::string_view name) {
  for (const FieldPlace& f : kFields)
    if (f.name == name) return &f;
  return nullptr;
}

// The remainder keeps the index within the table: 33 answers function 1.
const FunctionRow& FunctionOf(unsigned number) { return funcrom::TextOfByteFunction(number % kFunctionCount); }

}  // namespace langserver
