#include "common/end_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "common/fail.h"
#include "common/notes.h"
#include "common/run_files.h"

namespace common {
namespace {

// Standard error was an output of the run that has just ended (its end
// forgets the outputs before the exit's check of standard output).
bool standardErrorWasOutput = false;

// Fails status when standard output lost bytes, saying so on standard error
// unless that is an output of the run.
int CheckStandardOutputSaying(int status, int trouble, const char* name, bool say) {
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status < trouble) {
    if (say && name != nullptr) std::fprintf(stderr, "%s: ", name);
    if (say) std::fputs("error writing standard output\n", stderr);
    status = trouble;
  }
  return status;
}

[[noreturn]] void ExitProcess(int status) {
  // A run that would end well but lost its messages ends in failure; a run
  // that already failed has said so and keeps its status.
  std::exit(CheckStandardOutputSaying(status, 1, nullptr, !standardErrorWasOutput));
}

// Forgets the run's outputs, remembering for the exit whether standard
// error was one of them: nothing is written there to the end.
void ForgetOutputsBeforeExit() {
  standardErrorWasOutput = StandardErrorTaken();
  ForgetOutputs();
}

EndRunHook endRunHook = ExitProcess;
RunFinish runFinish = nullptr;
int failureStatus = 1;  // of a run ended by memory running out or an uncaught exception
const char* memoryText = nullptr;
// The run ends because memory ran out: none of its outputs takes its name.
bool memoryRanOut = false;

// Prints "PROGRAM: WHAT" on the program's own message stream, after what
// standard output holds so far where that is standard error.
void PrintOwnLine(const char* what, const char* reason = nullptr) {
  std::FILE* to = stdout;
  if (OwnMessageStream() == MessageStream::kStandardError) {
    std::fflush(stdout);
    to = stderr;
  }
  std::fprintf(to, "%s: %s%s\n", ProgramName(), what, reason ? reason : "");
}

void PrintMemoryText() {
  if (memoryText) {
    std::fputs(memoryText, stdout);
    // The documented text, without its line feed, named on standard error.
    const std::size_t length = std::strcspn(memoryText, "\n");
    Note("%.*s", static_cast<int>(length), memoryText);
  } else {
    PrintOwnLine("out of memory");
  }
}

// Set on a thread while an OutOfMemoryThrows lives there: a plain flag,
// which needs no destructor registered and so no memory when a thread starts.
thread_local bool outOfMemoryThrows = false;

// The new-handler: a failed allocation ends the run as an error does. A
// further failure on the way out, or one on a thread that asked for it
// (OutOfMemoryThrows), throws std::bad_alloc as usual.
[[noreturn]] void EndOutOfMemory() {
  static bool ending = false;
  if (ending || outOfMemoryThrows) throw std::bad_alloc();
  struct Ending {
    Ending() { ending = true; }
    ~Ending() { ending = false; }  // a hook that throws leaves the handler ready for the next run
  } guard;
  PrintMemoryText();
  // A file cut short for want of memory never replaces the one before it.
  memoryRanOut = true;
  EndRun(failureStatus);
}

// An exception that nothing caught (a thread that could not be started, say)
// ends the run with status 1 and its reason instead of an abort.
[[noreturn]] void EndUncaught() {
  bool memory = false;
  const char* reason = "unknown fault";
  try {
    if (std::exception_ptr caught = std::current_exception()) std::rethrow_exception(caught);
  } catch (const std::bad_alloc&) {
    memory = true;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  // A run already ending for want of memory has said so.
  const bool memorySaid = std::exchange(memoryRanOut, false);
  if (!memorySaid && memory) PrintMemoryText();
  if (!memorySaid && !memory) PrintOwnLine("cannot go on: ", reason);
  if (memorySaid || memory) AbandonOutputs();
  CommitOutputs();
  ForgetOutputsBeforeExit();
  ExitProcess(failureStatus);
}

struct StartUp {
  StartUp() {
    HoldClosedStandardDescriptors();
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit (ulimit -f) fails the write, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    std::set_new_handler(EndOutOfMemory);
    std::set_terminate(EndUncaught);
  }
} startUp;

}  // namespace

int CheckStandardOutput(int status, int trouble, const char* name) {
  return CheckStandardOutputSaying(status, trouble, name, !StandardErrorTaken());
}

EndRunHook SetEndRunHook(EndRunHook hook) {
  EndRunHook previous = endRunHook;
  endRunHook = hook ? hook : ExitProcess;
  return previous;
}

void SetMemoryText(const char* text) { memoryText = text; }

void SetFailureStatus(int status) { failureStatus = status; }

OutOfMemoryThrows::OutOfMemoryThrows() : previous_(outOfMemoryThrows) { outOfMemoryThrows = true; }

OutOfMemoryThrows::~OutOfMemoryThrows() { outOfMemoryThrows = previous_; }

void EndRunOutOfMemory() {
  outOfMemoryThrows = false;  // ends the run even where throws were asked for
  EndOutOfMemory();
}

void SetRunFinish(RunFinish finish) { runFinish = finish; }

void EndRun(int status) {
  failureStatus = 1;  // each run sets its own
  if (const RunFinish finish = runFinish) {
    runFinish = nullptr;
    status = finish(status);
  }
  // After the run's own last step, which may write a file of its own.
  if (std::exchange(memoryRanOut, false)) AbandonOutputs();
  if (!CommitOutputs() && status == 0) status = 1;
  ForgetOutputsBeforeExit();
  endRunHook(status);
  std::abort();  // a hook that returns breaks its contract
}

}  // namespace common
