// The run of tarvex-ls: the command line, then the server.
#include "langserver/tarvex_ls.h"

#include <string_view>

#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/reset_state.h"
#include "langserver/server.h"

namespace langserver {

namespace {

constexpr const char* kUsage =
    "Usage: tarvex-ls [--stdio]\n"
    "The language server of Tolvo and Brevik, for an editor that starts it: it\n"
    "speaks the Language Server Protocol over standard input and output.\n"
    "  --stdio  the protocol on standard input and output (the default; taken\n"
    "           for the clients that pass it)\n"
    "Its log goes to standard error; the status is 0 after the client's shutdown\n"
    "and exit, 1 otherwise.\n";

constexpr common::ProgramHelp kHelp = {"tarvex-ls", kUsage, true};

// What the command line asks for. The one place that reads it: a new mode
// or option is a member here and a branch of ParseCommandLine.
struct Options {
  bool serve = true;  // the server over standard input and output
};

Options ParseCommandLine(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--stdio") continue;
    if (common::AsksForHelp(argv[i], kHelp)) common::AnswerHelp(kHelp);
    if (!argument.empty() && argument[0] == '-')
      common::Fail(1, "tarvex-ls: unknown option %s\n%s", argv[i], kUsage);
    common::Fail(1, "tarvex-ls: no name is taken: %s\n%s", argv[i], kUsage);
  }
  return options;
}

}  // namespace

void ResetTarvexLs() { common::ResetState(state); }

int RunTarvexLs(int argc, char** argv) {
  common::AnswerHelpOrVersion(argc, argv, kHelp);
  ResetTarvexLs();
  const Options options = ParseCommandLine(argc, argv);
  if (options.serve) Serve();
  common::EndRun(0);
}

}  // namespace langserver
