#include "common/options.h"

#include <getopt.h>

#include <cstring>

#include "common/fail.h"
#include "common/named_fail.h"

namespace common {

namespace {

// What getopt_long answers for --help, beyond every letter.
constexpr int kLongHelp = 0x100;

constexpr option kLongOptions[] = {{"help", no_argument, nullptr, kLongHelp}, {nullptr, 0, nullptr, 0}};
constexpr option kNoLongOptions[] = {{nullptr, 0, nullptr, 0}};

// Whether argument is an option that getopt_long would read in a form we do
// not take: a long option that only begins like one of ours, or a letter
// without value with more after it ("-hx", which getopt reads as -h -x).
bool OutsideOurForms(const char* argument, const std::string& letters) {
  if (argument[0] != '-' || argument[1] == '\0') return false;
  if (argument[1] == '-') {
    if (argument[2] == '\0') return false;  // "--", the end of the options
    const std::string_view name(argument + 2, std::strcspn(argument + 2, "="));
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
      if (name == o->name) return false;
    }
    return true;
  }
  const std::size_t at = letters.find(argument[1]);
  const bool takesValue = at != std::string::npos && at + 1 < letters.size() && letters[at + 1] == ':';
  return at != std::string::npos && !takesValue && argument[2] != '\0';
}

// What the argument where the next option may stand is, told before
// getopt_long reads it: one for getopt_long to read, one refused as an
// unknown option, or the first of the names that end the options.
enum class Standing { kRead, kRefused, kNames };

// A command's argument at, as its CommandOptions say (letters as
// CommandOptionRules' letters).
Standing CommandStanding(CommandOptions options, std::string_view letters, char** argv, int at, int argc) {
  const char* argument = argv[at];
  const bool dashAndMore = argument[0] == '-' && argument[1] != '\0';
  const std::size_t letter = dashAndMore && argument[1] != ':' ? letters.find(argument[1]) : std::string::npos;
  const bool whole = letter != std::string::npos && argument[2] == '\0';
  if (options == CommandOptions::kOneOfOursFirst) {
    const bool takesValue = whole && letter + 1 < letters.size() && letters[letter + 1] == ':';
    return at == 1 && whole && (!takesValue || at + 1 < argc) ? Standing::kRead : Standing::kNames;
  }
  if (argument[0] != '-' || (!dashAndMore && options == CommandOptions::kDashAndMore)) return Standing::kNames;
  return whole ? Standing::kRead : Standing::kRefused;
}

// How one reading goes: getopt_long's letters (its order, ":" and the
// letters) and long options, how each argument stands before it is read
// (command null: ReadOptions' forms), where the help is (null: none), and
// the reader's words for a refusal, which Refuse prints.
struct Reading {
  std::string getoptLetters;
  const option* longOptions;
  const CommandOptionRules* command;
  const ProgramHelp* help;
  int status;
  std::string (*unknownOption)(std::string_view argument);
  std::string (*missingValue)(char letter);
  [[noreturn]] void Refuse(const std::string& text) const {
    if (command != nullptr) FailNamed(status, "%s", text.c_str());
    Fail(status, "%s", text.c_str());
  }
};

// Reads the options as reading says, handing each option, and each name
// getopt_long hands on in its place, to take; answers the index of the
// first name that follows the options.
int Read(int argc, char** argv, const Reading& reading,
         const std::function<void(char letter, const char* value)>& take) {
  const std::string ownLetters = reading.getoptLetters.substr(2);
  opterr = 0;
  optind = 0;  // glibc starts afresh
  for (;;) {
    // Every option read so far was a whole argument, so the next one starts
    // at optind (1 before the first call).
    const int at = optind == 0 ? 1 : optind;
    if (at < argc) {
      const Standing standing = reading.command == nullptr
                                    ? (OutsideOurForms(argv[at], ownLetters) ? Standing::kRefused : Standing::kRead)
                                    : CommandStanding(reading.command->options, ownLetters, argv, at, argc);
      if (standing == Standing::kNames) return at;
      if (standing == Standing::kRefused) reading.Refuse(reading.unknownOption(argv[at]));
    }
    const int answer = getopt_long(argc, argv, reading.getoptLetters.c_str(), reading.longOptions, nullptr);
    if (answer == -1) return optind;
    if (reading.help != nullptr && (answer == kLongHelp || answer == 'h')) AnswerHelp(*reading.help);
    switch (answer) {
      case 1:
        take('\0', optarg);
        break;
      case '?':
        reading.Refuse(reading.unknownOption(argv[at]));
      case ':':
        reading.Refuse(reading.missingValue(static_cast<char>(optopt)));
      default:
        take(static_cast<char>(answer), optarg);
        break;
    }
  }
}

}  // namespace

void ReadOptions(int argc, char** argv, const OptionRules& rules,
                 const std::function<void(char letter, const char* value)>& take) {
  // "-": each name handed on in its place (never moved behind the options,
  // whatever POSIXLY_CORRECT says); ":": a missing value answered apart.
  std::string letters = std::string("-:") + rules.letters;
  if (rules.help.shortOption) letters += 'h';
  const Reading reading = {.getoptLetters = letters,
                           .longOptions = kLongOptions,
                           .command = nullptr,
                           .help = &rules.help,
                           .status = rules.status,
                           .unknownOption = rules.unknownOption,
                           .missingValue = rules.missingValue};
  for (int i = Read(argc, argv, reading, take); i < argc; ++i) take('\0', argv[i]);
}

int ReadCommandOptions(int argc, char** argv, const CommandOptionRules& rules,
                       const std::function<void(char letter, const char* value)>& take) {
  // "+": the first argument that is no option ends them (each is told
  // before getopt_long reads it, so that it reads only whole options of
  // ours); ":": a missing value answered apart.
  const Reading reading = {.getoptLetters = std::string("+:") + rules.letters,
                           .longOptions = kNoLongOptions,
                           .command = &rules,
                           .help = nullptr,
                           .status = rules.status,
                           .unknownOption = rules.unknownOption,
                           .missingValue = rules.missingValue};
  return Read(argc, argv, reading, take);
}

}  // namespace common
