// The core run on sources held in memory, its outcome given back as values:
// for an editor's language server and its tests. An analysis runs both
// passes as the assembler does, on the same bytes the same statements, and
// stops where a run stops; but it writes no file (no object, listing,
// temporary, make rule or symbol file), takes no lock, prints nothing on
// standard output or standard error, and leaves no state behind: the next
// analysis, or a normal run, in the same process starts clean.
//
// Calling sequence: the assembler's own entry (progasm::AnalyseTolvo,
// microasm::AnalyseBrevik) calls Analyse with its steps; nothing else is
// needed before or after.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asmcore/core.h"
#include "asmcore/definitions.h"

namespace asmcore {

// A source the caller holds, found before the disk: its name, and its
// bytes, which must live until Analyse returns. The include search tries
// the name as written, then each -I folder and "/" before it, then the
// including file's folder and "/" before it: a buffer answers for each
// name of its file (relative to the working folder or whole, "." and ".."
// steps taken, links not followed), and the places name it as the search
// opened it.
struct SourceBuffer {
  std::string name;
  std::string_view text;
};

struct AnalysisOptions {
  std::vector<std::string> includeFolders;  // as -Idir, in order (Tolvo)
  WarningSet warnings = DefaultWarnings();  // as the -W options leave them
};

// A place in a source: as the gcc-form line of a run names it, and in the
// file's bytes. A physical line longer than the core reads at once
// (kLineMax) is read in pieces, each counted as a line of its own; the
// physical line and byte undo that.
struct AnalysisPlace {
  int file = -1;          // index into AnalysisResult::files; -1: no place
  long line = 0;          // as the gcc-form line, from 1
  int column = 0;         // as the gcc-form line, from 1 (a tab one column)
  long physicalLine = 0;  // line of the file's bytes, counted by line feeds, from 1
  long byte = 0;          // byte of that line the column stands at, from 0 (where the
                          // scanner went past the line feed, just behind it, as the column)
};

// A "note:" line after a warning (the place a location was first written).
struct AnalysisNote {
  AnalysisPlace place;
  std::string text;
  std::vector<AnalysisPlace> includedFrom;  // as a warning's, when it is in the same file
};

// The one error a run stops at.
struct AnalysisError {
  // The number of the documented report; kNotError for a fault the run
  // names by its text instead ("Open error: NAME", "Read error: NAME",
  // "Memory Over").
  ErrorCode code = ErrorCode::kNotError;
  std::string message;  // the code's fixed message, or the fault's text
  std::string reason;   // what the gcc-form line says after the message; may be empty
  AnalysisPlace place;  // file -1 for a fault of no place (a main source that cannot be opened)
  std::vector<AnalysisPlace> includedFrom;  // the including lines, outermost first (column 1)
  std::vector<std::string> notes;  // the lines the run adds after it ("cannot open ...", hints)
};

struct AnalysisWarning {
  Warning warning = Warning::kMinus;
  const char* name = "";  // as [-Wname] shows it
  std::string text;       // the line's text before " [-Wname]"
  AnalysisPlace place;
  std::vector<AnalysisPlace> includedFrom;
  std::vector<AnalysisNote> notes;
};
// The most warnings an analysis keeps; those after are only counted.
constexpr std::size_t kAnalysisWarningsMax = 100000;

// A label (its value the address it stands at) or an equ name, defined on
// the line of place (column 1: a label begins its line).
struct AnalysisSymbol {
  std::string name;
  uint16_t value = 0;  // after the run
  bool equ = false;
  AnalysisPlace place;
};

// A dm line of Tolvo: the instruction and where it is defined.
struct AnalysisInstruction {
  InstructionDefinition definition;
  AnalysisPlace place;
};

// A word of Brevik's control store a statement composed (two for a
// statement of both flags, flag 0's first), at the statement's line.
struct AnalysisWord {
  AnalysisPlace place;
  uint16_t address = 0;
  uint32_t word = 0;  // 24 bits
};

struct AnalysisResult {
  // The main source, then every file it included, in the order of first
  // use, by the name each was opened by (and a name a place gives that is
  // none of these, as a main source that cannot be opened); places index it.
  std::vector<std::string> files;
  bool complete = false;           // both passes ran to the end: no error
  std::optional<AnalysisError> error;
  std::vector<AnalysisWarning> warnings;  // in the order a run prints them
  long warningsLeftOut = 0;               // past kAnalysisWarningsMax
  std::vector<AnalysisSymbol> symbols;    // in the order of their first definition
  std::vector<AnalysisInstruction> instructions;  // in the order of their dm lines
  std::vector<AnalysisWord> words;        // in the order they are composed (pass 2)
};

// Runs the core with the assembler's steps (which must live as long as the
// program: the core keeps pointing at them) over the source mainName, each
// source opened from buffers where one has its name, else from the disk
// (read whole and kept, so both passes read the same bytes). afterLine,
// when given, is called after each line of pass 2 (Brevik hands its words
// to NoteAnalysedWord there); the steps are called as a run calls them, but
// for those of the listing and of the end of pass 2, which write. Memory
// running out is an error ("Memory Over"), as in a run.
AnalysisResult Analyse(const AssemblerSteps& steps, void (*afterLine)(), const std::string& mainName,
                       const std::vector<SourceBuffer>& buffers, const AnalysisOptions& options);

// For an assembler's afterLine: the line just assembled composed word at
// address.
void NoteAnalysedWord(uint16_t address, uint32_t word);

}  // namespace asmcore
