// The one way every program of the tool set ends its run.
#pragma once

namespace common {

// Called by EndRun with the exit status. The default flushes standard output
// and leaves the process. A test or fuzzer may install its own hook to stay
// in-process; the hook must not return (it throws or jumps away).
using EndRunHook = void (*)(int status);

// Installs hook (nullptr restores the default); returns the previous one.
EndRunHook SetEndRunHook(EndRunHook hook);

// A run's own last step: called once by EndRun, before the outputs are put
// in place, with the status the run ends with; answers the status to end
// with (the downloader closes its port there, and FetlarSim writes what the
// board received). Set by a run for itself; EndRun clears it.
using RunFinish = int (*)(int status);
void SetRunFinish(RunFinish finish);

// Ends the run with status: puts every output file of the run in place,
// closed or still open, as far as it was written (common::CommitOutputs; a
// file that cannot take its name turns status 0 into 1), then calls the hook. The
// default hook flushes standard output, and turns a failed write to standard
// output of an otherwise complete run (status 0) into status 1 with a note on
// standard error (none when standard error was an output of the run).
[[noreturn]] void EndRun(int status);

// The one end-of-run check of standard output: flushes it and, when that or
// an earlier write to it failed, answers trouble in place of a status below
// it, after the line "error writing standard output" ("NAME: error ..."
// when name is given) on standard error, unless standard error is an
// output of the run (common::StandardErrorTaken). A status of trouble or above is
// answered as it is: that run has failed and said why. The default hook
// checks with trouble 1; a program whose failures end with another status
// checks before it ends the run.
int CheckStandardOutput(int status, int trouble, const char* name = nullptr);

// The message printed on standard output, as it stands, when memory runs
// out; the run then ends with the failure status (1 unless the run set
// another) like after any error, but none of its outputs takes its name
// (common::AbandonOutputs), so every previous file stays as it was. Without
// one "PROGRAM: out of memory" is printed on the program's own message
// stream (common::OwnMessageStream).
void SetMemoryText(const char* text);

// The status a run ends with when memory runs out or an exception nothing
// catches ends it: 1, unless the program's failures end with another
// (romcheck's trouble, 2). Set by a run for itself at its start; EndRun puts
// it back to 1.
void SetFailureStatus(int status);

// While one lives on a thread, memory running out on that thread throws
// std::bad_alloc there instead of ending the run: for a thread other than
// the run's own, which must never end the run, and for the run's thread
// while such threads run, so it can stop them first. The one who catches it
// ends the run with EndRunOutOfMemory. Needs no memory of its own; nests.
class OutOfMemoryThrows {
 public:
  OutOfMemoryThrows();
  ~OutOfMemoryThrows();
  OutOfMemoryThrows(const OutOfMemoryThrows&) = delete;
  OutOfMemoryThrows& operator=(const OutOfMemoryThrows&) = delete;

 private:
  bool previous_;
};

// Ends the run as memory running out does: prints the memory text, then
// EndRun with the failure status. For the run's own thread, once its other
// threads have stopped.
[[noreturn]] void EndRunOutOfMemory();

// Before main, for every program: a closed standard descriptor (0, 1 or 2)
// is held by a placeholder that reads as empty and cannot be written
// (common::HoldClosedStandardDescriptors), so no file takes its place, a
// closed standard output is a failed one, and /dev/stdin and its kin fail
// as in the shell's tools; SIGPIPE is ignored, so a standard output whose
// reader has gone fails like a full one instead of killing the run;
// SIGXFSZ is ignored, so a file size limit is a failed write; memory
// running out, and any exception nothing catches, end the run through
// EndRun with the failure status instead of an abort ("PROGRAM: cannot go
// on: REASON" on the program's own message stream for the exception).

}  // namespace common
