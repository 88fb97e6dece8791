// The source reader with the include stack, and the error reports: the only
// ways an assembler run fails.
#include <cstdio>

#include "asmcore/core.h"
#include "common/end_run.h"

namespace asmcore {

namespace {

// Messages of the error codes; the Brevik table stops at 10.
constexpr const char* kProgramMessages[] = {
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
constexpr const char* kMicroMessages[] = {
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
    "Other Error",
};
static_assert(std::size(kProgramMessages) == 14, "Tolvo has codes 0 to 13");
static_assert(std::size(kMicroMessages) == 11, "Brevik has codes 0 to 10");

bool IsProgram() { return core.program->dialect == Dialect::Program; }

// Reads one piece of a line: up to kLineMax characters, the line feed
// included. A CR directly before a line feed is dropped before counting.
// Answers the number of characters stored.
int ReadPiece(std::FILE* f, char* text) {
  int n = 0;
  while (n < kLineMax) {
    int c = getc_unlocked(f);
    if (c == EOF) break;
    if (c == '\r') {
      int next = getc_unlocked(f);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        ungetc(next, f);
      }
    }
    text[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  text[n] = '\0';
  return n;
}

}  // namespace

const char* ErrorMessage(int code) {
  if (IsProgram()) {
    if (code >= 0 && code < static_cast<int>(std::size(kProgramMessages))) return kProgramMessages[code];
  } else if (code >= 0 && code < static_cast<int>(std::size(kMicroMessages))) {
    return kMicroMessages[code];
  }
  return "Other Error";
}

bool ReadLine() {
  SourceReader& r = core.reader;
  for (;;) {
    if (r.file && ReadPiece(r.file, r.lineText) > 0) break;
    if (IsProgram() && CloseInclude()) continue;
    r.lineText[0] = '\0';
    return false;
  }
  ++r.lineNumber;
  r.column = 0;
  return true;
}

void OpenInclude(const char* name) {
  SourceReader& r = core.reader;
  std::FILE* f = std::fopen(name, "r");
  if (!f) FatalOpen(name);
  if (r.includeDepth >= kIncludeMax) {
    std::fclose(f);
    r.fileName = name;
    r.lineNumber = 0;
    ReportError(12);
  }
  IncludeFrame& frame = r.frames[r.includeDepth];
  frame.fileName = std::move(r.fileName);
  frame.file = r.file;
  frame.lineNumber = r.lineNumber;
  r.file = f;
  r.fileName = name;
  r.lineNumber = 0;
  ++r.includeDepth;
}

bool CloseInclude() {
  SourceReader& r = core.reader;
  if (r.includeDepth == 0) return false;
  --r.includeDepth;
  if (r.file) std::fclose(r.file);
  IncludeFrame& frame = r.frames[r.includeDepth];
  r.fileName = std::move(frame.fileName);
  r.file = frame.file;
  r.lineNumber = frame.lineNumber;
  frame.file = nullptr;
  return true;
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

void FatalOpen(const char* name) {
  std::printf("Open error: %s\n", name);
  common::EndRun(1);
}

void FatalWrite(const char* name) {
  std::printf("Write error: %s\n", name);
  common::EndRun(1);
}

void FatalRead(const char* name) {
  std::printf("Read error: %s\n", name);
  common::EndRun(1);
}

}  // namespace asmcore
