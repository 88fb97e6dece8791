// The statement language: labels, the directives and the dispatch to the
// user-defined instructions.
#include <cstring>
#include <iterator>

#include "common/reset_state.h"
#include "formats/file_names.h"
#include "progasm/program.h"

namespace progasm {

using namespace asmcore;

ProgramState prog;

const AssemblerSteps kTolvoSteps = {
    "Tolvo",
    Dialect::kTolvo,
    "990419",
    formats::kHexFileName,
    ResetProgramState,
    RegisterProgramKeywords,
    BeginProgramPass,
    BeforeProgramLine,
    AssembleProgramLine,
    ListProgramLine,
    EndProgramOutput,
    WriteProgramListingTables,
};

namespace {

// What ends a db string: the closing quote and the statement ends (NUL
// too, where strcspn stops anyway).
struct StringStops {
  char text[std::size(kStatementEnds) + 1] = {'"'};
  constexpr StringStops() {
    for (std::size_t i = 0; i < std::size(kStatementEnds); ++i) text[i + 1] = kStatementEnds[i];
  }
};
constexpr StringStops kStringStops;

void DbStatement(int) {
  SourceReader& r = core.reader;
  for (;;) {
    SkipBlanks();
    if (AtStatementEnd()) return;
    if (CurrentChar() != '"') {
      EmitByte(static_cast<uint8_t>(EvaluateExpression() & 0xFFu));
      continue;
    }
    // The string's bytes up to the closing quote or the statement's end,
    // which also ends the statement.
    const char* text = r.lineText;
    const int first = ++r.column;
    const int end = first + static_cast<int>(std::strcspn(text + first, kStringStops.text));
    EmitBytes(reinterpret_cast<const uint8_t*>(text + first), end - first);
    r.column = end;
    if (text[end] != '"') return;
    ++r.column;
  }
}

// The keyword's token and each expression end after the blanks behind them.
void DwStatement(int) {
  while (!AtStatementEnd()) EmitWord(EvaluateExpression());
}

void OrgStatement(int) {
  FlushRecord();
  prog.locationCounter = EvaluateExpression();
}

void OfsStatement(int) {
  FlushRecord();
  prog.loadOffset = EvaluateExpression();
}

void DsStatement(int) {
  FlushRecord();
  prog.locationCounter = static_cast<uint16_t>(prog.locationCounter + EvaluateExpression());
}

// Tolvo's keywords, one row each, in registration order. The order is the
// language's: it decides, with the names' hashes, which slot each keyword
// and each later name takes, and a definitions source is read with the same
// keywords in the same order (checked below). A keyword's value stays 0,
// which an expression naming it reads.
constexpr Directive kDirectives[] = {
    {"org", OrgStatement}, {"ofs", OfsStatement}, {"equ", EquStatement},
    {"db", DbStatement},   {"dw", DwStatement},   {"ds", DsStatement},
    {"dm", DmStatement},   {"include", IncludeStatement}, {"+", nullptr},  // "+" and "-" are operators
    {"-", nullptr},
};
static_assert(SameKeywords(kDirectives, kDefinitionDirectives), "a definitions source has Tolvo's keywords");

}  // namespace

void ResetProgramState() { common::ResetState(prog); }

int RunTolvo(int argc, char** argv) { RunAssembler(kTolvoSteps, argc, argv); }

void RegisterProgramKeywords() { RegisterDirectives(kDirectives); }

void BeginProgramPass(bool listing) {
  prog.writeRecords = core.pass == 2;
  prog.keepLineBytes = listing;
  prog.locationCounter = 0;
  prog.loadOffset = 0;
  prog.record.start = 0;
  prog.record.count = 0;
}

void BeforeProgramLine() {
  prog.lineStart = prog.locationCounter;
  prog.lineBytes.count = 0;
}

void AssembleProgramLine() {
  const int labelSlot = LineHasLabel() ? ReadLineLabel(prog.locationCounter) : kNotFound;
  NextToken();
  if (core.tokenLength == 0) return;  // nothing but blanks before the statement's end
  const int slot = FindToken();
  if (slot == kNotFound) ReportError(ErrorCode::kSyntaxError);
  switch (Slot(slot).kind) {
    case SymbolKind::kKeyword: RunDirective(kDirectives, slot, labelSlot); break;
    case SymbolKind::kInstruction: AssembleInstruction(slot); break;
    default: ReportError(ErrorCode::kSyntaxError);
  }
}

void EndProgramOutput() {
  FlushRecord();
  WriteEndRecord();
}

void WriteProgramListingTables() {
  WriteInstructionTable();
  WriteLabelTable();
}

}  // namespace progasm
