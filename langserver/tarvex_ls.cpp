// The run of tarvex-ls: the command line, then the server.
#include "langserver/tarvex_ls.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/reset_state.h"
#include "asmcore/core.h"
#include "asmcore/definitions.h"
#include "langserver/server.h"
#include "langserver/syntax.h"

namespace langserver {

namespace {

constexpr const char* kUsage =
    "Usage: tarvex-ls [--stdio]\n"
    "       tarvex-ls --syntax vim|textmate [-Idir]... DEFINITIONS\n"
    "The language server of Tolvo and Brevik, for an editor that starts it: it\n"
    "speaks the Language Server Protocol over standard input and output.\n"
    "  --stdio  the protocol on standard input and output (the default; taken\n"
    "           for the clients that pass it)\n"
    "  --syntax no server: writes on standard output the syntax addition that\n"
    "           highlights the mnemonics of the Tolvo source DEFINITIONS (its\n"
    "           dm lines), for vim or as a TextMate grammar\n"
    "  -Idir    look for DEFINITIONS and its includes in dir, as Tolvo does\n"
    "Its log goes to standard error; the status is 0 after the client's shutdown\n"
    "and exit, 1 otherwise.\n";

constexpr common::ProgramHelp kHelp = {"tarvex-ls", kUsage, true};

// What the command line asks for. The one place that reads it: a new mode
// or option is a member here and a branch of ParseCommandLine.
struct Options {
  bool serve = true;  // the server over standard input and output
  // --syntax: the addition of DEFINITIONS' mnemonics instead of the server.
  SyntaxFlavour flavour = SyntaxFlavour::kVim;
  std::vector<std::string> includeFolders;  // -I, in order
  std::vector<std::string> names;
};

// The value of the option at argv[i]: the rest of it after its first
// `length` characters (after an '=' there for a long option, --syntax=vim;
// -I=dir is the folder "=dir", as Tolvo reads it), else the next argument
// (i moves on to it).
const char* OptionValue(int argc, char** argv, int& i, std::size_t length) {
  const bool longOption = argv[i][1] == '-';
  if (argv[i][length] != '\0') return argv[i] + length + (longOption && argv[i][length] == '=' ? 1 : 0);
  if (i + 1 == argc) common::Fail(1, "tarvex-ls: %s needs a value\n%s", argv[i], kUsage);
  return argv[++i];
}

Options ParseCommandLine(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--stdio") continue;
    if (common::AsksForHelp(argv[i], kHelp)) common::AnswerHelp(kHelp);
    if (argument.starts_with("--syntax") && (argument.size() == 8 || argument[8] == '=')) {
      const std::string_view flavour = OptionValue(argc, argv, i, 8);
      if (flavour != "vim" && flavour != "textmate")
        common::Fail(1, "tarvex-ls: --syntax takes vim or textmate, not %s\n%s", std::string(flavour).c_str(),
                     kUsage);
      options.serve = false;
      options.flavour = flavour == "vim" ? SyntaxFlavour::kVim : SyntaxFlavour::kTextMate;
      continue;
    }
    if (argument.starts_with("-I")) {
      options.includeFolders.emplace_back(OptionValue(argc, argv, i, 2));
      continue;
    }
    if (!argument.empty() && argument[0] == '-')
      common::Fail(1, "tarvex-ls: unknown option %s\n%s", argv[i], kUsage);
    options.names.emplace_back(argv[i]);
  }
  if (options.serve && !options.names.empty())
    common::Fail(1, "tarvex-ls: no name is taken: %s\n%s", options.names[0].c_str(), kUsage);
  if (options.serve && !options.includeFolders.empty())
    common::Fail(1, "tarvex-ls: -I is for --syntax\n%s", kUsage);
  if (!options.serve && options.names.size() != 1)
    common::Fail(1, "tarvex-ls: --syntax takes one DEFINITIONS source\n%s", kUsage);
  return options;
}

// --syntax: the addition of the mnemonics the definitions source defines.
void WriteSyntaxAddition(const Options& options) {
  const asmcore::Definitions definitions = asmcore::ReadDefinitions(options.names[0], options.includeFolders);
  const std::string addition = SyntaxAddition(options.flavour, definitions.instructions, options.names[0]);
  std::fwrite(addition.data(), 1, addition.size(), stdout);
}

}  // namespace

void ResetTarvexLs() {
  asmcore::ResetCore();  // the definitions reader's files, when a fault ended it
  RestoreStandardInput();
  common::ResetState(state);
}

int RunTarvexLs(int argc, char** argv) {
  common::AnswerHelpOrVersion(argc, argv, kHelp);
  ResetTarvexLs();
  const Options options = ParseCommandLine(argc, argv);
  if (options.serve) Serve();
  else WriteSyntaxAddition(options);
  common::EndRun(0);
}

}  // namespace langserver
