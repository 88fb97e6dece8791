#include <string>
#include <vector>

#include "asmcore/tests/fixture.h"

namespace asmcore {
namespace {

using fixture::CoreTest;

TEST(HashName, KnownValues) {
  EXPECT_EQ(HashName("org"), 1715);
  EXPECT_EQ(HashName("db"), 1898);
  EXPECT_EQ(HashName("+"), 43);
  EXPECT_EQ(HashName("-"), 45);
  EXPECT_EQ(HashName("\xE0"), 504);  // the byte counts as -32
  EXPECT_EQ(HashName(""), 0);
}

TEST(CompareNames, AsciiOrderAndPrefixes) {
  EXPECT_LT(CompareNames("Alpha", "al"), 0);
  EXPECT_LT(CompareNames("al", "alpha"), 0);
  EXPECT_GT(CompareNames("beta", "alpha"), 0);
  EXPECT_EQ(CompareNames("x", "x"), 0);
  // The signed difference of the first differing bytes decides.
  EXPECT_LT(CompareNames("\x7F", "\x80"), 0);
  EXPECT_GT(CompareNames("\x10", "\xF0"), 0);
  EXPECT_LT(CompareNames("a", "a\x90"), 0);
}

// Finds n names that hash to the given slot.
std::vector<std::string> NamesAt(int slot, int n) {
  std::vector<std::string> names;
  for (int i = 0; names.size() < static_cast<size_t>(n); ++i) {
    std::string s = std::to_string(i);
    s.insert(0, 1, 'n');
    if (HashName(s.c_str()) == slot) names.push_back(s);
  }
  return names;
}

TEST_F(CoreTest, DefineResultsInTheirOrder) {
  EXPECT_EQ(DefineLabel("abcdefghijklmnopqrs", 1), 0);   // 19 characters
  EXPECT_EQ(DefineLabel("abcdefghijklmnopqrst", 1), 3);  // 20
  EXPECT_EQ(DefineLabel("+", 1), 2);                     // a keyword
  EXPECT_EQ(DefineLabel("abcdefghijklmnopqrs", 2), 2);
  EXPECT_EQ(DefineEntry("abcdefghijklmnop", SymbolKind::Instruction, 0, 0, 0), 3);
  EXPECT_EQ(DefineEntry("abcdefghijklmno", SymbolKind::Instruction, 7, 1, 0), 0);
  int slot = FindSymbol("abcdefghijklmno");
  ASSERT_NE(slot, kNotFound);
  EXPECT_EQ(Slot(slot).kind, SymbolKind::Instruction);
  EXPECT_EQ(Slot(slot).first, 1);
}

TEST_F(CoreTest, CollisionsProbeOnAndWrapPastTheLastSlot) {
  auto names = NamesAt(kSymbolSlots - 1, 2);
  ASSERT_EQ(DefineLabel(names[0].c_str(), 10), 0);
  ASSERT_EQ(DefineLabel(names[1].c_str(), 20), 0);
  EXPECT_EQ(FindSymbol(names[0].c_str()), kSymbolSlots - 1);
  EXPECT_EQ(FindSymbol(names[1].c_str()), 0);
  EXPECT_EQ(ValueOf(names[1].c_str()), 20);
}

TEST_F(CoreTest, FullTableAnswersNineAndLookupsEnd) {
  int defined = 2;  // the two operators
  for (int i = 0; defined < kSymbolSlots; ++i) {
    std::string s = std::to_string(i);
    s.insert(0, 1, 'l');
    ASSERT_EQ(DefineLabel(s.c_str(), i), 0);
    ++defined;
  }
  EXPECT_EQ(DefineLabel("onemore", 0), 9);
  EXPECT_EQ(FindSymbol("onemore"), kNotFound);
  EXPECT_EQ(FindFreeSlot("onemore"), kNotFound);
}

TEST_F(CoreTest, ValueOfAndLookupMissedFlag) {
  EXPECT_EQ(ValueOf("+"), 0);
  EXPECT_FALSE(core.lastLookupMissed);
  EXPECT_EQ(ValueOf("nowhere"), 0);
  EXPECT_TRUE(core.lastLookupMissed);
  EXPECT_EQ(UpdateValue("nowhere", 3), 1);
  ASSERT_EQ(DefineLabel("here", 3), 0);
  EXPECT_EQ(UpdateValue("here", -2), 0);
  EXPECT_EQ(ValueOf("here"), -2);
}

TEST_F(CoreTest, KeywordThatCannotBeRegisteredIsFatal) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(EndStatus([] { DefineKeyword("+", 0, 0); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "KeyWord Define Error\n\n");
}

TEST_F(CoreTest, SortPutsLabelsInByteOrder) {
  for (const char* n : {"beta", "Alpha", "alpha", "al"}) ASSERT_EQ(DefineLabel(n, 1), 0);
  SortSymbols();
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) order.push_back(Slot(core.sortedIndex[i]).name);
  EXPECT_EQ(order, (std::vector<std::string>{"+", "-", "Alpha", "al", "alpha", "beta"}));
}

}  // namespace
}  // namespace asmcore
