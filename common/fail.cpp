#include "common/fail.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/end_run.h"
#include "common/notes.h"

namespace common {
namespace {

struct ProgramMessages {
  const char* program;
  MessageStream own;
};

// Where each program's own messages go, as they always have: the board's
// programs and hex2load print them beside their documented ones; the
// assemblers' reasons and refused make rules, FetlarSim's board mode and
// every message of romcheck and of tolvodis are on standard error.
constexpr ProgramMessages kProgramMessages[] = {
    {"Brevik", MessageStream::kStandardError},   {"Tolvo", MessageStream::kStandardError},
    {"Splitro", MessageStream::kStandardOutput}, {"Tabgen", MessageStream::kStandardOutput},
    {"Fetlar", MessageStream::kStandardOutput},  {"FetlarSim", MessageStream::kStandardError},
    {"Orvid", MessageStream::kStandardOutput},   {"hex2load", MessageStream::kStandardOutput},
    {"romcheck", MessageStream::kStandardError}, {"tolvodis", MessageStream::kStandardError},
};

void Print(MessageStream stream, const char* format, std::va_list args) {
  std::FILE* to = stdout;
  if (stream == MessageStream::kStandardError) {
    std::fflush(stdout);
    to = stderr;
  }
  std::vfprintf(to, format, args);
}

}  // namespace

MessageStream OwnMessageStream(const char* program) {
  for (const ProgramMessages& row : kProgramMessages) {
    if (std::strcmp(row.program, program) == 0) return row.own;
  }
  return MessageStream::kStandardOutput;
}

void Fail(int status, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Print(OwnMessageStream(ProgramName()), format, args);
  va_end(args);
  EndRun(status);
}

void FailDocumentedWithNotes(int status, const std::string& text, std::initializer_list<std::string> notes) {
  std::fputs(text.c_str(), stdout);
  for (const std::string& note : notes) {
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
