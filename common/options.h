// The one reader of the options of the Linux additions' command lines
// (hex2load, tolvodis), over glibc's getopt_long.
//
// Calling sequence: a run names its program (common::AnswerHelpOrVersion,
// which answers --help and --version as the first argument), then hands its
// argument vector, its OptionRules and a procedure for what it reads to
// ReadOptions, once; the procedure decides what each option and name means
// (the numbers of a value are common::ParseNumber's).
//
// The forms read: an option is "-" and one letter; its value is the rest of
// the argument ("-e8000h") or the next one ("-e 8000h", also when that one
// begins with "-"); options and names come in any order and are handed on
// in that order; "--" ends the options, and every later argument is a name,
// as are "-" and "". "--help" (and "-h" where the help says so) answers the
// help wherever it stands before "--". Nothing else is an option: no
// letters together ("-hx"), no long option but "--help", spelt whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/help.h"

namespace common {

struct OptionRules {
  // The letters of the options, each that takes a value followed by ':'
  // ("e:f:"); h is added where help.shortOption.
  const char* letters;
  const ProgramHelp& help;
  // The program's own words for a command line it cannot read, printed
  // through common::Fail with status: an option it does not know (the
  // argument as given, "-x5", "--he"), an option whose value is missing.
  int status;
  std::string (*unknownOption)(std::string_view argument);
  std::string (*missingValue)(char letter);
};

// Reads argv[1] to argv[argc - 1] as above and calls take(letter, value) for
// each option ("e", its value) and take('\0', name) for each name, in the
// order given. The help asked for ends the run as common::AnswerHelp does;
// an unknown option or a missing value ends it through common::Fail, before
// anything after it is handed on. Starts getopt afresh, so a second run in
// one process reads as the first.
void ReadOptions(int argc, char** argv, const OptionRules& rules,
                 const std::function<void(char letter, const char* value)>& take);

}  // namespace common
