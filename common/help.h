// --help and --version, answered the same way by every program.
#pragma once

#include "common/program_list.h"

namespace common {

struct ProgramHelp {
  ProgramId name;    // the program, as --version prints it (a name of the list)
  const char* text;  // what --help prints: usage, options and files
  bool shortOption = false;    // "-h" asks for help too (where it means nothing else)
  void (*more)() = nullptr;    // prints what --help adds from this machine, after text
};

// Names the program for the lines of common::Note (the first call of every
// run makes it). When the first argument is exactly "--help" (or "-h" with shortOption) or
// "--version", prints the help or the line "<name> (Tarvex tool set)
// <version>" on standard output and answers true, before any file or port is
// touched. Otherwise answers false and changes nothing.
bool PrintHelpOrVersion(int argc, char** argv, const ProgramHelp& help);

// PrintHelpOrVersion; when it answered, the run ends with status 0 (1 when
// standard output could not take the answer), else returns.
void AnswerHelpOrVersion(int argc, char** argv, const ProgramHelp& help);

// Whether arg asks for the help: "--help", or "-h" with shortOption. For a
// program that takes the question among its options too, not only first.
bool AsksForHelp(const char* arg, const ProgramHelp& help);

// Prints the help as PrintHelpOrVersion does and ends the run as
// AnswerHelpOrVersion does.
[[noreturn]] void AnswerHelp(const ProgramHelp& help);

}  // namespace common
