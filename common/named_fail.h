// The tool set's own failures worded with the program's name in front, as
// "PROGRAM: cannot open NAME: REASON".
#pragma once

#include <cstdarg>

namespace common {

// Prints "PROGRAM: " (common::ProgramName) and format with its arguments,
// then ends the run as common::Fail does, on the same stream.
[[noreturn]] void FailNamed(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void FailNamedV(int status, const char* format, std::va_list args) __attribute__((format(printf, 2, 0)));

// "PROGRAM: cannot WHAT NAME: REASON" and a line feed (what: "open",
// "read", "create"; the reason strerror's of error), through FailNamed.
[[noreturn]] void FailCannot(int status, const char* what, const char* name, int error);

}  // namespace common
