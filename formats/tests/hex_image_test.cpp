/*
 * Applies records one at a time to an image, or reads whole files into one, and checks the bytes,
 * bounds and counts that result and the wording of each refusal. In the fixture, image and line
 * carry over from one Take or Refuse to the next, so the order of the calls decides both the
 * outcome and the line numbers in the expected messages. The ReadHexFile tests use no fixture:
 * they write their text to a temporary file and read it with a fresh image.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <string>

#include "formats/intel_hex.h"
#include "formats/load_image.h"

namespace formats {
namespace {

// Fills data from the front and relies on a new record starting with count 0. No checksum is made,
// as ApplyRecord takes records that are already decoded.
HexRecord Record(std::uint8_t type, std::uint16_t offset, std::initializer_list<std::uint8_t> data) {
  HexRecord record;
  record.type = type;
  record.offset = offset;
  for (std::uint8_t b : data) record.data[record.count++] = b;
  return record;
}

HexRecord Data(std::uint16_t offset, std::initializer_list<std::uint8_t> data) {
  return Record(kDataRecord, offset, data);
}

// The rules of hex2load: a load image's size word bounds the span.
constexpr HexImageRules kLoadImageRules = {0xFF, kMaxLoadImageSize};

class HexImageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetImage(image, kLoadImageRules); }

  // Applies record as line number line, expecting it taken.
  void Take(const HexRecord& record) {
    // A failed ASSERT leaves Take but not the test that called it, so later checks still run and
    // may fail as a consequence.
    HexProblem problem;
    ASSERT_TRUE(ApplyRecord(image, record, ++line, problem)) << "line " << line << ": " << DescribeHexProblem(problem);
  }
  // Applies record as the next line, expecting it refused with why.
  void Refuse(const HexRecord& record, const std::string& expected) {
    HexProblem problem;
    // A refused record uses up a line number too, so messages that name an earlier line count the
    // Refuse calls as well.
    EXPECT_FALSE(ApplyRecord(image, record, ++line, problem)) << "line " << line;
    EXPECT_EQ(DescribeHexProblem(problem), expected);
  }

  HexImage image;
  std::uint32_t line = 0;
};

TEST_F(HexImageTest, RecordsInAnyOrderWithAGapAndRepeatedEqualBytes) {
  Take(Data(0x8004, {0x44, 0x55}));
  Take(Data(0x8000, {0x00, 0x11}));
  Take(Data(0x8001, {0x11}));  // the same value again is no conflict
  Take(Record(kEndRecord, 0, {}));
  // Bounds are inclusive. The records name 8000, 8001, 8004 and 8005, with 8001 twice, so given is
  // 4 while the span is 6 bytes; 8002 and 8003 keep the fill 0xFF.
  EXPECT_EQ(image.low, 0x8000u);
  EXPECT_EQ(image.high, 0x8005u);
  EXPECT_EQ(image.given, 4u);
  const std::uint8_t expected[] = {0x00, 0x11, 0xFF, 0xFF, 0x44, 0x55};
  for (unsigned i = 0; i < sizeof expected; ++i) EXPECT_EQ(image.byte[0x8000 + i], expected[i]) << i;
  EXPECT_EQ(image.endLine, 4u);
  EXPECT_FALSE(image.hasStart);
}

// Under laterByteWins a byte given again with another value takes it and
// its line, counted once.
TEST_F(HexImageTest, LaterByteWinsWhenAsked) {
  HexImageRules rules;
  rules.laterByteWins = true;
  // Replaces the rules that SetUp put in; under those the second record would be refused for its
  // 09 at 0101.
  ResetImage(image, rules);
  Take(Data(0x0100, {0x01, 0x02}));
  Take(Data(0x0101, {0x09, 0x03}));
  EXPECT_EQ(image.byte[0x0101], 0x09);
  EXPECT_EQ(image.givenOn[0x0101], 2u);
  // Addresses 0100, 0101 and 0102: the second record adds just the last of them.
  EXPECT_EQ(image.given, 3u);
}

TEST_F(HexImageTest, Refusals) {
  Take(Data(0x0100, {1, 2, 3}));
  Refuse(Data(0x0101, {2, 9}), "byte at 0102 given as 09, but as 03 on line 1");
  // Three bytes from FFFE would lie at FFFE, FFFF and 10000, one past the 16-bit space.
  Refuse(Data(0xFFFE, {1, 2, 3}), "data from FFFE to 10000 runs above address FFFF");
  Refuse(Record(kExtendedSegmentRecord, 0, {0x10, 0x00}), "segment address 1000 moves addresses above FFFF");
  Refuse(Record(kExtendedLinearRecord, 0, {0x00, 0x01}), "linear address 0001 moves addresses above FFFF");
  // Segment 1000 times 16 plus offset 0000 is 10000. The next record reaches the same address as
  // one 32-bit number.
  Refuse(Record(kStartSegmentRecord, 0, {0x10, 0x00, 0x00, 0x00}), "start address 10000 lies above FFFF");
  Refuse(Record(kStartLinearRecord, 0, {0x00, 0x01, 0x00, 0x00}), "start address 10000 lies above FFFF");
  Take(Record(kStartLinearRecord, 0, {0x00, 0x00, 0x01, 0x00}));
  Take(Record(kStartSegmentRecord, 0, {0x00, 0x10, 0x00, 0x00}));  // 0010:0000 is 0100 too
  Refuse(Record(kStartLinearRecord, 0, {0x00, 0x00, 0x01, 0x01}), "start address 0101, but 0100 on line 8");
  Take(Record(kEndRecord, 0, {}));
  Refuse(Data(0x0200, {1}), "record after the end record of line 11");
}

TEST_F(HexImageTest, EndRecordWithoutData) {
  Take(Data(0x0100, {}));  // a data record of no bytes gives nothing
  Refuse(Record(kEndRecord, 0, {}), "end record, but no data before it");
}

// A 16-bit size holds at most 65535 bytes: all 65536 addresses are one too many.
TEST_F(HexImageTest, SixtyFourKilobytesIsOneByteTooMany) {
  Take(Data(0x0000, {0}));
  // The bound is on the span and not on the bytes given: 0000 to FFFE is 65535 bytes and just
  // fits, though two were given. Adding FFFF makes it 65536.
  Take(Data(0xFFFE, {0}));
  Refuse(Data(0xFFFF, {0}), "the image from 0000 to FFFF would be 65536 bytes; a load image holds at most 65535");
  // The same limit from the other side: here the span grows downward, from FFFF to 0000.
  ResetImage(image, {0, kMaxLoadImageSize});
  Take(Data(0xFFFF, {0}));
  Refuse(Data(0x0000, {0}), "the image from 0000 to FFFF would be 65536 bytes; a load image holds at most 65535");
  ResetImage(image);  // without a bound every address fits
  Take(Data(0xFFFF, {0}));
  Take(Data(0x0000, {0}));
  // high is the last address itself, hence the 1 added for a size.
  EXPECT_EQ(image.high - image.low + 1, kHexAddressSpace);
}

TEST_F(HexImageTest, UpperAddressRecordsMoveTheDataThatFollows) {
  Take(Record(kExtendedSegmentRecord, 0, {0x08, 0x00}));  // 0800 * 16 = 8000
  Take(Data(0x0010, {0xAA}));
  // A linear record replaces the segment base. If the base stayed at 8000, the next data would hit
  // 8010 again and clash with the AA there.
  Take(Record(kExtendedLinearRecord, 0, {0x00, 0x00}));   // back to 0
  Take(Data(0x0010, {0xBB}));
  Take(Record(kExtendedSegmentRecord, 0, {0x0F, 0xFF}));  // FFF0
  Take(Data(0x000F, {0xCC}));
  // The base is still FFF0, so offset 000F is FFFF and the second byte falls on 10000. The equal
  // CC does not save the record.
  Refuse(Data(0x000F, {0xCC, 0xDD}), "data from FFFF to 10000 runs above address FFFF");
  EXPECT_EQ(image.byte[0x8010], 0xAA);
  EXPECT_EQ(image.byte[0x0010], 0xBB);
  EXPECT_EQ(image.byte[0xFFFF], 0xCC);
  EXPECT_EQ(image.low, 0x0010u);
  EXPECT_EQ(image.high, 0xFFFFu);
}

TEST_F(HexImageTest, ResetForgetsEverything) {
  Take(Data(0x0100, {1}));
  Take(Record(kStartLinearRecord, 0, {0, 0, 0x01, 0x00}));
  Take(Record(kEndRecord, 0, {}));
  ResetImage(image, {0x00, kMaxLoadImageSize});
  // The line counter belongs to the fixture, so ResetImage cannot set it back.
  line = 0;
  // Taken only if the old state is gone: the end record would refuse any further record, and the
  // old 1 at 0100 would conflict with this 2.
  Take(Data(0x0100, {2}));
  EXPECT_EQ(image.given, 1u);
  EXPECT_FALSE(image.hasStart);
  EXPECT_EQ(image.endLine, 0u);
  EXPECT_EQ(image.byte[0x0101], 0x00);
}

// A file of text, named after the test, so tests that run side by side never share one.
std::string WriteTemp(const std::string& text) {
  const std::string path =
      ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".hex";
  // Binary mode keeps carriage returns as written. The unnamed stream is destroyed at the end of
  // this statement, which flushes and closes the file before a test reads it.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// One call reads a whole file the way hex2load takes it: blank and empty
// lines, carriage returns and a last line without its line feed.
TEST(ReadHexFile, ReadsAWholeFileIntoTheImage) {
  const std::string path =
      WriteTemp(":020000020800F4\r\n\n:03010000010203F6 \t\r\n:040000050000800077\n:00000001FF");
  HexImage image;
  HexProblem problem;
  ASSERT_TRUE(ReadHexFile(path.c_str(), image, problem, {0x00, kMaxLoadImageSize})) << DescribeHexProblem(problem);
  EXPECT_EQ(problem.fault, HexFault::kNone);
  EXPECT_EQ(image.low, 0x8100u);
  EXPECT_EQ(image.high, 0x8102u);
  EXPECT_EQ(image.byte[0x8102], 3);
  EXPECT_EQ(image.byte[0x8103], 0x00);  // the fill
  EXPECT_TRUE(image.hasStart);
  EXPECT_EQ(image.start, 0x8000);
  EXPECT_EQ(image.endLine, 5u);
}

TEST(ReadHexFile, EachFaultWithItsLine) {
  const std::string data = ":01800000017E\n";
  const std::string end = ":00000001FF\n";
  const struct {
    std::string text;
    HexFault fault;
    std::uint32_t line;
    std::string why;
  } cases[] = {
      {"", HexFault::kEmptyFile, 0, "empty file, no end record"},
      {data + "\n", HexFault::kNoEndRecord, 2, "no end record before the end of the file"},
      {data + ":01800000017F\n", HexFault::kChecksum, 2, "checksum 7F, expected 7E"},
      {data + ":01800000027D\n" + end, HexFault::kByteGivenTwice, 2, "byte at 8000 given as 02, but as 01 on line 1"},
      {data + end + "\n" + data, HexFault::kTextAfterEnd, 4, "text after the end record of line 2"},
      {data + std::string(kMaxRecordLineChars + 1, ' ') + "\n", HexFault::kLineTooLong, 2,
       "line longer than 1024 characters"},
  };
  for (const auto& c : cases) {
    const std::string path = WriteTemp(c.text);
    HexImage image;
    HexProblem problem;
    EXPECT_FALSE(ReadHexFile(path.c_str(), image, problem)) << c.why;
    // Fault and line are compared apart from the text, as a message such as the checksum one does
    // not say which line it is about.
    EXPECT_EQ(problem.fault, c.fault) << c.why;
    EXPECT_EQ(problem.line, c.line) << c.why;
    EXPECT_EQ(DescribeHexProblem(problem), c.why);
  }
  HexImage image;
  HexProblem problem;
  EXPECT_FALSE(ReadHexFile((::testing::TempDir() + "no such.hex").c_str(), image, problem));
  EXPECT_EQ(problem.fault, HexFault::kOpenFailed);
  EXPECT_EQ(problem.error, ENOENT);
}

}  // namespace
}  // namespace formats
