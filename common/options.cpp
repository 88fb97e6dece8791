#include "common/options.h"

#include <getopt.h>

#include <cstring>

#include "common/fail.h"

namespace common {

namespace {

// What getopt_long answers for --help, beyond every letter.
constexpr int kLongHelp = 0x100;

constexpr option kLongOptions[] = {{"help", no_argument, nullptr, kLongHelp}, {nullptr, 0, nullptr, 0}};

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

}  // namespace

void ReadOptions(int argc, char** argv, const OptionRules& rules,
                 const std::function<void(char letter, const char* value)>& take) {
  // "-": each name handed on in its place (never moved behind the options,
  // whatever POSIXLY_CORRECT says); ":": a missing value answered apart.
  std::string letters = std::string("-:") + rules.letters;
  if (rules.help.shortOption) letters += 'h';
  const std::string ownLetters = letters.substr(2);
  opterr = 0;
  optind = 0;  // glibc starts afresh
  for (;;) {
    // Every option read so far was a whole argument, so the next one starts
    // at optind (1 before the first call).
    const int at = optind == 0 ? 1 : optind;
    if (at < argc && OutsideOurForms(argv[at], ownLetters))
      Fail(rules.status, "%s", rules.unknownOption(argv[at]).c_str());
    const int answer = getopt_long(argc, argv, letters.c_str(), kLongOptions, nullptr);
    if (answer == -1) break;
    switch (answer) {
      case 1:
        take('\0', optarg);
        break;
      case kLongHelp:
      case 'h':
        AnswerHelp(rules.help);
      case '?':
        Fail(rules.status, "%s", rules.unknownOption(argv[at]).c_str());
      case ':':
        Fail(rules.status, "%s", rules.missingValue(static_cast<char>(optopt)).c_str());
      default:
        take(static_cast<char>(answer), optarg);
        break;
    }
  }
  for (int i = optind; i < argc; ++i) take('\0', argv[i]);
}

}  // namespace common
