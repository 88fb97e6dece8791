// The one way every program of the tool set ends its run.
#pragma once

namespace common {

// Called by EndRun with the exit status. The default flushes standard output
// and leaves the process. A test or fuzzer may install its own hook to stay
// in-process; the hook must not return (it throws or jumps away).
using EndRunHook = void (*)(int status);

// Installs hook (nullptr restores the default); returns the previous one.
EndRunHook SetEndRunHook(EndRunHook hook);

// Ends the run with status: flushes standard output, and turns a failed
// write to standard output of an otherwise complete run (status 0) into
// status 1 with a note on standard error.
[[noreturn]] void EndRun(int status);

}  // namespace common
