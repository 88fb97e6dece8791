// The one reader of the options of the Linux additions' command lines
// (hex2load, tolvodis, and the commands of romcheck), over glibc's
// getopt_long.
//
// Calling sequence: a run names its program (common::AnswerHelpOrVersion,
// which answers --help and --version as the first argument), then hands its
// argument vector, its OptionRules and a procedure for what it reads to
// ReadOptions, once; the procedure decides what each option and name means
// (the numbers of a value are common::ParseNumber's). A command named after
// the program (romcheck show ...) hands the arguments from its name on, its
// CommandOptionRules and such a procedure to ReadCommandOptions instead.
//
// The forms ReadOptions reads: an option is "-" and one letter; its value is
// the rest of the argument ("-e8000h") or the next one ("-e 8000h", also when
// that one begins with "-"); options and names come in any order and are
// handed on in that order; "--" ends the options, and every later argument
// is a name, as are "-" and "". "--help" (and "-h" where the help says so)
// answers the help wherever it stands before "--". Nothing else is an
// option: no letters together ("-hx"), no long option but "--help", spelt
// whole.
//
// The forms ReadCommandOptions reads: the options stand before the names,
// and the first name ends them; an option is "-" and one letter, its value
// always the next argument (also when that one begins with "-"), never the
// rest of its own ("-i5" is no form of -i); no letters together, no "--",
// no help and no long option. Which arguments are options is the command's
// CommandOptions.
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

// Reads argv[1] to argv[argc - 1] in its forms above and calls
// take(letter, value) for each option ("e", its value) and take('\0', name)
// for each name, in the order given. The help asked for ends the run as
// common::AnswerHelp does; an unknown option or a missing value ends it
// through common::Fail, before anything after it is handed on. Starts getopt
// afresh, so a second run in one process reads as the first.
void ReadOptions(int argc, char** argv, const OptionRules& rules,
                 const std::function<void(char letter, const char* value)>& take);

// Which arguments ReadCommandOptions takes for options, where one may stand.
enum class CommandOptions {
  // One of "-" and more ("-" alone is the first name); refused when it is
  // not one of the letters, whole.
  kDashAndMore,
  // Every one beginning with "-", "-" alone too; refused as above.
  kEveryDash,
  // Only the first argument, and only when it is one of the letters, whole,
  // with the value it takes after it; anything else is the first name, also
  // when it begins with "-".
  kOneOfOursFirst,
};

struct CommandOptionRules {
  const char* letters;  // as OptionRules' ("f:w:o:")
  CommandOptions options;
  // The command's own words, as OptionRules' but printed after "PROGRAM: "
  // (common::FailNamed) with status; never asked for with kOneOfOursFirst.
  int status;
  std::string (*unknownOption)(std::string_view argument);
  std::string (*missingValue)(char letter);
};

// Reads argv[1] to argv[argc - 1] (argv[0] is the command's name) in the
// command forms above, calls take(letter, value) for each option in the
// order given (value null where the letter takes none) and answers the index of the first name: every argument from
// there on is a name. An unknown option or a missing value ends the run
// through common::FailNamed, before anything after it is handed on. Starts
// getopt afresh, as ReadOptions does.
int ReadCommandOptions(int argc, char** argv, const CommandOptionRules& rules,
                       const std::function<void(char letter, const char* value)>& take);

}  // namespace common
