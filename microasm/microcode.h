// Brevik, the microcode assembler: the microword fields, the statements
// set, equ, code, if and else, the object file "A.ZEP" and the listing.
#pragma once

#include <cstdint>
#include <iterator>

#include "asmcore/core.h"

namespace microasm {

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

// Brevik's own state beside the core's.
struct MicroState {
  int slots[kKeywordCount] = {};
  EmitBuffer emitted;
};

extern MicroState micro;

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

// Value of one word field in a composed word.
constexpr unsigned FieldOf(uint32_t word, const WordField& f) { return (word >> f.shift) & f.mask; }

// The current field values, as plain numbers to compose from.
struct FieldValues {
  int inst = 0, adr = 0, flg = 0, reg = 0, fun = 0, nadr = 0;
  int rm = 1, wm = 1, rr = 1, wr = 1, ra = 1, wi = 1, wl = 1, wh = 1;
};

// Composition with the field masks; values wider than a field are cut.
uint16_t ComposeMicroAddress(int inst, int adr, int flg);
uint32_t ComposeMicroWord(const FieldValues& f);

// The steps the core's driver calls.
void RegisterMicroKeywords();
void BeginMicroPass();
void BeforeMicroLine();
void AssembleMicroLine();
void ListMicroLine();
void WriteMicroListingTables();

extern const asmcore::ProgramSteps kBrevikSteps;

}  // namespace microasm
