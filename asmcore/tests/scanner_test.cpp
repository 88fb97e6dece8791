/*
 * Checks how a source line is split into tokens, how an expression becomes a number and when a
 * line counts as having a label. A test first hands its text to Line, then lets the scanner read
 * it from the shared core state, so each scan continues where the last one stopped. Tests that
 * call Use repeat such checks under a second dialect with other separators and number rules.
 */
#include <string>
#include <vector>

#include "asmcore/tests/fixture.h"

namespace asmcore {
namespace {

using fixture::CoreTest;

class ScannerTest : public CoreTest {
 protected:
  // Evaluates one expression of line; an error end of the run with status s
  // answers -100 - s.
  long Eval(const std::string& line) {
    Line(line);
    long v = -1;
    ::testing::internal::CaptureStdout();
    int status = EndStatus([&] { v = EvaluateExpression(); });
    ::testing::internal::GetCapturedStdout();
    // Status 1 gives -101, which no wrapped result can equal: 5-7 is 0xFFFE, not -2.
    return status == kReturned ? v : -100 - status;
  }
  std::vector<std::string> Tokens(const std::string& line) {
    Line(line);
    std::vector<std::string> out;
    for (;;) {
      NextToken();
      // An empty token marks the end of the line and is not stored.
      if (core.token[0] == '\0') return out;
      out.push_back(core.token);
    }
  }
};

constexpr long kError = -101;  // run ended with status 1

struct Case {
  const char* text;
  long value;
};

TEST_F(ScannerTest, ProgramNumbers) {
  // Values keep their low 16 bits: 70000 - 65536 = 4464, and #12345 leaves 0x2345.
  const Case cases[] = {
      {"10", 10},       {"#0A", 10},    {"#a", 10},     {"# 0a", 10},  {"0Ah", 10},
      {"0ah", 10},      {"0x0Ah", 10},  {"#0x0A", 10},  {"#12345", 0x2345}, {"70000", 4464},
      {"65535", 0xFFFF}, {"0FFFFh", 0xFFFF}, {"#FFFF", 0xFFFF},
      {"99999999999999999999", 65535},
      {"1+2-3", 0},     {"1 + 2 - 3", 0}, {"5-7", 0xFFFE},
      {"0A", kError},   {"12x", kError}, {"#", kError}, {"#g", kError}, {"#1g", kError},
      {"0x0A", kError}, {"1a2", kError},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

TEST_F(ScannerTest, ProgramNamesAndPasses) {
  ASSERT_EQ(DefineLabel("FFh", 0x1234), ErrorCode::kNotError);
  EXPECT_EQ(Eval("FFh"), 0x1234);  // a name: it does not start with a digit
  // In pass 1 an unknown name counts as 0, so later+1 is 1; in pass 2 it ends the run.
  core.pass = 1;
  EXPECT_EQ(Eval("later+1"), 1);  // forward reference
  EXPECT_EQ(Eval(""), 0);
  core.pass = 2;
  EXPECT_EQ(Eval("later"), kError);
  EXPECT_EQ(Eval(""), kError);
}

TEST_F(ScannerTest, ExpressionStopsBeforeTheTokenItDoesNotUse) {
  Line("  -1");
  EXPECT_EQ(EvaluateExpression(), 0);  // the keyword "-" as a term
  EXPECT_EQ(core.reader.column, 3);
  EXPECT_EQ(EvaluateExpression(), 1);
  Line("1 , 2");
  EXPECT_EQ(EvaluateExpression(), 1);
  // The comma at column 2 and the blank after it are consumed, but the 2 at column 4 is not.
  EXPECT_EQ(core.reader.column, 4);
}

TEST_F(ScannerTest, ProgramTokens) {
  EXPECT_EQ(Tokens("  db 1,2:x;y"), (std::vector<std::string>{"db", "1", "2", "x"}));
  EXPECT_EQ(Tokens("a#b+c-d"), (std::vector<std::string>{"a", "#", "b", "+", "c", "-", "d"}));
  EXPECT_EQ(Tokens("x=1\x1ay"), (std::vector<std::string>{"x=1"}));
  EXPECT_EQ(Tokens("\xE0\xFF z"), (std::vector<std::string>{"\xE0\xFF", "z"}));
}

TEST_F(ScannerTest, MicroTokensAndNumbers) {
  Use(fixture::kBrevikDialect);
  EXPECT_EQ(Tokens("nadr=3 a,b x:y"),
            (std::vector<std::string>{"nadr", "=", "3", "a,b", "x:y"}));
  // Here a number stops at the first character that is no digit of its base and the rest is
  // ignored, so 12ab is 12 and #0x1A is 0; a # still needs one digit.
  const Case cases[] = {
      {"#1G", 1}, {"12ab", 12}, {"0FFh", 0}, {"#0x1A", 0}, {"70000", 4464},
      {"5-7", 0xFFFE}, {"# ff", 255}, {"#", kError}, {"#g", kError},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

TEST_F(ScannerTest, LabelOnlyInTheFirstColumn) {
  Line("x");
  EXPECT_TRUE(LineHasLabel());
  for (const char* s : {" x", "\tx", ";x", "", "\n", ",x", ":x"}) {
    Line(s);
    EXPECT_FALSE(LineHasLabel()) << s;
  }
  Use(fixture::kBrevikDialect);
  Line(",x");
  EXPECT_TRUE(LineHasLabel());
}

}  // namespace
}  // namespace asmcore
