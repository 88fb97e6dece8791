/*
 * Prints the run's added lines on standard error, or hands Note's to a sink, and keeps messages
 * out of the run's output files. NoteOutput compares each output with descriptors 1 and 2 and
 * leaves its findings in standardErrorTaken and savedOutput; the printing functions stay silent
 * while the first is set, and ForgetOutputs undoes both. This state is shared by the whole process
 * and has no lock.
 */
#include "common/notes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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
  // The first pass used up args, so this one reads the copy. For "%d" and 42 size is 2, and the
  // limit of 3 leaves room for the NUL, which lands on the string's own terminator.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

enum class Colour { kUndecided, kOn, kOff };
Colour colour = Colour::kUndecided;  // of the gcc-form lines, for the rest of the run

// gcc's sequences: select the rendition, then erase to the end of the line
// (so that a line wrapped at the terminal's edge keeps no colour); the end
// puts both back.
constexpr const char* kLocusColour = "\33[01m\33[K";
constexpr const char* kColourEnd = "\33[m\33[K";

struct KindColour {
  const char* kind;
  const char* colour;
};
constexpr KindColour kKindColours[] = {
    {"error", "\33[01;31m\33[K"},
    {"warning", "\33[01;35m\33[K"},
    {"note", "\33[01;36m\33[K"},
};

// The colour of kind; "" where it has none.
const char* ColourOf(const char* kind) {
  for (const KindColour& k : kKindColours) {
    if (std::strcmp(k.kind, kind) == 0) return k.colour;
  }
  return "";
}

// Device and inode together identify a file whatever name it was opened by; a closed fd matches
// nothing.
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
  // Tested before standardErrorTaken, so a sink still gets the line when standard error is an
  // output.
  if (noteSink) {
    std::va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    // The text dies when Note returns, so a sink that keeps it must copy it.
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

void NoteDiagnostic(const char* locus, const char* kind, const char* text, const char* option) {
  if (standardErrorTaken) return;
  const bool on = ColourOn();
  const char* start = on ? ColourOf(kind) : "";
  // A kind without a colour has an empty start, so it gets no closing sequence either.
  const char* end = on && *start ? kColourEnd : "";
  const char* locusEnd = on ? kColourEnd : "";
  // Uncoloured, locus "a:3:1", kind "warning", text "odd" and option "-Wx" give "a:3:1: warning:
  // odd [-Wx]".
  std::fprintf(stderr, "%s%s:%s %s%s: %s%s", on ? kLocusColour : "", locus, locusEnd, start, kind, end, text);
  if (option) std::fprintf(stderr, " [%s%s%s]", start, option, end);
  std::fputc('\n', stderr);
}

void NoteIncludedFrom(const char* locus) {
  if (standardErrorTaken) return;
  const bool on = ColourOn();
  std::fprintf(stderr, "In file included from %s%s%s:\n", on ? kLocusColour : "", locus, on ? kColourEnd : "");
}

bool ColourOn() {
  if (colour == Colour::kUndecided) {
    const char* term = std::getenv("TERM");
    const bool on = isatty(STDERR_FILENO) == 1 && term != nullptr && std::strcmp(term, "dumb") != 0 &&
                    std::getenv("NO_COLOR") == nullptr;
    colour = on ? Colour::kOn : Colour::kOff;
  }
  return colour == Colour::kOn;
}

void NoteFailure(const char* operation, const char* name, int error) {
  Note("cannot %s %s: %s", operation, name, std::strerror(error));
}

bool StandardErrorTaken() { return standardErrorTaken; }

void NoteOutput(const struct stat& written, bool standardErrorClosed) {
  if (S_ISCHR(written.st_mode)) return;
  // Settled before standard output is looked at, since the choice of where messages go reads it.
  if (SameFile(written, STDERR_FILENO)) standardErrorTaken = true;
  // Once a descriptor is saved, later outputs skip this; saving again would keep the redirected
  // one and lose the original.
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
    // Flushed before the descriptor is put back; afterwards the buffered messages would land in
    // the output file.
    std::fflush(stdout);
    dup2(savedOutput, STDOUT_FILENO);
    close(savedOutput);
    savedOutput = -1;
  }
  standardErrorTaken = false;
  // The next run in this process looks at the terminal and the environment afresh.
  colour = Colour::kUndecided;
}

}  // namespace common
