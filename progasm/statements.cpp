// The statement language: labels, the directives and the dispatch to the
// user-defined instructions.
#include <cstring>
#include <iterator>

#include "common/reset_state.h"
#include "progasm/program.h"

namespace progasm {

using namespace asmcore;

ProgramState prog;

const AssemblerSteps kTolvoSteps = {
    "Tolvo",
    Dialect::kTolvo,
    "990419",
    "A.HEX",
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

void DbStatement() {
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
void DwStatement() {
  while (!AtStatementEnd()) EmitWord(EvaluateExpression());
}

void EquStatement(bool hasLabel, int labelSlot) {
  if (!hasLabel) ReportError(ErrorCode::kNoLabel);
  Slot(labelSlot).value = ToInt16(EvaluateExpression());
}

void IncludeStatement() {
  SourceReader& r = core.reader;
  SkipBlanks();
  if (CurrentChar() != '"') ReportError(ErrorCode::kSyntaxError);
  ++r.column;
  char name[kLineMax + 1];
  int n = 0;
  for (char c = CurrentChar(); c != '"' && c != '\n' && c != '\0'; c = CurrentChar()) {
    name[n++] = c;
    ++r.column;
  }
  name[n] = '\0';
  OpenInclude(name);
}

void RunKeyword(int slot, bool hasLabel, int labelSlot) {
  const int* s = prog.slots;
  if (slot == s[kOrg]) {
    FlushRecord();
    prog.locationCounter = EvaluateExpression();
  } else if (slot == s[kOfs]) {
    FlushRecord();
    prog.loadOffset = EvaluateExpression();
  } else if (slot == s[kDs]) {
    FlushRecord();
    prog.locationCounter = static_cast<uint16_t>(prog.locationCounter + EvaluateExpression());
  } else if (slot == s[kEqu]) {
    EquStatement(hasLabel, labelSlot);
  } else if (slot == s[kDb]) {
    DbStatement();
  } else if (slot == s[kDw]) {
    DwStatement();
  } else if (slot == s[kDm]) {
    DefineInstruction(hasLabel, labelSlot);
  } else if (slot == s[kInclude]) {
    IncludeStatement();
  } else {
    ReportError(ErrorCode::kSyntaxError);  // "+" and "-" are operators, not statements
  }
}

}  // namespace

void ResetProgramState() { common::ResetState(prog); }

int RunTolvo(int argc, char** argv) { RunAssembler(kTolvoSteps, argc, argv); }

void RegisterProgramKeywords() {
  for (int k = 0; k < kKeywordCount; ++k) prog.slots[k] = DefineKeyword(kKeywordNames[k], 0, 0);
}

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
  const bool hasLabel = LineHasLabel();
  int labelSlot = kNotFound;
  if (hasLabel) {
    NextToken();
    if (core.pass == 1) {
      const ErrorCode e = DefineLabel(core.token, prog.locationCounter);
      if (e != ErrorCode::kNotError) ReportError(e);
    }
    labelSlot = FindToken();
    if (labelSlot == kNotFound) ReportError(ErrorCode::kNotDefinedLabel);
  }
  NextToken();
  if (core.tokenLength == 0) return;  // nothing but blanks before the statement's end
  const int slot = FindToken();
  if (slot == kNotFound) ReportError(ErrorCode::kSyntaxError);
  switch (Slot(slot).kind) {
    case SymbolKind::kKeyword: RunKeyword(slot, hasLabel, labelSlot); break;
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
