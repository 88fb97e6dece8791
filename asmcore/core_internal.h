// The assembler core's own pieces, for its files and its tests only: file
// handling, the driver's steps, the reader's line delivery, the fatal
// messages the assemblers never give themselves, and the symbol table's
// internals.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "asmcore/core.h"

namespace asmcore {

// Opens name as the current source file; false when it cannot be opened.
// A regular file is noted as an input of the run (common::NoteInput, false
// when it is an open output) and its identity taken at the first opening of
// name; a later opening, or the end of reading it, that finds the file
// changed ends the run (FatalChanged). Any other file but a directory is
// read whole and kept (KeptSource), and reading such files past
// kKeptSourceMax together ends the run with "Read error: ...".
bool OpenSourceFile(SourceFile& file, const char* name);
// name made absolute from the working folder and lexically normal ("." and
// ".." steps taken, links not followed): what tells an analysis's buffer by
// any name of its file. Empty for an empty name.
std::string FullPath(const std::string& name);
// Where lines as ReadLine counts them (pieces of a physical line longer
// than kLineMax count as lines of their own) begin in the bytes of the kept
// source name: the physical line, counted by line feeds from 1, and the
// byte of it the line begins at, from 0. lines: ascending, from 1; one
// start for each, {0, 0} for one past the end or a name not kept.
struct LineStart {
  long line = 0;
  long byte = 0;
};
std::vector<LineStart> FindLineStarts(const std::string& name, const std::vector<long>& lines);
// True when the open file is a directory, which Linux lets fopen open
// (on the board's PC it cannot be opened as a file).
bool IsDirectory(const SourceFile& file);
// Closes it; false when closing reported an error.
bool CloseSourceFile(SourceFile& file);

// ---- Driver -----------------------------------------------------------

// Allocates ("Memory Over" when it cannot) and clears the symbol table,
// registers the assembler's keywords and keeps the operators' slots.
void PrepareSymbolTable();
// Makes name the main source, opened; FatalOpen when it cannot be opened
// (the reason on standard error).
void OpenSource(const std::string& name);
// Closes the main source; FatalRead when closing reports an error.
void CloseSource();
// One pass n over the main source, from its first line: the assembler's
// steps for each line, listing true when the pass writes the listing,
// warnings the warnings its statements give. FatalRead after a failed read.
void ReadPass(int n, bool listing, WarningSet warnings);
// Creates out under name; FatalOpen (with hint on standard error, when
// there is one) when it cannot be created.
void CreateOutput(AssemblerOutput& out, const std::string& name, const std::string& hint = std::string());
// Closes out; FatalWrite when its creation, a write or the close failed.
void CloseOutput(AssemblerOutput& out);

// ---- Source reader --------------------------------------------------------

// Delivers the next line into lineText; at the end of an included file goes
// on with the including file. False only at the end of the main source.
bool ReadLine();
// Returns to the including file; false when no included file is open.
bool CloseInclude();

// ---- Include folders and the make rule ----------------------------------

// Opens an included file by name as written, then (unless name is absolute)
// in each -I folder in order, then in the including file's folder; a folder
// found under the name is passed over. path is the name it was opened by;
// tried, when given, gets every name tried. False when no candidate could
// be opened (errno from the last).
bool OpenIncludeFile(SourceFile& file, const char* name, std::string& path,
                     std::vector<std::string>* tried = nullptr);
// Records an opened include for the make rule (only with -M).
void NoteDependency(const std::string& path);
// A name of the make rule that make cannot read, and why (reason empty when
// make reads every name).
struct MakeRefusal {
  std::string name;
  std::string reason;
};
// The first name of the rule of object and source, in the rule's order,
// that make cannot read where the rule puts it.
MakeRefusal FindMakeRefusal(const std::string& object, const std::string& source);
// "OBJECT: SOURCE INCLUDES...", then an empty rule per include, names
// written as make reads them; every name has passed FindMakeRefusal.
std::string MakeRule(const std::string& object, const std::string& source);
// Writes the rule of the run's object and source to the -M file of options;
// FatalMakeRule before creating it for a name make cannot read, FatalOpen or
// FatalWrite on failure.
void WriteDependencies(const AssemblerOptions& options);

// ---- The symbol file ------------------------------------------------------

// Notes where the label at slot is defined: the current file and line (only
// with -S).
void NoteLabelPlace(int slot);
// The lines of the symbol file: "NAME VALUE FILE:LINE" for each label,
// VALUE "%04X", sorted by value, then by name (CompareNames).
std::string SymbolLines();
// Writes SymbolLines to the -S file of options; FatalSymbolFile before
// creating it when a file that defines a label has a line feed in its name
// (it would end that label's line), FatalOpen or FatalWrite on
// failure.
void WriteSymbolFile(const AssemblerOptions& options);

// ---- Reports ----------------------------------------------------------------

// Each prints its report on standard output and ends the run with status 1.
// FatalText also prints "PROGRAM: TEXT" on standard error, then hint (a
// "PROGRAM: HINT" line) when there is one, and so a second one; FatalOpen
// prints only the hint.
[[noreturn]] void FatalText(const char* text, const std::string& hint = std::string(),
                            const std::string& secondHint = std::string());
[[noreturn]] void FatalOpen(const char* name, const std::string& hint = std::string());
[[noreturn]] void FatalWrite(const char* name);
// FatalRead adds "PROGRAM: cannot read NAME: REASON" on standard error when
// error (an errno value) is not 0.
[[noreturn]] void FatalRead(const char* name, int error = 0);
// Prints "PROGRAM: cannot write a make rule for NAME: REASON" on standard
// error, the name's control characters and backslashes as C escapes, and
// ends the run with status 1.
[[noreturn]] void FatalMakeRule(const std::string& name, const std::string& reason);
// The same for the symbol file: "PROGRAM: cannot write a symbol file for
// NAME: REASON", status 1.
[[noreturn]] void FatalSymbolFile(const std::string& name, const std::string& reason);
// FatalRead, after a line on standard error saying that the source file
// name changed during the run.
[[noreturn]] void FatalChanged(const char* name);

// A place in the source for the lines of gcc's form: the file as opened,
// the line, the 0-based column, and how many including files stand above it
// (core.reader.frames[0 .. depth-1]).
struct SourcePlace {
  const std::string* file;
  long line;
  int column;
  int depth;
};
// Where the last token read stands.
SourcePlace CurrentPlace();
// Prints "In file included from" lines and "FILE:LINE:COLUMN: KIND: MESSAGE"
// on standard error (common::NoteIncludedFrom, common::NoteDiagnostic).
void NoteAt(const char* kind, const SourcePlace& place, const char* message);
// ReportError, its editor-readable line naming place instead, and giving
// reason (when not empty) after the message.
[[noreturn]] void ReportErrorAt(ErrorCode code, const SourcePlace& place, const std::string& reason = std::string());

// ---- An analysis's record (asmcore/analysis.cpp), while core.capture is set

// A line of NoteAt: a "note" joins the last warning, an "error" (an
// include that cannot be opened) gives the fault that follows its place.
void CaptureNoteAt(const char* kind, const SourcePlace& place, const char* message);
// A warning of WarnAt, its text without the name.
void CaptureWarning(Warning w, const SourcePlace& place, const char* text);
// The error of ReportErrorAt, reason that of its gcc-form line; ends the run.
[[noreturn]] void CaptureError(ErrorCode code, const SourcePlace& place, const std::string& reason);
// A fault of FailReport: its documented text and notes; ends the run.
[[noreturn]] void CaptureFault(const std::string& text, std::initializer_list<std::string> notes);

// The fixed message of an error code of the current assembler.
const char* ErrorMessage(ErrorCode code);
// The name the reports give: the assembler's, or the running program's
// when the assembler has none (a reader of definitions).
const char* ReportName();

inline bool IsTolvo() { return core.assembler->dialect == Dialect::kTolvo; }

// ---- Scanner and expressions --------------------------------------------

// The class table of a dialect.
const uint8_t* ClassesOf(Dialect dialect);
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
uint16_t EvaluateTerm();

// ---- Symbol table -------------------------------------------------------

void Clear();
// One step of the name hash: h := (h >> 7) + (h << 9) + c, c a signed byte.
inline uint16_t HashStep(uint16_t h, char c) {
  return static_cast<uint16_t>((h >> 7) + static_cast<uint16_t>(h << 9) + static_cast<signed char>(c));
}
int HashName(const char* name);
int FindFreeSlot(const char* name);
// Byte order of names: the first differing byte decides by its signed
// 8-bit difference; a name that begins another is smaller. <0, 0, >0.
int CompareNames(const char* a, const char* b);
// Puts the slots in use in name order into core.sortedIndex; verbose: with
// the progress line of -V.
void SortSymbols(bool verbose);
}  // namespace asmcore
