#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progasm/program.h"

namespace progasm {
namespace {

std::string Record(uint16_t address, const std::vector<uint8_t>& data) {
  char text[kRecordTextMax];
  std::size_t n = FormatDataRecord(address, data.data(), static_cast<int>(data.size()), text);
  EXPECT_LE(n, kRecordTextMax);
  return std::string(text, n);
}

TEST(FormatDataRecord, KnownRecords) {
  EXPECT_EQ(Record(0x0100, {1, 2, 3}), ":03010000010203F6\n");
  EXPECT_EQ(Record(0x0000, {'H', 'e', 'l', 'l', 'o'}), ":0500000048656C6C6F07\n");
  EXPECT_EQ(Record(0x8000, {1}), ":01800000017E\n");
  std::vector<uint8_t> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(Record(0x0010, sixteen), ":10001000000102030405060708090A0B0C0D0E0F68\n");
  EXPECT_EQ(Record(0xFFFF, std::vector<uint8_t>(16, 0xFF)),
            ":10FFFF00" + std::string(32, 'F') + "02\n");
}

TEST(RecordChecksum, SumOfAllBytesIsZeroModulo256) {
  const uint8_t data[] = {0x80, 0x7F, 0x00, 0xFF};
  for (uint16_t address : {0x0000, 0x00FF, 0x1234, 0xFF00, 0xFFFF}) {
    for (int count = 1; count <= 4; ++count) {
      unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFFu);
      for (int i = 0; i < count; ++i) sum += data[i];
      EXPECT_EQ((sum + RecordChecksum(address, data, count)) & 0xFFu, 0u)
          << address << " " << count;
    }
  }
  const uint8_t zero[] = {0};
  EXPECT_EQ(RecordChecksum(0x0000, zero, 0), 0x00);  // 256 - 0 cut to a byte
}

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
    char field[kFieldWidth + 1] = {};
    FormatByteField(0x0100, bytes, c.n, field);
    EXPECT_EQ(std::string(field), c.field) << c.n;
  }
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
