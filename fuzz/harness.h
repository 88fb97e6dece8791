// What every harness shares: a scratch folder to run in, standard output
// thrown away, and an end of run that returns to the harness instead of
// leaving the process.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/inprocess/in_process.h"

namespace fuzz {

using inprocess::ReadFile;

// Moves into a fresh temporary folder (output files land there) and sends
// standard output to /dev/null. Once per process.
// The folder is made below $TMPDIR (or /tmp), which fuzz/run.sh points at a
// folder of its own and removes afterwards.
inline void Setup() {
  if (inprocess::EnterScratchFolder("tarvex-fuzz").empty()) {
    std::perror("scratch folder");
    std::abort();
  }
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// libFuzzer's once-per-process hook, calling setup (fuzz::Setup or a
// harness's own, which calls it).
#define TARVEX_FUZZ_SET_UP(setup)                     \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    setup();                                          \
    return 0;                                         \
  }

// Writes size bytes to name, replacing it; a failure ends the process.
inline void WriteFile(const char* name, const std::uint8_t* data, std::size_t size) {
  if (!inprocess::WriteFile(name, std::string_view(reinterpret_cast<const char*>(data), size))) std::abort();
}

// Whether name exists and can be opened for reading.
inline bool Readable(const char* name) { return access(name, R_OK) == 0; }

// Ends the process with a message on standard error: the harness found a
// result that breaks a promise of the program (libFuzzer keeps the input).
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "promise broken: %s\n", what);
  std::abort();
}

inline bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Runs a program's run procedure on args as main would and answers the exit
// status it ended with. A run that returns, or any status other than 0 and
// 1, breaks the programs' promise.
template <typename Run>
int RunProgram(Run run, const std::vector<std::string>& args) {
  const int status = inprocess::RunProgram(run, args);
  if (status == inprocess::kReturned) Broken("run returned instead of ending through EndRun");
  if (status != 0 && status != 1) Broken("exit status other than 0 and 1");
  return status;
}

}  // namespace fuzz
