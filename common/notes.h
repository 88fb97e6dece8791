// The lines the tool set adds on standard error for a Linux user, beside the
// board's documented messages: reasons, hints and warnings in gcc's forms.
#pragma once

#include <sys/stat.h>

#include "common/program_list.h"

namespace common {

// The name lines begin with: the program's own (common::PrintHelpOrVersion
// sets it at the start of each run), else the name the process runs by.
void SetProgramName(ProgramId program);
const char* ProgramName();

// The program SetProgramName named last; null before the first.
const ListedProgram* NamedProgram();
// Names again the program NamedProgram answered (null: none), after a piece
// of another program has run in-process and named itself.
void RestoreProgramName(const ListedProgram* program);

// Prints "PROGRAM: TEXT" and a line feed on standard error, unless standard
// error is an output of the run (then these lines would corrupt it).
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While a sink is set, each line Note (and NoteFailure) would print goes to
// it instead, its text without the program's name and line feed: for a run
// whose outcome comes back as values and that prints nothing. Answers the
// sink it replaces (null: none).
using NoteSink = void (*)(const char* text);
NoteSink SetNoteSink(NoteSink sink);

// The tool set's lines in gcc's form, under the same rule as Note, in gcc's
// colours when those are on (common::ColourOn): "LOCUS: KIND: TEXT", then
// " [OPTION]" when option is not null (a warning's "-Wname"). LOCUS
// ("FILE:LINE:COLUMN") bold; KIND ("error", "warning" or "note", any other
// uncoloured) and OPTION in the kind's colour: error bold red, warning bold
// magenta, note bold cyan.
void NoteDiagnostic(const char* locus, const char* kind, const char* text, const char* option = nullptr);
// "In file included from LOCUS:", LOCUS bold, as gcc prints it.
void NoteIncludedFrom(const char* locus);

// Whether the lines above are coloured: standard error is a terminal, TERM
// is set and not "dumb", and NO_COLOR is not set (to any value, the empty
// one too). Decided at the first line of a run, kept until it ends.
bool ColourOn();

// "PROGRAM: cannot OPERATION NAME: REASON", REASON the text of error.
void NoteFailure(const char* operation, const char* name, int error);

// Whether standard error is an output of the run, so that nothing is added.
bool StandardErrorTaken();

// Told of each output the run opens (by common::MessagesAwayFrom, which
// every program calls right after it creates one), by the file it writes:
// when it is the file or pipe standard output is (never a terminal or
// /dev/null), the run's messages go to standard error from here on (or
// nowhere, when that is the output too, or closed), so the output holds
// exactly the bytes of a normal run; when it is standard error's, the added
// lines are left out.
void NoteOutput(const struct stat& written, bool standardErrorClosed);

// Sends what is left of the messages where they go and forgets what
// NoteOutput learnt; called when a run ends.
void ForgetOutputs();

}  // namespace common
