#include <string>
#include <utility>
#include <vector>

#include "asmcore/definitions.h"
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
  EXPECT_EQ(DefineLabel("abcdefghijklmnopqrs", 1), ErrorCode::kNotError);   // 19 characters
  EXPECT_EQ(DefineLabel("abcdefghijklmnopqrst", 1), ErrorCode::kLabelNameTooLong);  // 20
  EXPECT_EQ(DefineLabel("+", 1), ErrorCode::kDoubleDefinedLabel);                     // a keyword
  EXPECT_EQ(DefineLabel("abcdefghijklmnopqrs", 2), ErrorCode::kDoubleDefinedLabel);
  // dm makes a label an instruction, whose name has room for 15 characters.
  ASSERT_EQ(DefineLabel("abcdefghijklmnop", 0), ErrorCode::kNotError);  // 16
  ASSERT_EQ(DefineLabel("abcdefghijklmno", 0), ErrorCode::kNotError);   // 15
  Line(" 7,1\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(EndStatus([] { DmStatement(FindSymbol("abcdefghijklmnop")); }), 1);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Error 3:"), std::string::npos);
  Line(" 7,1\n");
  const int slot = FindSymbol("abcdefghijklmno");
  ASSERT_NE(slot, kNotFound);
  DmStatement(slot);
  EXPECT_EQ(Slot(slot).kind, SymbolKind::kInstruction);
  EXPECT_EQ(Slot(slot).value, 7);
  EXPECT_EQ(Slot(slot).first, 1);
}

TEST_F(CoreTest, CollisionsProbeOnAndWrapPastTheLastSlot) {
  auto names = NamesAt(kSymbolSlots - 1, 2);
  ASSERT_EQ(DefineLabel(names[0].c_str(), 10), ErrorCode::kNotError);
  ASSERT_EQ(DefineLabel(names[1].c_str(), 20), ErrorCode::kNotError);
  EXPECT_EQ(FindSymbol(names[0].c_str()), kSymbolSlots - 1);
  EXPECT_EQ(FindSymbol(names[1].c_str()), 0);
  EXPECT_EQ(Slot(FindSymbol(names[1].c_str())).value, 20);
}

TEST_F(CoreTest, FullTableAnswersNineAndLookupsEnd) {
  int defined = 2;  // the two operators
  for (int i = 0; defined < kSymbolSlots; ++i) {
    std::string s = std::to_string(i);
    s.insert(0, 1, 'l');
    ASSERT_EQ(DefineLabel(s.c_str(), i), ErrorCode::kNotError);
    ++defined;
  }
  EXPECT_EQ(DefineLabel("onemore", 0), ErrorCode::kTooMuchLabels);
  EXPECT_EQ(FindSymbol("onemore"), kNotFound);
  EXPECT_EQ(FindFreeSlot("onemore"), kNotFound);
}

// Names are compared a word at a time; every length up to the longest must
// still tell a name from its prefixes, its extensions and a change in its
// last byte, whether given as a string or as the token the scanner read.
TEST_F(CoreTest, LookupsOfEveryLengthMatchOnlyTheWholeName) {
  const std::string full = "abcdefghijklmnopqrs";  // kLabelNameMax characters
  for (std::size_t n = 1; n <= full.size(); ++n)
    ASSERT_EQ(DefineLabel(full.substr(0, n).c_str(), static_cast<int>(n)), ErrorCode::kNotError);
  auto viaToken = [&](const std::string& name) {
    Line(name + "\n");
    NextToken();
    return FindToken();
  };
  for (std::size_t n = 1; n <= full.size(); ++n) {
    const std::string name = full.substr(0, n);
    const int slot = FindSymbol(name.c_str());
    ASSERT_NE(slot, kNotFound) << name;
    EXPECT_EQ(Slot(slot).value, static_cast<int>(n)) << name;
    EXPECT_EQ(viaToken(name), slot) << name;
    std::string changed = name;
    changed.back() = 'X';
    EXPECT_EQ(FindSymbol(changed.c_str()), kNotFound) << changed;
    EXPECT_EQ(viaToken(changed), kNotFound) << changed;
  }
  EXPECT_EQ(FindSymbol((full + "t").c_str()), kNotFound);
  EXPECT_EQ(viaToken(full + "t"), kNotFound);
}

// A name of the given length and its extension by one character that hash
// to the same slot, so a lookup of the name probes the extension first.
std::pair<std::string, std::string> PrefixSharingSlot(std::size_t length) {
  for (unsigned i = 0;; ++i) {
    std::string name(length, 'q');  // i in base 26 at the end
    for (unsigned k = i, j = 0; k > 0 && j < length; k /= 26, ++j)
      name[length - 1 - j] = static_cast<char>('a' + k % 26);
    for (char c = 'a'; c <= 'z'; ++c) {
      const std::string longer = name + c;
      if (HashName(longer.c_str()) == HashName(name.c_str())) return {name, longer};
    }
  }
}

TEST_F(CoreTest, AbsentNameIsNotFoundInItsExtensionAtItsSlot) {
  for (std::size_t length : {3, 6, 7, 8, 12, 18}) {
    Use(fixture::kTolvoDialect);
    const auto [name, longer] = PrefixSharingSlot(length);
    ASSERT_EQ(DefineLabel(longer.c_str(), 1), ErrorCode::kNotError);
    EXPECT_EQ(FindSymbol(name.c_str()), kNotFound) << name;
    Line(name + "\n");
    NextToken();
    EXPECT_EQ(FindToken(), kNotFound) << name;
    ASSERT_EQ(DefineLabel(name.c_str(), 2), ErrorCode::kNotError);
    EXPECT_EQ(Slot(FindSymbol(name.c_str())).value, 2) << name;
    EXPECT_EQ(Slot(FindSymbol(longer.c_str())).value, 1) << longer;
  }
}

TEST_F(CoreTest, UpdateValueOfPresentNamesOnly) {
  EXPECT_EQ(UpdateValue("nowhere", 3), ErrorCode::kNotDefinedLabel);
  ASSERT_EQ(DefineLabel("here", 3), ErrorCode::kNotError);
  EXPECT_EQ(UpdateValue("here", -2), ErrorCode::kNotError);
  EXPECT_EQ(Slot(FindSymbol("here")).value, -2);
}

TEST_F(CoreTest, KeywordThatCannotBeRegisteredIsFatal) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(EndStatus([] { DefineKeyword("+", 0, 0); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "KeyWord Define Error\n\n");
}

TEST_F(CoreTest, SortPutsLabelsInByteOrder) {
  for (const char* n : {"beta", "Alpha", "alpha", "al"}) ASSERT_EQ(DefineLabel(n, 1), ErrorCode::kNotError);
  SortSymbols(false);
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) order.push_back(Slot(core.sortedIndex[i]).name);
  EXPECT_EQ(order, (std::vector<std::string>{"+", "-", "Alpha", "al", "alpha", "beta"}));
}

}  // namespace
}  // namespace asmcore
