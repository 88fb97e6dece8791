/*
 * Matches the first argument against the help and version options and prints the answer; only the
 * two Answer functions end the run, so PrintHelpOrVersion leaves that to its caller.
 */
#include "common/help.h"

#include <cstdio>
#include <cstring>

#include "common/end_run.h"
#include "common/notes.h"
#include "common/version.h"

namespace common {

namespace {

void PrintHelp(const ProgramHelp& help) {
  std::fputs(help.text, stdout);
  if (help.more != nullptr) help.more();
}

}  // namespace

bool AsksForHelp(const char* arg, const ProgramHelp& help) {
  return std::strcmp(arg, "--help") == 0 || (help.shortOption && std::strcmp(arg, "-h") == 0);
}

bool PrintHelpOrVersion(int argc, char** argv, const ProgramHelp& help) {
  // Comes before the argument count check, so a run without arguments also has its name, and with
  // it its message stream, for later failures.
  SetProgramName(help.name);
  if (argc < 2) return false;
  const char* arg = argv[1];
  if (std::strcmp(arg, "--version") == 0) {
    std::printf("%s (Tarvex tool set) %s\n", help.name.Name(), kToolSetVersion);
    return true;
  }
  if (AsksForHelp(arg, help)) {
    PrintHelp(help);
    return true;
  }
  return false;
}

void AnswerHelpOrVersion(int argc, char** argv, const ProgramHelp& help) {
  if (PrintHelpOrVersion(argc, argv, help)) EndRun(0);
}

void AnswerHelp(const ProgramHelp& help) {
  PrintHelp(help);
  EndRun(0);
}

}  // namespace common
