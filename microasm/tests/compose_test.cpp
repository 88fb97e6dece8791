/*
 * Checks that composing an address or a word cuts each field to its mask before shifting it, so an
 * oversized value cannot spill into its neighbours.
 */
#include <gtest/gtest.h>

#include "microasm/microcode.h"

namespace microasm {
namespace {

TEST(ComposeMicroAddress, FieldsAndMasks) {
  EXPECT_EQ(ComposeMicroAddress(0x2A, 1, 1), 0x412A);
  EXPECT_EQ(ComposeMicroAddress(0x1FF, 0, 0), 0x00FF);
  EXPECT_EQ(ComposeMicroAddress(0xFF, 63, 1), 0x7FFF);
  EXPECT_EQ(ComposeMicroAddress(0, 64, 0), 0x0000);
  EXPECT_EQ(ComposeMicroAddress(-1, -1, -1), 0x7FFF);  // bit 15 never set
  EXPECT_EQ(ComposeMicroAddress(0, 0, 2), 0x0000);
  // 889 is odd, so its lowest bit sets bit 14.
  EXPECT_EQ(ComposeMicroAddress(0, 0, 889), 0x4000);
}

TEST(ComposeMicroWord, FieldsAndMasks) {
  FieldValues rest;
  rest.nadr = 1;
  // Controls resting at 1 give 0xC0FC00; nadr 1 adds 0x010000.
  EXPECT_EQ(ComposeMicroWord(rest), 0xC1FC00u);
  FieldValues f = rest;
  f.reg = 5;
  f.fun = 0x11;
  f.wr = 0;
  // reg and fun add 0x225, and wr at 0 clears bit 13.
  EXPECT_EQ(ComposeMicroWord(f), 0xC1DE25u);
  f = rest;
  f.reg = 33;
  f.fun = 0x25;
  f.nadr = 64;
  // 33 is cut to 1, 0x25 to 5 and 64 to 0.
  EXPECT_EQ(ComposeMicroWord(f), 0xC0FCA1u);
  f.nadr = -1;
  EXPECT_EQ(ComposeMicroWord(f), 0xFFFCA1u);
  FieldValues all;
  all.reg = all.fun = all.nadr = -1;
  all.rm = all.wm = all.rr = all.wr = all.ra = all.wi = all.wl = all.wh = -1;
  EXPECT_EQ(ComposeMicroWord(all), 0xFFFFFFu);  // bits 24 to 31 never set
  FieldValues zero;
  zero.rm = zero.wm = zero.rr = zero.wr = zero.ra = zero.wi = zero.wl = zero.wh = 0;
  EXPECT_EQ(ComposeMicroWord(zero), 0u);
}

}  // namespace
}  // namespace microasm
