/*
 * Runs common::ReadOptions and common::ReadCommandOptions on small argument lists and checks what
 * they hand on, in what order, and what they refuse. Read and ReadCommand put a program name in
 * front, run the reader inside inprocess::RunProgram and gather the callback's calls into one
 * string, which the tables of cases spell out. A refusal's wording comes back through the shared
 * variable refused, which both helpers clear first, so a test has to look at it before the next
 * reading.
 */
#include "common/options.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/inprocess/in_process.h"

namespace {

// What the rules were asked to word, the last refusal's.
std::string refused;

std::string Unknown(std::string_view argument) {
  refused = "unknown " + std::string(argument);
  return "";
}

std::string Missing(char letter) {
  refused = std::string("missing ") + letter;
  return "";
}

constexpr common::ProgramHelp kHelp = {"hex2load", "", true};  // a name of the list
// In getopt's notation a colon after a letter asks for a value, so e and f both take one; 3 is the
// status the tests expect of a refused reading.
constexpr common::OptionRules kRules = {"e:f:", kHelp, 3, Unknown, Missing};

struct Reading {
  int status;         // inprocess::kReturned when the reading returned
  std::string taken;  // "e=5 name=a ...", in the order handed on
};

Reading Read(std::vector<std::string> args) {
  args.insert(args.begin(), "options_test");
  Reading reading;
  refused.clear();
  reading.status = inprocess::RunProgram(
      [&](int argc, char** argv) {
        // The string lives outside the run, so what was handed on before a refusal is still there
        // afterwards.
        common::ReadOptions(argc, argv, kRules, [&](char letter, const char* value) {
          // The letter '\0' marks a name. The value needs no null check here, as both letters of
          // kRules take one.
          reading.taken += (letter == '\0' ? std::string("name") : std::string(1, letter)) + "=" + value + " ";
        });
      },
      args);
  return reading;
}

TEST(ReadOptions, HandsOnOptionsAndNamesInTheirOrder) {
  struct Case {
    std::vector<std::string> args;
    const char* taken;
  };
  // A value may start with a dash: "-f" "-x" gives f=-x. "-" and "" are names, and after the first
  // "--" everything is a name, even a second "--".
  const Case cases[] = {
      {{"-e5", "a", "-f", "-x", "b"}, "e=5 name=a f=-x name=b "},
      {{"a", "-e", "1", "-e", "2"}, "name=a e=1 e=2 "},
      {{"-", "", "--", "-e", "--help", "--"}, "name=- name= name=-e name=--help name=-- "},
      {{"a", "--", "b"}, "name=a name=b "},
  };
  for (const Case& c : cases) {
    const Reading got = Read(c.args);
    EXPECT_EQ(got.status, inprocess::kReturned) << c.taken;
    EXPECT_EQ(got.taken, c.taken);
  }
}

TEST(ReadOptions, KeepsTheOrderWherePosixlyCorrectIsSet) {
  // With this set, getopt stops at the first name and would leave "-e" "1" unread; the reader must
  // still give e=1.
  setenv("POSIXLY_CORRECT", "1", 1);
  const Reading got = Read({"a", "-e", "1", "b"});
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(got.taken, "name=a e=1 name=b ");
}

TEST(ReadOptions, RefusesEveryOtherFormBeforeWhatFollowsIt) {
  struct Case {
    std::vector<std::string> args;
    const char* refused;
    const char* takenBefore;
  };
  // getopt_long would take an unambiguous start such as "--he" for "--help"; here it is refused.
  // In the first case a is handed on, but the -e1 after the refused -x5 is not.
  const Case cases[] = {
      {{"a", "-x5", "-e1"}, "unknown -x5", "name=a "},
      {{"-hx"}, "unknown -hx", ""},
      {{"--he"}, "unknown --he", ""},
      {{"--hel", "-h"}, "unknown --hel", ""},
      {{"--help=1"}, "unknown --help=1", ""},
      {{"--e", "5"}, "unknown --e", ""},
      {{"---help"}, "unknown ---help", ""},
      {{"-:"}, "unknown -:", ""},
      {{"a", "b", "-f"}, "missing f", "name=a name=b "},
  };
  for (const Case& c : cases) {
    const Reading got = Read(c.args);
    EXPECT_EQ(got.status, 3) << c.refused;
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(got.taken, c.takenBefore) << c.refused;
  }
}

TEST(ReadOptions, ASecondReadingStartsAfresh) {
  // The first ends inside "-x5", where getopt would read on at "5".
  EXPECT_EQ(Read({"-x5", "a"}).status, 3);
  const Reading got = Read({"-e7", "a"});
  EXPECT_EQ(got.status, inprocess::kReturned);
  EXPECT_EQ(got.taken, "e=7 name=a ");
}

// The command forms: the options before the names, values apart.
struct CommandReading {
  int status;         // inprocess::kReturned when the reading returned
  std::string taken;  // "f=5 v= ...", the options in the order handed on (v none)
  // The program name counts as index 0, so 1 is the first argument; -1 stays when a refusal ends
  // the reading before the assignment.
  int first = -1;     // the index of the first name
};

CommandReading ReadCommand(common::CommandOptions options, std::vector<std::string> args) {
  const common::CommandOptionRules rules = {"vf:", options, 3, Unknown, Missing};
  args.insert(args.begin(), "command");
  CommandReading reading;
  refused.clear();
  reading.status = inprocess::RunProgram(
      [&](int argc, char** argv) {
        reading.first = common::ReadCommandOptions(argc, argv, rules, [&](char letter, const char* value) {
          // v takes no value, and a null pointer must not be added to a std::string, so it shows
          // as "v= ".
          reading.taken += std::string(1, letter) + "=" + (value ? value : "") + " ";
        });
      },
      args);
  return reading;
}

using common::CommandOptions;

TEST(ReadCommandOptions, TakesTheOptionsBeforeTheFirstName) {
  struct Case {
    CommandOptions options;
    std::vector<std::string> args;
    const char* taken;
    int first;
  };
  // In the first case -f takes "-v" and later "--" as its values, which leaves a at index 6. With
  // no name, the index is one past the last argument. kOneOfOursFirst reads one option at most,
  // and anything else in first place, even "-x" or an -f without its value, gives index 1 and no
  // refusal.
  const Case cases[] = {
      {CommandOptions::kDashAndMore, {"-f", "-v", "-v", "-f", "--", "a", "-v"}, "f=-v v= f=-- ", 6},
      {CommandOptions::kDashAndMore, {"-v", "-", "-v"}, "v= ", 2},
      {CommandOptions::kDashAndMore, {"", "-v"}, "", 1},
      {CommandOptions::kDashAndMore, {}, "", 1},
      {CommandOptions::kEveryDash, {"-v", "-f", "", "a", "-x"}, "v= f= ", 4},
      {CommandOptions::kOneOfOursFirst, {"-f", "1", "-f", "2"}, "f=1 ", 3},
      {CommandOptions::kOneOfOursFirst, {"-v", "-v"}, "v= ", 2},
      {CommandOptions::kOneOfOursFirst, {"-f"}, "", 1},
      {CommandOptions::kOneOfOursFirst, {"-f1", "a"}, "", 1},
      {CommandOptions::kOneOfOursFirst, {"-x", "-f", "1"}, "", 1},
      {CommandOptions::kOneOfOursFirst, {"--", "a"}, "", 1},
      {CommandOptions::kOneOfOursFirst, {"--help"}, "", 1},
      {CommandOptions::kOneOfOursFirst, {"a", "-f", "1"}, "", 1},
  };
  for (const Case& c : cases) {
    const CommandReading got = ReadCommand(c.options, c.args);
    EXPECT_EQ(got.status, inprocess::kReturned) << c.taken;
    EXPECT_EQ(got.taken, c.taken);
    EXPECT_EQ(got.first, c.first) << c.taken;
  }
}

TEST(ReadCommandOptions, RefusesEveryOtherFormBeforeWhatFollowsIt) {
  struct Case {
    CommandOptions options;
    std::vector<std::string> args;
    const char* refused;
    const char* takenBefore;
  };
  // Joined forms such as -f5 and -vv are refused here, though ReadOptions takes -e5. A lone "-" is
  // refused under kEveryDash but is a name under kDashAndMore.
  const Case cases[] = {
      {CommandOptions::kDashAndMore, {"-v", "-f5", "-v"}, "unknown -f5", "v= "},
      {CommandOptions::kDashAndMore, {"-vv"}, "unknown -vv", ""},
      {CommandOptions::kDashAndMore, {"-x", "a"}, "unknown -x", ""},
      {CommandOptions::kDashAndMore, {"-h"}, "unknown -h", ""},
      {CommandOptions::kDashAndMore, {"--help"}, "unknown --help", ""},
      {CommandOptions::kDashAndMore, {"--", "a"}, "unknown --", ""},
      {CommandOptions::kDashAndMore, {"-:"}, "unknown -:", ""},
      {CommandOptions::kDashAndMore, {"-v", "-f"}, "missing f", "v= "},
      {CommandOptions::kEveryDash, {"-v", "-", "a"}, "unknown -", "v= "},
      {CommandOptions::kEveryDash, {"--v"}, "unknown --v", ""},
  };
  for (const Case& c : cases) {
    const CommandReading got = ReadCommand(c.options, c.args);
    EXPECT_EQ(got.status, 3) << c.refused;
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(got.taken, c.takenBefore) << c.refused;
  }
}

TEST(ReadCommandOptions, ReadingsOfBothFormsFollowEachOtherAfresh) {
  // Each reading ends where getopt would read on inside "-x5" or "-f5".
  EXPECT_EQ(Read({"-x5", "a"}).status, 3);
  EXPECT_EQ(ReadCommand(CommandOptions::kDashAndMore, {"-f5", "a"}).status, 3);
  const CommandReading command = ReadCommand(CommandOptions::kDashAndMore, {"-v", "a", "-v"});
  EXPECT_EQ(command.taken, "v= ");
  EXPECT_EQ(command.first, 2);
  // The command reading stopped at its first name; this one must again find an option between
  // names.
  const Reading got = Read({"a", "-e7", "b"});
  EXPECT_EQ(got.status, inprocess::kReturned);
  EXPECT_EQ(got.taken, "name=a e=7 name=b ");
}

}  // namespace
