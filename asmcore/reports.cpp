// The error reports and fatal messages: the only ways an assembler run
// fails, each printed on standard output (a make rule that cannot be written
// on standard error) and ended through common::EndRun.
#include <cstdio>
#include <string>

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

void FatalMakeRule(const std::string& name, const std::string& reason) {
  std::string shown;
  for (unsigned char c : name) {
    switch (c) {
      case '\\': shown += "\\\\"; break;
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      case '\t': shown += "\\t"; break;
      case '\v': shown += "\\v"; break;
      case '\f': shown += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          shown += hex;
        } else {
          shown += static_cast<char>(c);
        }
    }
  }
  std::fprintf(stderr, "%s: cannot write a make rule for %s: %s\n", core.program->name, shown.c_str(),
               reason.c_str());
  common::EndRun(1);
}

void FatalOpen(const char* name) { FatalNamed("Open", name); }
void FatalWrite(const char* name) { FatalNamed("Write", name); }
void FatalRead(const char* name) { FatalNamed("Read", name); }

void FatalChanged(const char* name) {
  std::fprintf(stderr, "%s: %s changed while it was being assembled\n", core.program->name, name);
  FatalRead(name);
}

}  // namespace asmcore
