// The statements that define without emitting (dm, equ, include), a Tolvo
// line's label and keyword, and the reader of a definitions source.
#include "asmcore/definitions.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "asmcore/core_internal.h"
#include "asmcore/tolvo_keywords.h"
#include "common/notes.h"

namespace asmcore {

// Runs in both passes, so pass 2 stores the value again over what pass 1 left; the label itself
// stays a plain label.
void EquStatement(int labelSlot) {
  if (labelSlot == kNotFound) ReportError(ErrorCode::kNoLabel);
  Slot(labelSlot).value = ToInt16(EvaluateExpression());
}

// The label was entered as a plain label by ReadLineLabel and is turned into an instruction in
// place. Size and relative flag are cleared first, so a shorter statement leaves 0 for what it
// omits: "dm 18" gives 18, 0, 0 and "dm 18,2,1" gives 18, 2, 1.
void DmStatement(int labelSlot) {
  if (labelSlot == kNotFound) ReportError(ErrorCode::kNoLabel);
  SymbolEntry& e = Slot(labelSlot);
  // Labels may have 19 characters but instructions only 15, so a name of 16 passes DefineLabel and
  // stops here.
  if (std::strlen(e.name) > static_cast<std::size_t>(kEntryNameMax)) ReportError(ErrorCode::kLabelNameTooLong);
  e.kind = SymbolKind::kInstruction;
  e.first = 0;
  e.second = 0;
  e.value = ToInt16(EvaluateExpression());
  if (AtStatementEnd()) return;
  const int16_t size = ToInt16(EvaluateExpression());
  // The 16-bit result is read as signed: 65535 arrives as -1 and fails the lower bound.
  if (size < 0 || size > kOperandSizeMax) ReportError(ErrorCode::kNotPermittedValue);
  e.first = size;
  if (AtStatementEnd()) return;
  const int16_t relative = ToInt16(EvaluateExpression());
  if (relative < 0 || relative > kRelativeMax) ReportError(ErrorCode::kNotPermittedValue);
  e.second = relative;
}

void IncludeStatement(int) {
  SourceReader& r = core.reader;
  SkipBlanks();
  if (CurrentChar() != '"')
    ReportErrorBecause(ErrorCode::kSyntaxError, "include takes the file's name in double quotes: include \"NAME\"");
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

void NotInDefinitions(int) {
  // The token is still the keyword, since nothing is read between its lookup and this call.
  common::Note("%s is no statement of a definitions source, which holds dm, equ, include and labels only",
               core.token);
  ReportError(ErrorCode::kSyntaxError);
}

void RegisterDirectives(const Directive* table, int count) {
  for (int row = 0; row < count; ++row) DefineKeyword(table[row].name, row, 0);
}

int ReadLineLabel(uint16_t value) {
  NextToken();
  // Only pass 1 defines: in pass 2 the label is already present and would be reported as defined
  // twice. The value passed in pass 2 is therefore ignored.
  if (core.pass == 1) {
    const ErrorCode e = DefineLabel(core.token, value);
    if (e != ErrorCode::kNotError) ReportError(e);
  }
  const int slot = FindToken();
  if (slot == kNotFound) ReportError(ErrorCode::kNotDefinedLabel);
  if (core.pass == 1) NoteLabelPlace(slot);
  return slot;
}

InstructionTable CollectInstructions() {
  InstructionTable table;
  for (int i = 0; i < kSymbolSlots; ++i) {
    // Depends on SortSymbols having filled sortedIndex.
    const SymbolEntry& e = Slot(core.sortedIndex[i]);
    if (e.kind == SymbolKind::kInstruction)
      table.push_back({e.name, static_cast<uint16_t>(e.value), e.first, e.second != 0});
  }
  return table;
}

namespace {

// The statement each of Tolvo's keywords begins in a definitions source:
// dm, equ and include are its statements, the operators none; any other
// keyword is no statement there (error 7).
constexpr decltype(Directive::assemble) DefinitionStatement(TolvoKeyword keyword) {
  if (keyword == TolvoKeyword::kPlus || keyword == TolvoKeyword::kMinus) return nullptr;
  if (keyword == TolvoKeyword::kEqu) return EquStatement;
  if (keyword == TolvoKeyword::kDm) return DmStatement;
  return keyword == TolvoKeyword::kInclude ? IncludeStatement : NotInDefinitions;
}

// The keywords of a definitions source: Tolvo's, in Tolvo's order.
constexpr Directive kDefinitionDirectives[] = {
#define TARVEX_TOLVO_KEYWORD(keyword, name) {name, DefinitionStatement(TolvoKeyword::keyword)},
    TARVEX_TOLVO_KEYWORDS(TARVEX_TOLVO_KEYWORD)
#undef TARVEX_TOLVO_KEYWORD
};

// What a statement word of a definitions source may be: a directive or a
// label (an instruction begins none there).
bool IsDefinitionWord(int slot) {
  const SymbolEntry& e = Slot(slot);
  return e.kind == SymbolKind::kLabel || (e.kind == SymbolKind::kKeyword && IsStatementKeyword(e));
}

// A line of a definitions source: a label, and a keyword's statement. Its
// labels are defined with 0, Tolvo's location counter where no statement
// has emitted a byte.
void ReadDefinitionLine() {
  const int labelSlot = LineHasLabel() ? ReadLineLabel(0) : kNotFound;
  NextToken();
  if (core.tokenLength == 0) return;  // nothing but blanks before the statement's end
  const int slot = FindToken();
  if (slot != kNotFound && Slot(slot).kind == SymbolKind::kInstruction) {
    ReportErrorBecause(ErrorCode::kSyntaxError,
                       Quoted(core.token) + " is an instruction; a definitions source holds dm, equ, include and labels only");
  }
  if (slot == kNotFound || Slot(slot).kind != SymbolKind::kKeyword)
    ReportNotAWord(ErrorCode::kSyntaxError, "a directive or a label", IsDefinitionWord, true);
  RunDirective(kDefinitionDirectives, slot, labelSlot);
  if (core.pass == 1 && labelSlot != kNotFound && Slot(labelSlot).kind == SymbolKind::kInstruction)
    core.instructionOrder.push_back(labelSlot);
}

void RegisterDefinitionKeywords() { RegisterDirectives(kDefinitionDirectives); }
void NoStep() {}
void NoPassStep(bool) {}

// No name: the reports name the program that reads the source.
constexpr AssemblerSteps kDefinitionSteps = {
    nullptr, Dialect::kTolvo, nullptr, nullptr, NoStep, RegisterDefinitionKeywords, NoPassStep, NoStep,
    ReadDefinitionLine, nullptr, nullptr, nullptr,
};

}  // namespace

namespace {

// The file a definitions source named path is read from, looked for as an
// include is (the -I folders of core.options); where none opens, the run
// ends as for a main source that cannot be opened, after a line that lists
// the places looked in when there were more than one.
std::string FindDefinitionsSource(const std::string& path) {
  SourceFile file;
  std::string found;
  std::vector<std::string> tried;
  if (OpenIncludeFile(file, path.c_str(), found, &tried)) {
    CloseSourceFile(file);
    return found;
  }
  const int error = errno;
  common::NoteFailure("open", path.c_str(), error);
  if (tried.size() > 1) {
    std::string places;
    for (std::size_t i = 0; i < tried.size(); ++i)
      places += (i == 0 ? "" : i + 1 == tried.size() ? " and " : ", ") + tried[i];
    common::Note("looked for %s as %s", path.c_str(), places.c_str());
  }
  FatalOpen(path.c_str());
}

// The two passes of the definitions reader over path; the symbol table
// then holds what it defines, sorted.
void ReadDefinitionsSource(const std::string& path, const std::vector<std::string>& includeFolders) {
  core.assembler = &kDefinitionSteps;
  ResetCore();
  core.options.includeFolders = includeFolders;
  const std::string found = path.empty() ? path : FindDefinitionsSource(path);
  core.options.sourceName = found;
  PrepareSymbolTable();
  for (int pass = 1; pass <= 2; ++pass) {
    OpenSource(found);
    ReadPass(pass, false, 0);
    CloseSource();
  }
  SortSymbols(false);
}

}  // namespace

InstructionTable ReadInstructionTable(const std::string& path, const std::vector<std::string>& includeFolders) {
  ReadDefinitionsSource(path, includeFolders);
  InstructionTable table = CollectInstructions();
  // The table owns copies of the names, so it outlives the symbol table dropped here.
  ResetCore();
  return table;
}

Definitions ReadDefinitions(const std::string& path, const std::vector<std::string>& includeFolders) {
  ReadDefinitionsSource(path, includeFolders);
  Definitions read;
  // Slots noted in pass 1 still hold, since sorting orders sortedIndex and not the entries.
  for (int slot : core.instructionOrder) {
    const SymbolEntry& e = Slot(slot);
    read.instructions.push_back({e.name, static_cast<uint16_t>(e.value), e.first, e.second != 0});
  }
  for (int i = 0; i < kSymbolSlots; ++i) {
    const SymbolEntry& e = Slot(core.sortedIndex[i]);
    if (e.kind != SymbolKind::kEmpty) read.names.emplace_back(e.name);
  }
  ResetCore();
  return read;
}

}  // namespace asmcore
