// Brevik, the microcode assembler: the microword fields, the statements
// set, equ, code, if and else, the object file "A.ZEP" and the listing.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "asmcore/core.h"
#include "formats/control_store.h"

namespace microasm {

using formats::kWordFieldCount;
using formats::kWordFields;

// Registration order of the keywords; the order is part of the language.
enum Keyword {
  kInst, kAdr, kFlg, kReg, kFun, kRm, kWm, kRr, kWr, kRa, kWi, kNadr, kWl, kWh,
  kSet, kCode, kIf, kElse, kEqu, kPlus, kMinus, kAssign,
  kKeywordCount
};

constexpr int kBothFlags = 888;   // flg value that emits a word under both flags
constexpr int kEmitCapacity = 10;

struct KeywordSpec {
  const char* name;
  int16_t first;   // reset value
  int16_t second;  // named value
};

constexpr KeywordSpec kKeywords[] = {
    {"inst", 0, 0}, {"adr", 0, 0}, {"flg", kBothFlags, kBothFlags}, {"reg", 0, 0},
    {"fun", 0, 0},  {"rm", 1, 0},  {"wm", 1, 0},   {"rr", 1, 0},   {"wr", 1, 0},
    {"ra", 1, 0},   {"wi", 1, 0},  {"nadr", 0, 0}, {"wl", 1, 0},   {"wh", 1, 0},
    {"set", 0, 0},  {"code", 0, 0}, {"if", 0, 0},  {"else", 0, 0}, {"equ", 0, 0},
    {"+", 0, 0},    {"-", 0, 0},   {"=", 0, 0},
};
static_assert(std::size(kKeywords) == kKeywordCount, "22 keywords in their order");

// The words the current line emitted, for the listing.
struct EmitBuffer {
  int count = 0;
  uint16_t address[kEmitCapacity] = {};
  uint32_t word[kEmitCapacity] = {};
};

// With -W: where the source first wrote a control-store location.
struct LocationWrite {
  long line = 0;  // 0: not written yet
  int column = 0;
};

// Brevik's own state beside the core's.
struct MicroState {
  int slots[kKeywordCount] = {};
  EmitBuffer emitted;
  // With -W, from the first word of pass 2: one entry per location.
  std::vector<LocationWrite> written;
};

extern MicroState micro;

// The keywords of the word fields stand in the bit order of kWordFields.
constexpr int kFirstWordField = kReg;
static_assert(kWh - kReg + 1 == kWordFieldCount);
constexpr bool WordFieldsInOrder() {
  for (int i = 0; i < kWordFieldCount; ++i)
    if (std::string_view(kKeywords[kFirstWordField + i].name) != kWordFields[i].name) return false;
  return true;
}
static_assert(WordFieldsInOrder(), "word field keywords follow the bit order");

// The steps the core's driver calls, the statements and the listing lines.
extern const asmcore::AssemblerSteps kBrevikSteps;
// Brevik's run: the core's driver with kBrevikSteps.
[[noreturn]] int RunBrevik(int argc, char** argv);

}  // namespace microasm
