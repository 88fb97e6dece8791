// --help and --version, answered the same way by every program.
#pragma once

namespace common {

struct ProgramHelp {
  const char* name;  // the program, as --version prints it
  const char* text;  // what --help prints: usage, options and files
  bool shortOption = false;    // "-h" asks for help too (where it means nothing else)
  void (*more)() = nullptr;    // prints what --help adds from this machine, after text
};

// When the first argument is exactly "--help" (or "-h" with shortOption) or
// "--version", prints the help or the line "<name> (Tarvex tool set)
// <version>" on standard output and ends the run with status 0, before any
// file or port is touched. Otherwise returns and changes nothing.
void AnswerHelpOrVersion(int argc, char** argv, const ProgramHelp& help);

}  // namespace common
