// Brevik, the microcode assembler: the microword fields, the statements
// set, equ, code, if and else, the object file "A.ZEP" and the listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asmcore/analysis.h"
#include "asmcore/core.h"
#include "formats/control_store.h"

namespace microasm {

using formats::kWordFieldCount;
using formats::kWordFields;

constexpr int kBothFlags = 888;   // flg value that emits a word under both flags
constexpr int kEmitCapacity = 10;

// How a word statement (code, if, else) takes a keyword as its operand.
enum class Operand {
  kNone,   // passed over: inst and adr, the statements, the operators
  kValue,  // "FIELD=VALUE"
  kNamed,  // the control field alone, which then takes its named value
};

// Brevik's keywords, one row each, in registration order: the keyword, its
// name, the reset value (`first` of its entry) and the named value
// (`second`) of a field, how a word statement takes it, and the statement it
// begins (none for a field or operator). The order is the language's: it
// decides, with the names' hashes, which slot each keyword and each later
// name takes; the word fields reg to wh stand in the bit order of the word
// (checked in microcode.cpp), and the statements walk the fields flg to wh
// and inst to wh as ranges.
#define TARVEX_BREVIK_KEYWORDS(X)                                  \
  X(kInst, "inst", 0, 0, Operand::kNone, nullptr)                  \
  X(kAdr, "adr", 0, 0, Operand::kNone, nullptr)                    \
  X(kFlg, "flg", kBothFlags, kBothFlags, Operand::kValue, nullptr) \
  X(kReg, "reg", 0, 0, Operand::kValue, nullptr)                   \
  X(kFun, "fun", 0, 0, Operand::kValue, nullptr)                   \
  X(kRm, "rm", 1, 0, Operand::kNamed, nullptr)                     \
  X(kWm, "wm", 1, 0, Operand::kNamed, nullptr)                     \
  X(kRr, "rr", 1, 0, Operand::kNamed, nullptr)                     \
  X(kWr, "wr", 1, 0, Operand::kNamed, nullptr)                     \
  X(kRa, "ra", 1, 0, Operand::kNamed, nullptr)                     \
  X(kWi, "wi", 1, 0, Operand::kNamed, nullptr)                     \
  X(kNadr, "nadr", 0, 0, Operand::kValue, nullptr)                 \
  X(kWl, "wl", 1, 0, Operand::kNamed, nullptr)                     \
  X(kWh, "wh", 1, 0, Operand::kNamed, nullptr)                     \
  X(kSet, "set", 0, 0, Operand::kNone, SetStatement)               \
  X(kCode, "code", 0, 0, Operand::kNone, CodeStatement)            \
  X(kIf, "if", 0, 0, Operand::kNone, IfStatement)                  \
  X(kElse, "else", 0, 0, Operand::kNone, CodeStatement)            \
  X(kEqu, "equ", 0, 0, Operand::kNone, asmcore::EquStatement)      \
  X(kPlus, "+", 0, 0, Operand::kNone, nullptr)                     \
  X(kMinus, "-", 0, 0, Operand::kNone, nullptr)                    \
  X(kAssign, "=", 0, 0, Operand::kNone, nullptr)

enum Keyword {
#define TARVEX_BREVIK_KEYWORD(keyword, name, reset, named, operand, statement) keyword,
  TARVEX_BREVIK_KEYWORDS(TARVEX_BREVIK_KEYWORD)
#undef TARVEX_BREVIK_KEYWORD
  kKeywordCount
};

// The words the current line emitted, for the listing.
struct EmitBuffer {
  int count = 0;
  uint16_t address[kEmitCapacity] = {};
  uint32_t word[kEmitCapacity] = {};
};

// While overlap is on: where the source first wrote a control-store location.
struct LocationWrite {
  long line = 0;  // 0: not written yet
  int column = 0;
};

// Brevik's own state beside the core's.
struct MicroState {
  int slots[kKeywordCount] = {};
  EmitBuffer emitted;
  // While overlap is on, from the first word of pass 2: one entry per location.
  std::vector<LocationWrite> written;
};

extern MicroState micro;

// The keywords of the word fields stand in the bit order of kWordFields.
constexpr int kFirstWordField = kReg;
static_assert(kWh - kReg + 1 == kWordFieldCount);

// The steps the core's driver calls, the statements and the listing lines.
extern const asmcore::AssemblerSteps kBrevikSteps;
// Brevik's run: the core's driver with kBrevikSteps.
[[noreturn]] int RunBrevik(int argc, char** argv);

// The analysis of a Brevik source (asmcore::Analyse): the run's statements,
// its error and warnings, labels and equ names, and the address and word of
// each word composed; no record is written.
asmcore::AnalysisResult AnalyseBrevik(const std::string& mainName, const std::vector<asmcore::SourceBuffer>& buffers,
                                      const asmcore::AnalysisOptions& options);

}  // namespace microasm
