/*
 * Checks texts that must keep a fixed width: an address with up to four bytes, padded with blanks
 * to 16 characters, and the instruction table's words for operand size and mode, where numbers
 * outside the table give question marks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progasm/program.h"

namespace progasm {
namespace {

TEST(FormatByteField, SixteenCharactersForEachCount) {
  const uint8_t bytes[] = {0x01, 0xAB, 0x0C, 0xFF};
  const struct {
    int n;
    const char* field;
  } cases[] = {
      {0, "                "},
      {1, "0100 01         "},
      {2, "0100 01 AB      "},
      {3, "0100 01 AB 0C   "},
      {4, "0100 01 AB 0C FF"},
  };
  for (const auto& c : cases) {
    // Zeroed and one longer than the field, so the string made below ends there.
    char field[kFieldWidth + 1] = {};
    FormatByteField(0x0100, bytes, c.n, field);
    EXPECT_EQ(std::string(field), c.field) << c.n;
  }
  // An address near the top of 16 bits still takes four digits.
  char field[kFieldWidth + 1] = {};
  FormatByteField(0xFFFE, bytes, 1, field);
  EXPECT_EQ(std::string(field), "FFFE 01         ");
}

TEST(InstructionTableTexts, RowsAndOutOfRange) {
  EXPECT_STREQ(OperandSizeText(0), "    ");
  EXPECT_STREQ(OperandSizeText(1), "xx  ");
  EXPECT_STREQ(OperandSizeText(2), "xxxx");
  EXPECT_STREQ(OperandSizeText(7), "????");
  EXPECT_STREQ(OperandSizeText(-1), "????");
  EXPECT_STREQ(ModeText(0), "   ");
  EXPECT_STREQ(ModeText(1), "pcr");
  EXPECT_STREQ(ModeText(2), "???");
  EXPECT_STREQ(ModeText(100), "???");
}

}  // namespace
}  // namespace progasm
