// The error reports and fatal messages: the only ways an assembler run
// fails, each printed on standard output and ended through common::EndRun.
#include <cstdio>

#include "asmcore/core_internal.h"
#include "common/end_run.h"

namespace asmcore {

namespace {

// Messages of the error codes of Tolvo. Brevik shares codes 0 to 9; its
// code 10, like any code beyond a program's own, reads "Other Error".
constexpr const char* kMessages[] = {
    "Not Error",
    "Not defined label",
    "Double defined label",
    "LabelName too long (Length < 20)",
    "No Operand",
    "No Label",
    "Operand Syntax Error",
    "Syntax Error",
    "No '=' is in front of this constant",
    "Too much Labels",
    "Cannot reach (-128 ... 127)",
    "Not permitted value",
    "Too deep include nesting, (depth < 10)",
    "Other Error",
};
constexpr int kProgramCodes = 14;  // Tolvo: codes 0 to 13
constexpr int kSharedCodes = 10;   // codes 0 to 9, alike in both programs
static_assert(std::size(kMessages) == kProgramCodes, "Tolvo has codes 0 to 13");

}  // namespace

const char* ErrorMessage(int code) {
  const int known = IsProgram() ? kProgramCodes : kSharedCodes;
  return code >= 0 && code < known ? kMessages[code] : "Other Error";
}

void ReportError(int code) {
  const SourceReader& r = core.reader;
  if (IsProgram()) {
    std::printf("%s: Error %d: %s: Line %ld, Column %d: %s\n", core.program->name, code,
                r.fileName.c_str(), r.lineNumber, r.column + 1, ErrorMessage(code));
  } else {
    std::printf("Error %d: %s: %s: Line %ld, Column %d\n", code, core.program->name,
                ErrorMessage(code), r.lineNumber, r.column + 1);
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

}  // namespace asmcore
