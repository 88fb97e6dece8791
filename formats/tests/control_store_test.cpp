#include "formats/control_store.h"

#include <gtest/gtest.h>

namespace formats {
namespace {

TEST(ComposeAddress, FieldsAndMasks) {
  EXPECT_EQ(ComposeAddress(0x2A, 1, 1), 0x412A);
  EXPECT_EQ(ComposeAddress(0x1FF, 0, 0), 0x00FF);
  EXPECT_EQ(ComposeAddress(0xFF, 63, 1), 0x7FFF);
  EXPECT_EQ(ComposeAddress(0, 64, 0), 0x0000);
  EXPECT_EQ(ComposeAddress(-1, -1, -1), 0x7FFF);  // bit 15 never set
  EXPECT_EQ(ComposeAddress(0, 0, 2), 0x0000);
  EXPECT_EQ(ComposeAddress(0, 0, 889), 0x4000);
  EXPECT_EQ(OpcodeOf(0x412A), 0x2A);
  EXPECT_EQ(StepOf(0x412A), 1);
  EXPECT_EQ(FlagOf(0x412A), 1);
}

// Word field values in the order of kWordFields: reg, fun, rm, wm, rr, wr,
// ra, wi, nadr, wl, wh.
TEST(ComposeWord, FieldsAndMasks) {
  EXPECT_EQ(ComposeWord({0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 0xC1FC00u);
  EXPECT_EQ(ComposeWord({5, 0x11, 1, 1, 1, 0, 1, 1, 1, 1, 1}), 0xC1DE25u);
  EXPECT_EQ(ComposeWord({33, 0x25, 1, 1, 1, 1, 1, 1, 64, 1, 1}), 0xC0FCA1u);
  EXPECT_EQ(ComposeWord({33, 0x25, 1, 1, 1, 1, 1, 1, -1, 1, 1}), 0xFFFCA1u);
  EXPECT_EQ(ComposeWord({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}), 0xFFFFFFu);  // bits 24 to 31 never set
  EXPECT_EQ(ComposeWord({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0u);
  static_assert(FieldOf(0xC1DE25u, WordFieldNamed("fun")) == 0x11);
  static_assert(FieldOf(0xC1DE25u, WordFieldNamed("wr")) == 0);
}

}  // namespace
}  // namespace formats
