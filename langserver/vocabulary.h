// What the languages name without a source defining it: Brevik's fields,
// controls and statement words with their places in the control store, the
// 32 functions of the function unit that fun= selects, and Tolvo's
// directives. The completion, hover and highlighting of the editor's
// requests read these tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/control_store.h"
#include "funcrom/byte_function.h"

namespace langserver {

// A field of a Brevik microcode address or word, as the store lays it out.
struct FieldPlace {
  std::string_view name;
  bool address = false;    // a field of the address (inst, adr, flg); else of the word
  int shift = 0;           // its lowest bit
  std::uint32_t mask = 0;  // of the value before the shift
  bool control = false;    // a single-bit control, active low: named, it is 0
};

// The 14 fields in the order of their bits: the address fields, then the
// word's (formats::kWordFields).
const FieldPlace* FindField(std::string_view name);
constexpr int kFieldCount = 3 + formats::kWordFieldCount;
const FieldPlace* Fields();

// Brevik's statement words: set, code, if, else, equ.
inline constexpr std::string_view kBrevikStatements[] = {"set", "code", "if", "else", "equ"};

// Tolvo's directives: the keywords that begin a statement.
inline constexpr std::string_view kTolvoDirectives[] = {"org", "ofs", "equ", "db", "dw", "ds", "dm", "include"};

// One function of the function unit: its name and what it makes of x.
using FunctionRow = funcrom::ByteFunctionText;
inline constexpr int kFunctionCount = static_cast<int>(funcrom::kFunctionCount);
// By number, 0 to 31.
const FunctionRow& FunctionOf(unsigned number);

}  // namespace langserver
