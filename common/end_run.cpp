#include "common/end_run.h"

#include <cstdio>
#include <cstdlib>

namespace common {
namespace {

void ExitProcess(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("error writing standard output\n", stderr);
    if (status == 0) status = 1;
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
