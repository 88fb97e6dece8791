// The one fatal path of every program: a message, then the end of the run.
#pragma once

#include <initializer_list>
#include <string>

#include "common/program_list.h"

namespace common {

// The stream of the own messages of the running program (the one
// SetProgramName named), as its row of kListedPrograms records it;
// standard output while no program is named yet (a test of a single step).
MessageStream OwnMessageStream();

// Prints format and its arguments, as printf does and nothing added (the
// text carries its own line feeds and its program's name where it has one),
// on the run's own message stream (OwnMessageStream), then
// ends the run with status through EndRun. On standard error the messages
// printed on standard output so far go out first, so the lines keep their
// order where both streams meet.
[[noreturn]] void Fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same for one of the board's documented messages: on standard output
// whatever the program's own stream is.
[[noreturn]] void FailDocumented(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A documented message (text as it stands, its line feeds included) on
// standard output, then each note as a line of common::Note on standard
// error (the reasons and hints of the same failure, empty ones left out),
// then the end of the run with status.
[[noreturn]] void FailDocumentedWithNotes(int status, const std::string& text, std::initializer_list<std::string> notes);

}  // namespace common
