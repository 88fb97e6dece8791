// The error reports and fatal messages: the only ways an assembler run
// fails, each printed on standard output and ended through common::EndRun.
#include <cstdio>

#include "asmcore/core_internal.h"
#include "common/end_run.h"

namespace asmcore {

const char* ErrorMessage(ErrorCode code) {
  const bool known = IsProgram() || code < kFirstProgramOnlyCode;
  return kErrorMessages[static_cast<int>(known ? code : ErrorCode::OtherError)];
}

void ReportError(ErrorCode error) {
  const SourceReader& r = core.reader;
  const int code = static_cast<int>(error);
  if (IsProgram()) {
    std::printf("%s: Error %d: %s: Line %ld, Column %d: %s\n", core.program->name, code,
                r.fileName.c_str(), r.lineNumber, r.column + 1, ErrorMessage(error));
  } else {
    std::printf("Error %d: %s: %s: Line %ld, Column %d\n", code, core.program->name,
                ErrorMessage(error), r.lineNumber, r.column + 1);
  }
  std::fputs(r.lineText, stdout);
  for (int i = 1; i < r.column; ++i) std::putchar(' ');
  std::fputs("^\n", stdout);
  common::EndRun(1);
}

void FatalText(const char* text) {
  std::printf("%s\n", text);
  common::EndRun(1);
}

namespace {

[[noreturn]] void FatalNamed(const char* what, const char* name) {
  std::printf("%s error: %s\n", what, name);
  common::EndRun(1);
}

}  // namespace

void FatalOpen(const char* name) { FatalNamed("Open", name); }
void FatalWrite(const char* name) { FatalNamed("Write", name); }
void FatalRead(const char* name) { FatalNamed("Read", name); }

void FatalChanged(const char* name) {
  std::fprintf(stderr, "%s: %s changed while it was being assembled\n", core.program->name, name);
  FatalRead(name);
}

}  // namespace asmcore
