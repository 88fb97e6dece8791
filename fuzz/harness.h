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

#include "common/end_run.h"

namespace fuzz {

// Thrown by the end-of-run hook; carries the exit status.
struct RunEnded {
  int status;
};

[[noreturn]] inline void ThrowOnEnd(int status) {
  std::fflush(stdout);
  throw RunEnded{status};
}

// Moves into a fresh temporary folder (output files land there), sends
// standard output to /dev/null and installs the throwing hook. Once per process.
// The folder is made below $TMPDIR (or /tmp), which fuzz/run.sh points at a
// folder of its own and removes afterwards.
inline void Setup() {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/tarvex-fuzz-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) {
    std::perror("scratch folder");
    std::abort();
  }
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  common::SetEndRunHook(ThrowOnEnd);
}

// Writes size bytes to name, replacing it.
inline void WriteFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// The whole of a file; empty when it cannot be read.
inline std::string ReadFile(const char* name) {
  std::string text;
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Ends the process with a message on standard error: the harness found a
// result that breaks a promise of the program (libFuzzer keeps the input).
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "promise broken: %s\n", what);
  std::abort();
}

inline bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Runs f and answers the exit status it ended with (0 when it returned). Any
// status other than 0 and 1 breaks the programs' promise.
template <typename F>
int Run(F f) {
  int status = 0;
  try {
    f();
  } catch (const RunEnded& e) {
    status = e.status;
  }
  if (status != 0 && status != 1) Broken("exit status other than 0 and 1");
  return status;
}

}  // namespace fuzz
