/*
 * Formats a failure message in full, then hands it to Fail in one call behind the program's name.
 */
#include "common/named_fail.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/fail.h"
#include "common/notes.h"

namespace common {

void FailNamedV(int status, const char* format, std::va_list args) {
  std::va_list again;
  // Measuring uses up a va_list, so it runs on the copy and args stays fresh for the second pass.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  // The text goes in as an argument, so a '%' in it is not read as a format.
  Fail(status, "%s: %s", ProgramName(), text.c_str());
}

void FailNamed(int status, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  FailNamedV(status, format, args);
}

void FailCannot(int status, const char* what, const char* name, int error) {
  FailNamed(status, "cannot %s %s: %s\n", what, name, std::strerror(error));
}

}  // namespace common
