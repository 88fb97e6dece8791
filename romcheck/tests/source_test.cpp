/*
 * Fixes the text romcheck writes for a store, first the operands of single words and then a whole
 * source compared byte for byte, tabs included. A change to the layout or the order of statements
 * shows up here.
 */
#include <gtest/gtest.h>

#include "romcheck/source.h"

namespace romcheck {
namespace {

// The step matters as much as the word: nadr=0 is written at step 1, whose reset gives 2, but left
// out at step 63, where 63 + 1 wraps to 0.
TEST(SourceOperands, OnlyWhatTheResetDoesNotGive) {
  struct Case {
    uint32_t word;
    int step;
    const char* operands;
  } cases[] = {
      {0xC0FC00 | 1u << 16, 0, ""},      // every field at rest
      {0xC1DE25, 0, "reg=5 fun=17 wr"},  // nadr 1 is the next step
      {0xC0F800, 1, "nadr=0 rm"},
      {0xC0FC00, 63, ""},  // the reset of step 63 leads to 0
      {0xC0FC00 | 63u << 16, 63, "nadr=63"},
      {0xFFFFFF, 62, "reg=31 fun=31"},
      {0x000000, 5, "nadr=0 rm wm rr wr ra wi wl wh"},
  };
  for (const Case& c : cases) EXPECT_EQ(SourceOperands(c.word, c.step), c.operands) << std::hex << c.word;
}

TEST(WriteSource, StatementsFollowTheFlowOfTheStore) {
  Store store;
  store.label = "w.zep";
  auto put = [&](int opcode, int step, int flag, uint32_t word) {
    store.word[AddressOf(opcode, step, flag)] = word;
    store.programmed[AddressOf(opcode, step, flag)] = 1;
  };
  put(0, 0, 0, 0xC1FC00);  // step 0 of opcode 0: inst and adr as the pass begins
  put(0, 0, 1, 0xC1FC00);
  // Put in the opposite order to the flags on purpose of no effect: the writer goes by address and
  // gives flag 1 first.
  put(0, 1, 1, 0xC0F800);  // words that differ
  put(0, 1, 0, 0xC2FC00);
  // Step 2 is empty, so the count stands at 2 and `set adr 3` is needed.
  put(0, 3, 0, 0xFFFFFF);  // a gap, then one flag only
  put(0x2A, 63, 1, 0xC0FC00);
  // After step 63 the count stands at 64, which matches no step, so even step 0 needs its `set adr
  // 0`.
  put(0x2B, 0, 0, 0xC1FC00);
  store.repeated.push_back({.address = AddressOf(0x2A, 63, 1), .times = 3});
  EXPECT_EQ(WriteSource(store),
            "; Brevik source of the control store in w.zep\n"
            "; written by romcheck source: Brevik assembles it to the same store\n"
            "\n"
            "\tcode\t\t\t\t\t; 0000 C1FC00 4000 C1FC00\n"
            "\tif flg=1 nadr=0 rm\t\t\t; 4100 C0F800\n"
            "\telse flg=0\t\t\t\t; 0100 C2FC00\n"
            "\tset adr 3\n"
            "\tcode flg=0 reg=31 fun=31 nadr=63\t; 0300 FFFFFF\n"
            "\n"
            "\tset inst #2A\n"
            "\tset adr 63\n"
            "; location 7F2A is given 3 times in the object file; the last word counts\n"
            "\tcode flg=1\t\t\t\t; 7F2A C0FC00\n"
            "\n"
            "\tset inst #2B\n"
            "\tset adr 0\n"
            "\tcode flg=0\t\t\t\t; 002B C1FC00\n");
}

}  // namespace
}  // namespace romcheck
