#include "common/notes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace common {
namespace {

const ListedProgram* namedProgram = nullptr;
bool standardErrorTaken = false;
int savedOutput = -1;  // standard output as the run began, while its messages go elsewhere
NoteSink noteSink = nullptr;

// The text printf would make of format and args.
std::string FormatText(const char* format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

bool SameFile(const struct stat& a, int fd) {
  struct stat b;
  return fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void SetProgramName(ProgramId program) { namedProgram = &program.Row(); }
const char* ProgramName() { return namedProgram ? namedProgram->name : program_invocation_short_name; }
const ListedProgram* NamedProgram() { return namedProgram; }
void RestoreProgramName(const ListedProgram* program) { namedProgram = program; }

NoteSink SetNoteSink(NoteSink sink) { return std::exchange(noteSink, sink); }

void Note(const char* format, ...) {
  if (noteSink) {
    std::va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    noteSink(text.c_str());
    return;
  }
  if (standardErrorTaken) return;
  std::fprintf(stderr, "%s: ", ProgramName());
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void NoteLine(const char* format, ...) {
  if (standardErrorTaken) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void NoteFailure(const char* operation, const char* name, int error) {
  Note("cannot %s %s: %s", operation, name, std::strerror(error));
}

bool StandardErrorTaken() { return standardErrorTaken; }

void NoteOutput(const struct stat& written, bool standardErrorClosed) {
  if (S_ISCHR(written.st_mode)) return;
  if (SameFile(written, STDERR_FILENO)) standardErrorTaken = true;
  if (savedOutput < 0 && SameFile(written, STDOUT_FILENO)) {
    // What is still buffered goes out with the rest, to the new place.
    savedOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (standardErrorTaken || standardErrorClosed) {
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
      }
    } else {
      dup2(STDERR_FILENO, STDOUT_FILENO);
    }
  }
}

void ForgetOutputs() {
  if (savedOutput >= 0) {
    std::fflush(stdout);
    dup2(savedOutput, STDOUT_FILENO);
    close(savedOutput);
    savedOutput = -1;
  }
  standardErrorTaken = false;
}

}  // namespace common
