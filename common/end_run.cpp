#include "common/end_run.h"

#include <cstdio>
#include <cstdlib>

namespace common {
namespace {

void ExitProcess(int status) {
  // A run that would end well but lost its messages ends in failure; a run
  // that already failed has said so and keeps its status.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == 0) {
    std::fputs("error writing standard output\n", stderr);
    status = 1;
  }
  std::exit(status);
}

EndRunHook endRunHook = ExitProcess;

}  // namespace

EndRunHook SetEndRunHook(EndRunHook hook) {
  EndRunHook previous = endRunHook;
  endRunHook = hook ? hook : ExitProcess;
  return previous;
}

void EndRun(int status) {
  endRunHook(status);
  std::abort();  // a hook that returns breaks its contract
}

}  // namespace common
