#include "formats/control_store.h"

#include <gtest/gtest.h>

#include <bit>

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

// The word fields, in the order of the table, cover the 24 bits of a word
// one after the other: no bit left out, none in two fields, each field's
// mask one run of low bits.
TEST(WordFields, TileTheWordInBitOrder) {
  uint32_t covered = 0;
  int next = 0;
  for (const WordField& f : kWordFields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.shift, next);
    EXPECT_EQ(f.mask & (f.mask + 1), 0u) << "mask not one run of low bits";
    EXPECT_EQ(covered & FieldBits(f), 0u) << "bits in two fields";
    EXPECT_EQ(f.control, f.mask == 1);
    EXPECT_EQ(FieldOf(FieldBits(f), f), f.mask);
    EXPECT_EQ(PlaceField(~0u, f), FieldBits(f));
    covered |= FieldBits(f);
    next = f.shift + std::popcount(f.mask);
  }
  EXPECT_EQ(covered, kWordMask);
  EXPECT_EQ(next, 24);
}

}  // namespace
}  // namespace formats
