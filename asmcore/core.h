// The assembler core shared by Tolvo (program assembler) and Brevik
// (microcode assembler): the two-pass driver, the source reader and error
// reports, the scanner and expression evaluator, and the symbol table. This
// header holds what the two assemblers use; the core's own pieces are in
// core_internal.h.
//
// An assembler supplies its `AssemblerSteps`; the driver owns the run and calls
// them at fixed points. All state of a run lives in `asmcore::core`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "asmcore/errors.h"
#include "asmcore/warnings.h"
#include "common/out_file.h"
#include "formats/file_names.h"

namespace asmcore {

// Limits of the core.
constexpr int kLineMax = 299;             // characters of one source line, line feed included
constexpr int kSymbolSlots = 2600;        // entries of the symbol table
constexpr int kSymbolEntryBytes = 24;     // size of one entry on the board's PC
constexpr unsigned long kSymbolTableBytes = 62400;  // printed by the verbose line
static_assert(kSymbolSlots * kSymbolEntryBytes == kSymbolTableBytes);
constexpr int kLabelNameMax = 19;         // characters of a label's name
constexpr int kEntryNameMax = 15;         // characters of a keyword's or instruction's name
constexpr int kIncludeMax = 10;           // included files open at once
constexpr int kNotFound = -1;             // answer of FindSymbol and FindFreeSlot

// The two statement languages differ in character classes, number syntax,
// error messages and the form of the error report.
enum class Dialect { kTolvo, kBrevik };

enum class SymbolKind : int16_t { kEmpty = -1, kLabel = 0, kKeyword = 1, kInstruction = 2 };

struct SymbolEntry {
  SymbolKind kind;
  int16_t value;
  char name[kLabelNameMax + 1];
  int16_t first;   // Tolvo: an instruction's operand size, a keyword's directive row; Brevik: reset value of a field
  int16_t second;  // Tolvo: an instruction's relative flag; Brevik: named value of a field
};

// The points at which the driver hands over to the assembler.
struct AssemblerSteps {
  const char* name;            // "Tolvo" or "Brevik", used in error reports; null: the running program's
  Dialect dialect;
  const char* version;         // version text of the usage line
  const char* defaultObject;   // default object file name
  void (*resetState)();        // the assembler's own state, by ResetCore
  void (*registerKeywords)();  // once, before pass 1
  void (*beginPass)(bool listing);  // start of each pass; listing: this pass writes the listing
  void (*beforeLine)();        // before each line
  void (*assembleLine)();      // each line, both passes
  void (*listLine)();          // pass 2 with listing on, after assembleLine
  void (*afterPass2)();        // may be null
  void (*writeListingTables)();  // with listing on, after SortSymbols
};

struct AssemblerOptions {
  std::string sourceName;
  std::string objectName;
  const char* listingName = formats::kListingFileName;
  bool listing = false;
  bool verbose = false;
  std::vector<std::string> includeFolders;  // -Idir, in order (Tolvo)
  std::string dependName;                   // -Mfile
  bool depend = false;                      // -M given: write the make rule
  WarningSet warnings = DefaultWarnings();  // on after the -W options, the last deciding
  bool warningsAreErrors = false;           // -Werror: a complete run with warnings ends with 1
  std::string symbolName;                   // -Sname (Tolvo)
  bool symbols = false;                     // -S given: write the symbol file
  // For a -O or -M given with a blank before its name (so empty): how to
  // write it, for the line after the open error.
  std::string objectHint;
  std::string dependHint;
  std::string symbolHint;
  // The same for a -I given with a blank before its folder, for the lines
  // after an open error of an include or the source.
  std::string includeHint;
};

// Where a label was defined: the file as opened and its line.
struct LabelPlace {
  std::string file;
  long line = 0;
};

constexpr std::size_t kSourceBufferBytes = 1 << 16;

// A source that is not a regular file (a pipe, a FIFO, a terminal): read
// whole at its first opening and kept, so every later opening of the name in
// the run (pass 2 above all) reads the same bytes. The bytes lie in chunks of
// kSourceBufferBytes, each full but the last, so keeping a source never
// copies what was already read. An analysis (asmcore/analysis.h) keeps its
// buffers so too, their bytes in text, held by its caller, and no chunk.
struct KeptSource {
  std::string name;
  std::vector<std::unique_ptr<char[]>> chunks;
  std::string_view text;  // with no chunk: the bytes
  std::string path;       // of a buffer: FullPath of its name, which any name of its file matches
  std::size_t size = 0;  // bytes in the chunks (or text)
  bool failed = false;   // reading it stopped before its end
  int error = 0;         // then the system's reason
};
// The most bytes kept of all such sources of a run together; reading past
// it ends the run.
constexpr std::size_t kKeptSourceMax = std::size_t{256} << 20;

// What tells a regular source file from a changed one: taken at the first
// opening of a name in the run, compared at every later opening and at each
// end of reading it.
struct SourceIdentity {
  std::string name;  // as opened
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  // The change time, which no user can set back as a modification time can
  // be (touch -r); it also moves when only the file's mode or links change.
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;
};

// An open source file with its own read buffer, so lines are cut from
// memory rather than taken a character at a time through the stream.
struct SourceFile {
  std::FILE* stream = nullptr;     // null while a kept source is read
  const KeptSource* kept = nullptr;
  const SourceIdentity* identity = nullptr;  // of a regular file
  std::size_t keptOffset = 0;      // bytes of the kept source already in the buffer
  std::unique_ptr<char[]> buffer;
  std::size_t position = 0;
  std::size_t length = 0;
  bool failed = false;  // a read failed (not just the end of the file)
  int error = 0;        // the system's reason for it
};

struct IncludeFrame {
  std::string fileName;
  SourceFile file;
  long lineNumber = 0;
};

struct SourceReader {
  char lineText[kLineMax + 1] = {};
  long lineNumber = 0;  // wider than the board's 16 bits, so long sources count right
  int column = 0;
  int tokenColumn = 0;  // where the last token read begins, for the editor-readable error line
  std::string fileName;
  SourceFile file;
  int includeDepth = 0;
  // Counts each include opened and each return from one: a file's
  // statements read since the count last moved are of one file.
  unsigned long fileChanges = 0;
  IncludeFrame frames[kIncludeMax];
};

// The characters that end a statement in both languages, besides NUL.
constexpr char kStatementEnds[] = "\n\x1a;";

// An output file of the run and the name it was created by, which the
// message of a failed write names.
struct AssemblerOutput {
  common::OutFile file;
  std::string name;
};

// Character classes of the scanner, one bit each, per byte value.
enum CharClass : uint8_t { kBlankClass = 1, kDelimiterClass = 2, kStatementEndClass = 4 };

// What an analysis gathers while it runs (asmcore/analysis.cpp).
struct Capture;

// Everything one assembler run owns.
struct Core {
  const AssemblerSteps* assembler = nullptr;  // the assembler being run
  const uint8_t* classes = nullptr;  // the assembler's dialect, set by ResetCore
  AssemblerOptions options;
  int pass = 0;
  // The warnings on, set for pass 2 only: the only time the statements
  // warn, so each warning is printed once. Tested first, so for a warning
  // that is off nothing else of it is done.
  WarningSet warn = 0;
  long warningCount = 0;  // printed so far, for -Werror
  SourceReader reader;
  char token[kLineMax + 1] = {};
  // Kept by NextToken beside token: HashName's accumulator and the length.
  // FindToken relies on both, so nothing else writes token.
  uint16_t tokenHash = 0;
  int tokenLength = 0;
  std::unique_ptr<SymbolEntry[]> symbols;
  int sortedIndex[kSymbolSlots] = {};
  int plusSlot = kNotFound;
  int minusSlot = kNotFound;
  AssemblerOutput object;
  AssemblerOutput listing;
  std::vector<std::unique_ptr<KeptSource>> keptSources;
  std::size_t keptBytes = 0;  // of all kept sources, at most kKeptSourceMax
  // Every regular source file opened in the run, by the name it was opened by.
  std::unordered_map<std::string, SourceIdentity> sourceIdentities;
  // With -M: every included file as opened, each once, in order of first use.
  std::vector<std::string> dependencies;
  std::unordered_set<std::string> dependencySet;
  // With -S: where each label was defined in pass 1, by slot.
  std::unordered_map<int, LabelPlace> labelPlaces;
  // Kept by a definitions reader: the slots of its dm lines, in source order.
  std::vector<int> instructionOrder;
  // Set while an analysis runs: the reports, warnings and notes are
  // recorded there instead of printed, every source is kept whole, and no
  // file is written.
  Capture* capture = nullptr;
};

extern Core core;

// Closes every file and forgets the run, the core's and the program's own
// state, keeping which program it is (and its character classes).
void ResetCore();

// Runs an assembler over its command line after ResetCore; ends the run
// through common::EndRun with 0 after a complete run and 1 after any error
// (the run contract of every program, see ARCHITECTURE.md).
[[noreturn]] int RunAssembler(const AssemblerSteps& program, int argc, char** argv);

// ---- Source reader and error reports ------------------------------------

// Makes the named file current (include); fails with FatalOpen (also for a
// directory) or kTooDeepIncludeNesting.
void OpenInclude(const char* name);
// Each prints its report on standard output and ends the run with status 1.
// ReportError also prints the error on standard error in gcc's form,
// "FILE:LINE:COLUMN: error: MESSAGE" (COLUMN where the last token read
// begins, a tab one column), after an "In file included from FILE:LINE:"
// line for each including file, the outermost first.
[[noreturn]] void ReportError(ErrorCode code);
// ReportError, its editor-readable line giving reason after the message
// ("... error: Syntax Error: REASON"); the documented report is the same.
[[noreturn, gnu::cold]] void ReportErrorBecause(ErrorCode code, const std::string& reason);

// ---- The reasons of the editor-readable error line (cold: only when a run fails)

// "did you mean 'NAME'?" for the defined name nearest to word that
// candidate (given a slot in use) accepts: the same but for case, or one
// or two letters changed, added, taken away or swapped (one for a word of
// three letters or fewer); of as near, the first by name. Empty when there
// is none.
std::string DidYouMean(const char* word, bool (*candidate)(int slot));
// word between single quotes as the reasons show it: a byte outside
// printable ASCII, and the backslash, as a C escape; cut after 40
// characters, "..." then showing that more follows.
std::string Quoted(const char* word);
// Error code for the token, a word that candidate does not accept where it
// stands: says it is not what ("an instruction, a directive or a label"),
// or is a label, and what was likely meant: for a statement word, "a label
// starts in column 1" when the next word begins a statement (candidate
// accepts it); else the nearest name candidate accepts.
[[noreturn, gnu::cold]] void ReportNotAWord(ErrorCode code, const char* what, bool (*candidate)(int slot), bool statement);
// Error 1 for the token, a name that is not defined: names it and the
// nearest label, or says what it looks like (FFh, $10, 'A'), or, for a term
// that is missing, what the statement takes.
[[noreturn, gnu::cold]] void ReportNotDefined();
// Error 7 for the token, a Tolvo number that is not one (hash: written after
// "#"; Brevik's "#" too), saying how numbers are written.
[[noreturn, gnu::cold]] void ReportBadNumber(bool hash);
// The write error of out, which names it.
[[noreturn]] void FatalWrite(const AssemblerOutput& out);

// ---- Warnings (on by default, -W, -Wname, -Wno-name) -------------------------

// True while the statements give warning w: in pass 2, when the options
// leave it on. A bit test, so a warning that does not fire costs nothing.
inline bool WarningOn(Warning w) { return (core.warn & BitOf(w)) != 0; }
// Prints "FILE:LINE:COLUMN: warning: TEXT [-Wname]" on standard error (TEXT
// formed from format, name w's) for column (0-based) of the current line,
// after an "In file included from" line for each including file, and counts
// the warning.
[[gnu::cold]] void WarnAt(Warning w, int column, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Prints "FILE:LINE:COLUMN: note: TEXT" for line and column (0-based) of the
// file being read, after the same lines: the earlier place a warning names.
void NoteEarlierAt(long line, int column, const char* format, ...) __attribute__((format(printf, 3, 4)));
// NoteEarlierAt for a place of the named file, read before, which is then
// named without "In file included from" lines; null: the file being read.
void NoteEarlierIn(const std::string* file, long line, int column, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// ---- Scanner and expressions --------------------------------------------

inline bool IsBlank(char c) { return core.classes[static_cast<uint8_t>(c)] & kBlankClass; }
inline bool IsStatementEnd(char c) {
  return core.classes[static_cast<uint8_t>(c)] & kStatementEndClass;
}
inline char CurrentChar() { return core.reader.lineText[core.reader.column]; }
inline bool AtStatementEnd() { return IsStatementEnd(CurrentChar()); }

// Moves the column past blanks.
inline void SkipBlanks() {
  SourceReader& r = core.reader;
  int column = r.column;
  while (IsBlank(r.lineText[column])) ++column;
  r.column = column;
}
// Reads the next token into core.token and skips the blanks after it.
void NextToken();
// True when the line starts with a label (first character neither blank nor a statement end).
inline bool LineHasLabel() {
  const char c = core.reader.lineText[0];
  return !IsBlank(c) && !IsStatementEnd(c);
}
// Terms joined by "+" and "-", left to right, modulo 65536.
uint16_t EvaluateExpression();

// ---- What the warnings show (cold: only when one fires) ---------------------

// The current line's text from column to where the reader stands, without
// the blanks behind it: an operand or value as written.
std::string WrittenFrom(int column);
// v as the first number written from column to where the reader stands
// would write it: "#2C", "0x2Ch", "2Ch" or "0ACh" (Tolvo), else decimal
// (also where that text holds no number).
std::string InRadixOfFirstNumber(int column, uint16_t v);
// Where the token is the keyword "-" with a number or a name written right
// after it ("-1", "-#10", "-x"): says that the two are read apart and how to
// write the negative value ("'-1' is read as ...; write 0-1 or #FFFF");
// else empty.
std::string LeadingMinusText();

// ---- Statements of both languages --------------------------------------------

// equ: gives the line's label (labelSlot; kNotFound when the line has none,
// error 5) the expression's value.
void EquStatement(int labelSlot);

// ---- Symbol table -------------------------------------------------------

// The slot of the current token (hashed and measured by NextToken), or
// kNotFound.
int FindToken();
// The slot of any other name, or kNotFound.
int FindSymbol(const char* name);
// kNotError, or kLabelNameTooLong, kDoubleDefinedLabel (already present) or
// kTooMuchLabels (table full).
ErrorCode DefineLabel(const char* name, int value);
// Registers a keyword and returns its slot; FatalText on failure.
int DefineKeyword(const char* name, int first, int second);
// kNotDefinedLabel when name is absent; otherwise sets its value and answers
// kNotError.
ErrorCode UpdateValue(const char* name, int value);
// Appends a table to the listing: heading, then a line written by row for
// each entry of kind, in the order of SortSymbols; FatalWrite on failure.
void WriteListingTable(const char* heading, SymbolKind kind,
                       bool (*row)(common::OutFile& out, const SymbolEntry& entry));
// Appends the label section to the listing; FatalWrite on failure.
void WriteLabelTable();

inline SymbolEntry& Slot(int i) { return core.symbols[i]; }
inline int16_t ToInt16(unsigned v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace asmcore
