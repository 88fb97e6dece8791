#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "loadimage/hex2load.h"

namespace loadimage {
namespace {

formats::HexRecord Record(std::uint8_t type, std::uint16_t offset, std::initializer_list<std::uint8_t> data) {
  formats::HexRecord record;
  record.type = type;
  record.offset = offset;
  for (std::uint8_t b : data) record.data[record.count++] = b;
  return record;
}

formats::HexRecord Data(std::uint16_t offset, std::initializer_list<std::uint8_t> data) {
  return Record(formats::kDataRecord, offset, data);
}

class HexImageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetImage(image, 0xFF); }

  // Applies record as line number line, expecting it taken.
  void Take(const formats::HexRecord& record) {
    std::string why;
    ASSERT_TRUE(ApplyRecord(image, record, ++line, why)) << "line " << line << ": " << why;
  }
  // Applies record as the next line, expecting it refused with why.
  void Refuse(const formats::HexRecord& record, const std::string& expected) {
    std::string why;
    EXPECT_FALSE(ApplyRecord(image, record, ++line, why)) << "line " << line;
    EXPECT_EQ(why, expected);
  }

  HexImage image;
  std::uint32_t line = 0;
};

TEST_F(HexImageTest, RecordsInAnyOrderWithAGapAndRepeatedEqualBytes) {
  Take(Data(0x8004, {0x44, 0x55}));
  Take(Data(0x8000, {0x00, 0x11}));
  Take(Data(0x8001, {0x11}));  // the same value again is no conflict
  Take(Record(formats::kEndRecord, 0, {}));
  EXPECT_EQ(image.low, 0x8000u);
  EXPECT_EQ(image.high, 0x8005u);
  EXPECT_EQ(image.given, 4u);
  const std::uint8_t expected[] = {0x00, 0x11, 0xFF, 0xFF, 0x44, 0x55};
  for (unsigned i = 0; i < sizeof expected; ++i) EXPECT_EQ(image.byte[0x8000 + i], expected[i]) << i;
  EXPECT_EQ(image.endLine, 4u);
  EXPECT_FALSE(image.hasStart);
}

TEST_F(HexImageTest, Refusals) {
  Take(Data(0x0100, {1, 2, 3}));
  Refuse(Data(0x0101, {2, 9}), "byte at 0102 given as 09, but as 03 on line 1");
  Refuse(Data(0xFFFE, {1, 2, 3}), "data from FFFE to 10000 runs above address FFFF");
  Refuse(Record(formats::kExtendedSegmentRecord, 0, {0x10, 0x00}), "segment address 1000 moves addresses above FFFF");
  Refuse(Record(formats::kExtendedLinearRecord, 0, {0x00, 0x01}), "linear address 0001 moves addresses above FFFF");
  Refuse(Record(formats::kStartSegmentRecord, 0, {0x10, 0x00, 0x00, 0x00}), "start address 10000 lies above FFFF");
  Refuse(Record(formats::kStartLinearRecord, 0, {0x00, 0x01, 0x00, 0x00}), "start address 10000 lies above FFFF");
  Take(Record(formats::kStartLinearRecord, 0, {0x00, 0x00, 0x01, 0x00}));
  Take(Record(formats::kStartSegmentRecord, 0, {0x00, 0x10, 0x00, 0x00}));  // 0010:0000 is 0100 too
  Refuse(Record(formats::kStartLinearRecord, 0, {0x00, 0x00, 0x01, 0x01}), "start address 0101, but 0100 on line 8");
  Take(Record(formats::kEndRecord, 0, {}));
  Refuse(Data(0x0200, {1}), "record after the end record of line 11");
}

TEST_F(HexImageTest, EndRecordWithoutData) {
  Take(Data(0x0100, {}));  // a data record of no bytes gives nothing
  Refuse(Record(formats::kEndRecord, 0, {}), "end record, but no data before it");
}

// A 16-bit size holds at most 65535 bytes: all 65536 addresses are one too many.
TEST_F(HexImageTest, SixtyFourKilobytesIsOneByteTooMany) {
  Take(Data(0x0000, {0}));
  Take(Data(0xFFFE, {0}));
  Refuse(Data(0xFFFF, {0}), "the image from 0000 to FFFF would be 65536 bytes; a load image holds at most 65535");
  ResetImage(image, 0);
  Take(Data(0xFFFF, {0}));
  Refuse(Data(0x0000, {0}), "the image from 0000 to FFFF would be 65536 bytes; a load image holds at most 65535");
}

TEST_F(HexImageTest, UpperAddressRecordsMoveTheDataThatFollows) {
  Take(Record(formats::kExtendedSegmentRecord, 0, {0x08, 0x00}));  // 0800 * 16 = 8000
  Take(Data(0x0010, {0xAA}));
  Take(Record(formats::kExtendedLinearRecord, 0, {0x00, 0x00}));   // back to 0
  Take(Data(0x0010, {0xBB}));
  Take(Record(formats::kExtendedSegmentRecord, 0, {0x0F, 0xFF}));  // FFF0
  Take(Data(0x000F, {0xCC}));
  Refuse(Data(0x000F, {0xCC, 0xDD}), "data from FFFF to 10000 runs above address FFFF");
  EXPECT_EQ(image.byte[0x8010], 0xAA);
  EXPECT_EQ(image.byte[0x0010], 0xBB);
  EXPECT_EQ(image.byte[0xFFFF], 0xCC);
  EXPECT_EQ(image.low, 0x0010u);
  EXPECT_EQ(image.high, 0xFFFFu);
}

TEST_F(HexImageTest, ResetForgetsEverything) {
  Take(Data(0x0100, {1}));
  Take(Record(formats::kStartLinearRecord, 0, {0, 0, 0x01, 0x00}));
  Take(Record(formats::kEndRecord, 0, {}));
  ResetImage(image, 0x00);
  line = 0;
  Take(Data(0x0100, {2}));
  EXPECT_EQ(image.given, 1u);
  EXPECT_FALSE(image.hasStart);
  EXPECT_EQ(image.endLine, 0u);
  EXPECT_EQ(image.byte[0x0101], 0x00);
}

TEST(ParseNumber, ThreeNotationsAndTheirLimits) {
  const struct {
    const char* text;
    std::uint32_t max;
    bool ok;
    std::uint32_t value;
  } cases[] = {
      {"32768", 0xFFFF, true, 0x8000}, {"0x8000", 0xFFFF, true, 0x8000}, {"0X80ff", 0xFFFF, true, 0x80FF},
      {"8000h", 0xFFFF, true, 0x8000}, {"ffH", 0xFF, true, 0xFF},         {"0", 0xFF, true, 0},
      {"65535", 0xFFFF, true, 0xFFFF}, {"65536", 0xFFFF, false, 0},       {"10000h", 0xFFFF, false, 0},
      {"256", 0xFF, false, 0},         {"0x100", 0xFF, false, 0},         {"99999999999999", 0xFFFF, false, 0},
      {"", 0xFFFF, false, 0},          {"0x", 0xFFFF, false, 0},          {"h", 0xFFFF, false, 0},
      {"-1", 0xFFFF, false, 0},        {"12a", 0xFFFF, false, 0},         {"8000 ", 0xFFFF, false, 0},
      {"0x8000h", 0xFFFF, false, 0},   {"+5", 0xFFFF, false, 0},
  };
  for (const auto& c : cases) {
    std::uint32_t value = 12345;
    EXPECT_EQ(ParseNumber(c.text, c.max, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace loadimage
