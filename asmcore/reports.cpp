// The error reports and fatal messages: the only ways an assembler run
// fails, each printed on standard output (a make rule that cannot be written
// on standard error) and ended through common::EndRun.
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "asmcore/core_internal.h"
#include "common/end_run.h"
#include "common/fail.h"
#include "common/notes.h"

namespace asmcore {

const char* ErrorMessage(ErrorCode code) {
  const bool known = IsTolvo() || code < kFirstTolvoOnlyCode;
  return kErrorMessages[static_cast<int>(known ? code : ErrorCode::kOtherError)];
}

const char* ReportName() {
  const char* name = core.assembler->name;
  return name ? name : common::ProgramName();
}

namespace {

// NoteAt with option ("-Wname", or null) after the message, through the
// tool set's one printer of gcc-form lines (and their colours).
void NoteWithOptionAt(const char* kind, const SourcePlace& place, const char* message, const char* option) {
  const SourceReader& r = core.reader;
  for (int i = 0; i < place.depth; ++i)
    common::NoteIncludedFrom((r.frames[i].fileName + ':' + std::to_string(r.frames[i].lineNumber)).c_str());
  const std::string at = *place.file + ':' + std::to_string(place.line) + ':' + std::to_string(place.column + 1);
  common::NoteDiagnostic(at.c_str(), kind, message, option);
}

}  // namespace

void NoteAt(const char* kind, const SourcePlace& place, const char* message) {
  if (core.capture) {
    CaptureNoteAt(kind, place, message);
    return;
  }
  NoteWithOptionAt(kind, place, message, nullptr);
}

SourcePlace CurrentPlace() {
  const SourceReader& r = core.reader;
  return SourcePlace{&r.fileName, r.lineNumber, r.tokenColumn, r.includeDepth};
}

namespace {

// NoteAt with the text formed from format and its arguments.
void NoteFormedAt(const char* kind, const SourcePlace& place, const char* format, std::va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  NoteAt(kind, place, text);
}

}  // namespace

void WarnAt(Warning w, int column, const char* format, ...) {
  SourcePlace place = CurrentPlace();
  place.column = column;
  char text[512];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (core.capture) {
    CaptureWarning(w, place, text);
    return;
  }
  const std::string option = std::string("-W") + kWarnings[static_cast<int>(w)].name;
  NoteWithOptionAt("warning", place, text, option.c_str());
  ++core.warningCount;
}

void NoteEarlierAt(long line, int column, const char* format, ...) {
  SourcePlace place = CurrentPlace();
  place.line = line;
  place.column = column;
  std::va_list args;
  va_start(args, format);
  NoteFormedAt("note", place, format, args);
  va_end(args);
}

void NoteEarlierIn(const std::string* file, long line, int column, const char* format, ...) {
  const SourcePlace current = CurrentPlace();
  const SourcePlace place{file ? file : current.file, line, column, file ? 0 : current.depth};
  std::va_list args;
  va_start(args, format);
  NoteFormedAt("note", place, format, args);
  va_end(args);
}

void ReportError(ErrorCode error) { ReportErrorAt(error, CurrentPlace()); }

namespace {

// The assemblers print their reports on standard output, as documented; a
// reader of definitions inside another program prints them where that
// program prints its own messages, so they never mix with what it writes.
bool ReportsOnStandardOutput() {
  if (core.assembler == nullptr || core.assembler->name != nullptr) return true;
  return common::OwnMessageStream() == common::MessageStream::kStandardOutput;
}

// The documented text of a report, then each note on standard error, then
// the end of the run with status 1.
[[noreturn]] void FailReport(const std::string& text, std::initializer_list<std::string> notes) {
  if (core.capture) CaptureFault(text, notes);
  if (ReportsOnStandardOutput()) common::FailDocumentedWithNotes(1, text, notes);
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  for (const std::string& note : notes) {
    if (!note.empty()) common::Note("%s", note.c_str());
  }
  common::EndRun(1);
}

}  // namespace

void ReportErrorAt(ErrorCode error, const SourcePlace& place, const std::string& reason) {
  if (core.capture) CaptureError(error, place, reason);
  const std::string said = reason.empty() ? std::string(ErrorMessage(error)) : ErrorMessage(error) + (": " + reason);
  const SourceReader& r = core.reader;
  const int code = static_cast<int>(error);
  const bool documented = ReportsOnStandardOutput();
  std::FILE* to = documented ? stdout : stderr;
  if (!documented) std::fflush(stdout);
  if (IsTolvo()) {
    std::fprintf(to, "%s: Error %d: %s: Line %ld, Column %d: %s\n", ReportName(), code,
                 r.fileName.c_str(), r.lineNumber, r.column + 1, ErrorMessage(error));
  } else {
    std::fprintf(to, "Error %d: %s: %s: Line %ld, Column %d\n", code, ReportName(),
                 ErrorMessage(error), r.lineNumber, r.column + 1);
  }
  std::fputs(r.lineText, to);
  for (int i = 1; i < r.column; ++i) std::fputc(' ', to);
  if (documented) {
    NoteAt("error", place, said.c_str());
    common::FailDocumented(1, "^\n");
  }
  std::fputs("^\n", to);  // on standard error too: the editor's line after the whole report
  NoteAt("error", place, said.c_str());
  common::EndRun(1);
}

void FatalText(const char* text, const std::string& hint, const std::string& secondHint) {
  std::string said = text;
  while (!said.empty() && said.back() == '\n') said.pop_back();
  FailReport(std::string(text) + "\n", {said, hint, secondHint});
}

namespace {

[[noreturn]] void FatalNamed(const char* what, const char* name) {
  FailReport(std::string(what) + " error: " + name + "\n", {});
}

// A file name as the refusals of -M and -S show it: its control characters
// and backslashes as C escapes.
std::string ShownFileName(const std::string& name) {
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
  return shown;
}

}  // namespace

void FatalMakeRule(const std::string& name, const std::string& reason) {
  common::Fail(1, "%s: cannot write a make rule for %s: %s\n", common::ProgramName(), ShownFileName(name).c_str(),
               reason.c_str());
}

void FatalSymbolFile(const std::string& name, const std::string& reason) {
  common::Fail(1, "%s: cannot write a symbol file for %s: %s\n", common::ProgramName(), ShownFileName(name).c_str(),
               reason.c_str());
}

void FatalOpen(const char* name, const std::string& hint) {
  FailReport(std::string("Open error: ") + name + "\n", {hint});
}
void FatalWrite(const char* name) { FatalNamed("Write", name); }
void FatalWrite(const AssemblerOutput& out) { FatalWrite(out.name.c_str()); }
void FatalRead(const char* name, int error) {
  if (error != 0) common::NoteFailure("read", name, error);
  FatalNamed("Read", name);
}

void FatalChanged(const char* name) {
  common::Note("%s changed while it was being assembled", name);
  FatalRead(name);
}

}  // namespace asmcore
