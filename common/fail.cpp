/*
 * Writes a formatted message to the stream chosen for it, then passes the status to EndRun, which
 * never returns, so no caller continues after a failure.
 */
#include "common/fail.h"

#include <cstdarg>
#include <cstdio>

#include "common/end_run.h"
#include "common/notes.h"

namespace common {
namespace {

void Print(MessageStream stream, const char* format, std::va_list args) {
  std::FILE* to = stdout;
  if (stream == MessageStream::kStandardError) {
    std::fflush(stdout);
    to = stderr;
  }
  std::vfprintf(to, format, args);
}

}  // namespace

MessageStream OwnMessageStream() {
  const ListedProgram* program = NamedProgram();
  return program ? program->own : MessageStream::kStandardOutput;
}

void Fail(int status, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Print(OwnMessageStream(), format, args);
  // Must come before EndRun, which never comes back to this function.
  va_end(args);
  EndRun(status);
}

void FailDocumentedWithNotes(int status, const std::string& text, std::initializer_list<std::string> notes) {
  std::fputs(text.c_str(), stdout);
  for (const std::string& note : notes) {
    // The note is passed as an argument, not as the format, so a percent sign in it prints as it
    // stands.
    if (!note.empty()) Note("%s", note.c_str());
  }
  EndRun(status);
}

void FailDocumented(int status, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Print(MessageStream::kStandardOutput, format, args);
  va_end(args);
  EndRun(status);
}

}  // namespace common
