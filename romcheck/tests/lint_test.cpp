/*
 * Checks linting from the bottom up: the control bits a word drives, how rule names are read and
 * kept, and what a small store is reported for. The store tests build a few words of opcode 0 with
 * StoreOf, hand them to FindFaults with a set of rules, and compare the findings by index and
 * exact text. The order and wording of findings are therefore fixed here too.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "romcheck/lint.h"

namespace romcheck {
namespace {

TEST(DrivenControls, AControlIsDrivenAtZero) {
  EXPECT_EQ(DrivenControls(0xC0FC00), 0u);             // every control at rest
  // DE is 1101 1110, so among bits 10 to 15 only bit 13 is clear; the clear bits of reg, fun and
  // nadr do not count.
  EXPECT_EQ(DrivenControls(0xC1DE25), 1u << 13);       // wr named
  EXPECT_EQ(DrivenControls(0x000000), 0xC0FC00u);      // all eight named
  EXPECT_EQ(DrivenControls(0x3F03FF), 0xC0FC00u);      // reg, fun and nadr are not controls
}

TEST(LintRules, NamesAreBreviksControls) {
  struct Case {
    bool exclusive;
    const char* names;
    const char* why;
  } cases[] = {
      {true, "rm,rr", ""},
      {true, "wh,wl,wi,ra", ""},
      {true, "rm", "needs two controls or more, separated by commas"},
      {true, "rm,rm", "names rm twice"},
      {true, "rm,reg", "no control named \"reg\" (the controls are rm wm rr wr ra wi wl wh)"},
      {true, "rm,", "no control named \"\" (the controls are rm wm rr wr ra wi wl wh)"},
      {true, "RM,rr", "no control named \"RM\" (the controls are rm wm rr wr ra wi wl wh)"},
      {false, "wm", ""},
      {false, "nadr", "no control named \"nadr\" (the controls are rm wm rr wr ra wi wl wh)"},
      {false, "wm,wm", "no control named \"wm,wm\" (the controls are rm wm rr wr ra wi wl wh)"},
  };
  for (const Case& c : cases) {
    LintRules rules;
    // AddExclusive splits at commas, so "rm," ends in an empty name; AddNotTwice takes the whole
    // string as one name, so "wm,wm" is unknown rather than a repeat.
    std::string why = c.exclusive ? AddExclusive(rules, c.names) : AddNotTwice(rules, c.names);
    EXPECT_EQ(why, c.why) << c.names;
    // A refused rule must leave both lists empty, an accepted one adds a single entry.
    EXPECT_EQ(rules.exclusive.size() + rules.notTwice.size(), why.empty() ? 1u : 0u) << c.names;
  }
  LintRules rules;
  ASSERT_EQ(AddExclusive(rules, "wh,rm"), "");
  EXPECT_EQ(rules.exclusive[0].bits, (1u << 23) | (1u << 10));
}

TEST(LintRules, ARuleGivenTwiceCountsOnce) {
  LintRules rules;
  // "rr,rm" names the same set as "rm,rr" and adds nothing; "rm,rr,wm" contains that set but is a
  // rule of its own.
  for (const char* names : {"rm,rr", "rr,rm", "rm,rr,wm", "rm,rr"}) ASSERT_EQ(AddExclusive(rules, names), "");
  for (const char* name : {"wm", "wl", "wm"}) ASSERT_EQ(AddNotTwice(rules, name), "");
  ASSERT_EQ(rules.exclusive.size(), 2u);
  EXPECT_EQ(rules.exclusive[0].text, "rm,rr");  // the first of its forms names it
  EXPECT_EQ(rules.exclusive[1].text, "rm,rr,wm");
  ASSERT_EQ(rules.notTwice.size(), 2u);
  EXPECT_EQ(rules.notTwice[0].text, "wm");
  EXPECT_EQ(rules.notTwice[1].text, "wl");
}

// A store of opcode 0 only, from (step, flag, word) triples.
Store StoreOf(std::initializer_list<std::tuple<int, int, uint32_t>> words) {
  Store store;
  for (auto [step, flag, word] : words) {
    store.word[AddressOf(0, step, flag)] = word;
    // A triple given twice would only overwrite the word: repeated is not filled here, so a test
    // that needs it adds the entries itself.
    store.programmed[AddressOf(0, step, flag)] = 1;
  }
  return store;
}

constexpr uint32_t kRest = 0xC0FC00;  // controls at rest, nadr 0
// Not masked, so step must stay within 0 to 63: 64 would land on bit 22, which kRest already sets,
// and read as nadr 0.
constexpr uint32_t Nadr(int step) { return static_cast<uint32_t>(step) << 16; }

TEST(FindFaults, AnUnprogrammedLocationLeadsNowhere) {
  // Step 1 is never written; what the board would run there (FFFFFF) names
  // step 63, which is still dead.
  Store store = StoreOf({{0, 0, kRest | Nadr(1)}, {0, 1, kRest | Nadr(1)}, {63, 0, kRest}, {63, 1, kRest}});
  LintReport report = FindFaults(store, LintRules{});
  // Two findings for the flag words of step 1, then two for step 63. The size is asserted because
  // the lines below index the list.
  ASSERT_EQ(report.findings.size(), 4u);
  EXPECT_EQ(report.findings[0].kind, FindingKind::kUnprogrammed);
  EXPECT_EQ(report.findings[0].text, "unprogrammed: reached by nadr=1 from 0:0,0:1");
  EXPECT_EQ(report.findings[2].kind, FindingKind::kDead);
  EXPECT_EQ(report.findings[2].address, AddressOf(0, 63, 0));
  // Of the 256 opcodes only opcode 0 has a step 0.
  EXPECT_EQ(report.noStepZero.size(), 255u);
}

TEST(FindFaults, AStepThatRepeatsItselfFollowsItself) {
  const uint32_t wm = 1u << 11;
  // Both words lead back to step 0, but only the flag 0 word drives wm, so only 0:0 can follow
  // itself with wm driven again.
  Store store = StoreOf({{0, 0, (kRest & ~wm) | Nadr(0)}, {0, 1, kRest | Nadr(0)}});
  LintRules rules;
  ASSERT_EQ(AddNotTwice(rules, "wm"), "");
  LintReport report = FindFaults(store, rules);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].address, AddressOf(0, 0, 0));
  EXPECT_EQ(report.findings[0].text, "-t wm: driven here and next at 0:0 (nadr=0)");
}

TEST(FindFaults, ALocationGivenTwiceIsReportedLastAtItsLocation) {
  // Step 1 is dead and given twice, its first word with another nadr; step 0
  // is given three times, the same word each time.
  Store store = StoreOf({{0, 0, kRest}, {0, 1, kRest}, {1, 1, kRest | Nadr(1)}});
  // Must be copied before the entries below are added, or it would carry them too.
  const Store near = store;  // the same words, as from the images
  store.repeated.push_back({AddressOf(0, 0, 1), 3, 2, 9, kRest});
  store.repeated.push_back({AddressOf(0, 1, 1), 2, 4, 7, kRest | Nadr(3)});
  LintReport report = FindFaults(store, LintRules{});
  // Step 1 names itself, yet that does not make it live, and its unwritten flag 0 word is not
  // reported. Findings run by address, 4000 before 4100, with the repeat after the dead word at
  // 4100.
  ASSERT_EQ(report.findings.size(), 3u);
  EXPECT_EQ(report.findings[0].address, AddressOf(0, 0, 1));
  EXPECT_EQ(report.findings[0].kind, FindingKind::kTwice);
  EXPECT_EQ(report.findings[0].text,
            "twice: given 3 times, first by record 2, last by record 9; the last word counts, the first is the same");
  EXPECT_EQ(report.findings[1].kind, FindingKind::kDead);
  EXPECT_EQ(report.findings[2].address, AddressOf(0, 1, 1));
  // The value before the slash is from the first word, the one after it from the word that counts.
  EXPECT_EQ(report.findings[2].text,
            "twice: given 2 times, first by record 4, last by record 7; the last word counts, the first differs in "
            "nadr=3/1");
  report = FindFaults(near, LintRules{});
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].kind, FindingKind::kDead);
}

}  // namespace
}  // namespace romcheck
