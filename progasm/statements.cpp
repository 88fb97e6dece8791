// The statement language: labels, the directives and the dispatch to the
// user-defined instructions.
#include <cstring>
#include <iterator>

#include "asmcore/tolvo_keywords.h"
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
      const int column = r.column;  // where the value begins, for a warning
      const uint16_t v = EvaluateExpression();
      WarnIfByteCut(column, v, nullptr);
      EmitByte(static_cast<uint8_t>(v & 0xFFu));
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
  prog.lineStart = prog.locationCounter;
}

void OfsStatement(int) {
  FlushRecord();
  prog.loadOffset = EvaluateExpression();
}

void DsStatement(int) {
  FlushRecord();
  prog.locationCounter = static_cast<uint16_t>(prog.locationCounter + EvaluateExpression());
  prog.lineStart = prog.locationCounter;
}

// The statement each of Tolvo's keywords begins (none for the operators).
constexpr decltype(Directive::assemble) ProgramStatement(TolvoKeyword keyword) {
  switch (keyword) {
    case TolvoKeyword::kOrg: return OrgStatement;
    case TolvoKeyword::kOfs: return OfsStatement;
    case TolvoKeyword::kEqu: return EquStatement;
    case TolvoKeyword::kDb: return DbStatement;
    case TolvoKeyword::kDw: return DwStatement;
    case TolvoKeyword::kDs: return DsStatement;
    case TolvoKeyword::kDm: return DmStatement;
    case TolvoKeyword::kInclude: return IncludeStatement;
    case TolvoKeyword::kPlus:
    case TolvoKeyword::kMinus: return nullptr;
  }
  return nullptr;
}

// Tolvo's keywords, one row each, in the order of their table, which a
// definitions source is read with too.
constexpr Directive kDirectives[] = {
#define TARVEX_TOLVO_KEYWORD(keyword, name) {name, ProgramStatement(TolvoKeyword::keyword)},
    TARVEX_TOLVO_KEYWORDS(TARVEX_TOLVO_KEYWORD)
#undef TARVEX_TOLVO_KEYWORD
};

// What a statement word may be: an instruction, a directive or a label
// (which begins none, but is what an indented label's word is).
bool IsStatementWord(int slot) {
  const SymbolEntry& e = Slot(slot);
  return e.kind != SymbolKind::kKeyword || IsStatementKeyword(e);
}

// Error 7 for a statement word that begins no statement.
[[noreturn]] void NotAStatement() {
  ReportNotAWord(ErrorCode::kSyntaxError, "an instruction, a directive or a label", IsStatementWord, true);
}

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
  prog.currentFileChanges = ~0ul;
  prog.logFileChanges = ~0ul;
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
  if (slot == kNotFound) NotAStatement();
  const int column = core.reader.tokenColumn;  // of the statement, for a warning
  switch (Slot(slot).kind) {
    case SymbolKind::kKeyword: RunDirective(kDirectives, slot, labelSlot); break;
    case SymbolKind::kInstruction: AssembleInstruction(slot); break;
    default: NotAStatement();
  }
  // A line emits its bytes from lineStart on, and emitted some exactly when
  // the location counter moved from there (org and ds move both).
  if (WarningOn(Warning::kOverlap) && prog.locationCounter != prog.lineStart) NoteLineWrites(column);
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
