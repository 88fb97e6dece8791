/*
 * Pins the text forms of words and the parts of an address to fixed values.
 */
#include <gtest/gtest.h>

#include "romcheck/romcheck.h"

namespace romcheck {
namespace {

TEST(DescribeWord, FieldsAsTheSourceWritesThem) {
  EXPECT_EQ(DescribeWord(0xC1DE25), "reg=5 fun=17 nadr=1 wr");
  EXPECT_EQ(DescribeWord(0xC0F800), "reg=0 fun=0 nadr=0 rm");
  EXPECT_EQ(DescribeWord(0xFFFFFF), "reg=31 fun=31 nadr=63");
  EXPECT_EQ(DescribeWord(0x000000), "reg=0 fun=0 nadr=0 rm wm rr wr ra wi wl wh");
}

TEST(DescribeDifference, OnlyTheFieldsThatDiffer) {
  EXPECT_EQ(DescribeDifference(0xC1DE25, 0xC1DE25), "");
  // Bit order puts rm, bit 10, before nadr, which starts at bit 16.
  EXPECT_EQ(DescribeDifference(0xC0F800, 0xC2FC00), "rm=0/1 nadr=0/2");
  EXPECT_EQ(DescribeDifference(0x000000, 0x800001), "reg=0/1 wh=0/1");
}

TEST(Address, PartsOfALocation) {
  // 412A is 0100 0001 0010 1010 in binary: flag in bit 14, step in bits 8 to 13, opcode below.
  EXPECT_EQ(OpcodeOf(0x412A), 0x2A);
  EXPECT_EQ(StepOf(0x412A), 1);
  EXPECT_EQ(FlagOf(0x412A), 1);
  EXPECT_EQ(AddressOf(0xFF, 63, 1), 0x7FFF);
}

}  // namespace
}  // namespace romcheck
