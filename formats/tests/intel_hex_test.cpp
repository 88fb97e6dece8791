/*
 * Holds the Intel HEX functions to record texts written out in full, and to one another. Known
 * texts pin DecodeRecord and FormatDataRecord separately, then a round trip runs through both. The
 * exhaustive formatting test takes its expected checksum from RecordChecksum, which is therefore
 * checked on its own against a plain sum of bytes. IsIntelHexFile takes a descriptor, so its cases
 * go through a real file and a pipe.
 */
#include "formats/intel_hex.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace formats {
namespace {

// A line without its line feed and the fields it must decode to; its last two digits also serve as
// the expected checksum.
struct Good {
  std::string line;
  unsigned type;
  unsigned offset;
  std::vector<std::uint8_t> data;
};

TEST(DecodeRecord, RecordsTheAssemblerWritesAndTheOtherTypes) {
  const Good cases[] = {
      {":03010000010203F6", kDataRecord, 0x0100, {1, 2, 3}},
      {":0500000048656C6C6F07", kDataRecord, 0x0000, {'H', 'e', 'l', 'l', 'o'}},
      {":0500000048656c6c6f07", kDataRecord, 0x0000, {'H', 'e', 'l', 'l', 'o'}},
      {":10001000000102030405060708090A0B0C0D0E0F68", kDataRecord, 0x0010,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {":01800000017E", kDataRecord, 0x8000, {1}},
      {":00000001FF", kEndRecord, 0, {}},
      {":020000020800F4", kExtendedSegmentRecord, 0, {0x08, 0x00}},
      {":020000040000FA", kExtendedLinearRecord, 0, {0x00, 0x00}},
      {":040000030000800079", kStartSegmentRecord, 0, {0x00, 0x00, 0x80, 0x00}},
      {":040000050000800077", kStartLinearRecord, 0, {0x00, 0x00, 0x80, 0x00}},
  };
  for (const Good& c : cases) {
    HexRecord record;
    HexProblem problem;
    ASSERT_TRUE(DecodeRecord(c.line, record, problem)) << c.line << ": " << DescribeHexProblem(problem);
    EXPECT_EQ(record.type, c.type) << c.line;
    EXPECT_EQ(record.offset, c.offset) << c.line;
    EXPECT_EQ(std::vector<std::uint8_t>(record.data, record.data + record.count), c.data) << c.line;
    // Recomputes the checksum from the decoded fields. For the first case 03+01+00+00+01+02+03 is
    // 0A, and 100 - 0A gives F6, the line's last two digits.
    EXPECT_EQ(RecordChecksum(record.count, record.offset, record.type, record.data), std::stoul(c.line.substr(c.line.size() - 2), nullptr, 16)) << c.line;
  }
}

// Some lines have more than one fault, which fixes the order of the checks. The line with the G
// also has an odd number of digits, yet the digit is named; the one with count 02 also has a wrong
// checksum, yet the count is named; 521 zeros after the colon are odd in number too, yet the
// length is named.
TEST(DecodeRecord, FaultsAreNamed) {
  const struct {
    std::string line;
    std::string why;
  } cases[] = {
      {"03010000010203F6", "record does not begin with ':'"},
      {" :00000001FF", "record does not begin with ':'"},
      {":0301000001020G3F6", "'G' in column 15 is not a hexadecimal digit"},
      {std::string(":00000001\0FF", 12), "byte 0x00 in column 10 is not a hexadecimal digit"},
      {":03010000010203F", "odd number of hexadecimal digits"},
      {":", "record too short"},
      {":000000FF", "record too short"},
      {":04010000010203F5", "count 04 does not match the 3 data bytes of the record"},
      {":02010000010203F6", "count 02 does not match the 3 data bytes of the record"},
      {":03010000010203F7", "checksum F7, expected F6"},
      {":00000001FE", "checksum FE, expected FF"},
      {":00000006FA", "unknown record type 06"},
      {":0100000100FE", "record type 01 must hold 0 data bytes, not 1"},
      {":03000002080000F3", "record type 02 must hold 2 data bytes, not 3"},
      {":020000030000FB", "record type 03 must hold 4 data bytes, not 2"},
      {":" + std::string(kMaxRecordChars, '0'), "record longer than 521 characters"},
  };
  for (const auto& c : cases) {
    HexRecord record;
    HexProblem problem;
    EXPECT_FALSE(DecodeRecord(c.line, record, problem)) << c.line;
    EXPECT_EQ(DescribeHexProblem(problem), c.why) << c.line;
  }
}

TEST(DecodeRecord, LongestRecordFits) {
  std::string line = ":FF000000";
  // Starts at the count byte FF; the address and type bytes are zero and add nothing.
  unsigned sum = 0xFF;
  char digits[3];
  for (unsigned i = 0; i < kMaxRecordData; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", i);
    line += digits;
    sum += i;
  }
  // The outer mask turns 100 into 00 when the sum is a multiple of 256. Here the sum is 255 +
  // 32385 = 32640, or 7F80, so the checksum is 80.
  std::snprintf(digits, sizeof digits, "%02X", (0x100u - (sum & 0xFFu)) & 0xFFu);
  line += digits;
  // 9 characters up to the type, 510 data digits and 2 checksum digits make 521.
  ASSERT_EQ(line.size(), kMaxRecordChars);
  HexRecord record;
  HexProblem problem;
  ASSERT_TRUE(DecodeRecord(line, record, problem)) << DescribeHexProblem(problem);
  EXPECT_EQ(record.count, 255);
  EXPECT_EQ(record.data[254], 254);
}

// Formats one data record into a string of exactly DataRecordChars characters, line feed included.
// The '?' filling makes a character the formatter left unwritten show up in the comparison.
std::string Record(uint16_t address, const std::vector<uint8_t>& data) {
  std::string text(DataRecordChars(data.size()), '?');
  std::size_t n = FormatDataRecord(address, data.data(), static_cast<int>(data.size()), text.data());
  EXPECT_EQ(n, text.size());
  return text;
}

TEST(FormatDataRecord, KnownRecords) {
  EXPECT_EQ(Record(0x0100, {1, 2, 3}), ":03010000010203F6\n");
  EXPECT_EQ(Record(0x0000, {'H', 'e', 'l', 'l', 'o'}), ":0500000048656C6C6F07\n");
  EXPECT_EQ(Record(0x8000, {1}), ":01800000017E\n");
  std::vector<uint8_t> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(Record(0x0010, sixteen), ":10001000000102030405060708090A0B0C0D0E0F68\n");
  // The sum wraps many times: 10 plus eighteen bytes of FF is -2 modulo 256, so the checksum is
  // 02.
  EXPECT_EQ(Record(0xFFFF, std::vector<uint8_t>(16, 0xFF)),
            ":10FFFF00" + std::string(32, 'F') + "02\n");
}

TEST(FormatDataRecord, DecodesToTheSameRecord) {
  std::vector<uint8_t> data;
  // 7 is odd, so the 255 products cut to a byte are all different.
  for (int i = 0; i < 255; ++i) data.push_back(static_cast<uint8_t>(i * 7));
  std::string text = Record(0xABCD, data);
  // DecodeRecord is given the record without its line feed.
  text.pop_back();
  HexRecord record;
  HexProblem problem;
  ASSERT_TRUE(DecodeRecord(text, record, problem)) << DescribeHexProblem(problem);
  EXPECT_EQ(record.offset, 0xABCD);
  EXPECT_EQ(record.type, kDataRecord);
  EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + record.count), data);
}

// The digits go four bytes at a time, the checksum's sum in lanes: every
// count (so every tail after the fours) and every byte value, and 255 bytes
// of FF (the largest lane sums), against the digits one by one and the
// checksum the decoder checks.
TEST(FormatDataRecord, EveryCountAndByteAsDigitsOneByOne) {
  // A fill of -1 stands for the varied pattern below, the others for that byte throughout. With
  // count 3 the pattern gives 03, 28, 4D.
  for (int fill : {-1, 0xFF, 0x00}) {
    for (int count = 1; count <= 255; ++count) {
      std::vector<uint8_t> data;
      for (int i = 0; i < count; ++i) data.push_back(static_cast<uint8_t>(fill >= 0 ? fill : (i * 37 + count) & 0xFF));
      std::string expected = ":";
      char digits[3];
      // Appends the low byte of v as two digits; snprintf is the slow but independent spelling the
      // formatter is compared with.
      auto put = [&](unsigned v) {
        std::snprintf(digits, sizeof digits, "%02X", v & 0xFFu);
        expected += digits;
      };
      put(static_cast<unsigned>(count));
      put(0x12);
      put(0x34);
      put(kDataRecord);
      for (uint8_t b : data) put(b);
      put(RecordChecksum(static_cast<unsigned>(count), 0x1234, kDataRecord, data.data()));
      EXPECT_EQ(Record(0x1234, data), expected + "\n") << "count " << count << " fill " << fill;
    }
  }
}

TEST(RecordChecksum, SumOfAllBytesIsZeroModulo256) {
  const uint8_t data[] = {0x80, 0x7F, 0x00, 0xFF};
  for (uint16_t address : {0x0000, 0x00FF, 0x1234, 0xFF00, 0xFFFF}) {
    for (uint8_t type : {0x00, 0x01, 0x05}) {
      for (unsigned count = 1; count <= 4; ++count) {
        // The address counts as two separate bytes. For count 1, address 1234 and type 0 the sum
        // is 01+12+34+00+80 = C7, so the checksum must be 39 to reach 100.
        unsigned sum = count + (address >> 8) + (address & 0xFFu) + type;
        for (unsigned i = 0; i < count; ++i) sum += data[i];
        EXPECT_EQ((sum + RecordChecksum(count, address, type, data)) & 0xFFu, 0u)
            << address << " " << count << " " << unsigned{type};
      }
    }
  }
  // With count 0 the data must not be touched: its first byte, 80, would change both answers.
  EXPECT_EQ(RecordChecksum(0, 0x0000, kDataRecord, data), 0x00);  // 256 - 0 cut to a byte
  EXPECT_EQ(RecordChecksum(0, 0x0000, kEndRecord, data), 0xFF);
}

// What a file holds, as IsIntelHexFile reads it from its descriptor.
bool IsIntelHexText(const std::string& text) {
  // Every call reuses this path; opening with "w+b" empties the file first, and the + lets its
  // descriptor be read as well as written.
  const std::string path = ::testing::TempDir() + "check.hex";
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  // The text may still sit in the stream's buffer, where a read through the descriptor would not
  // see it. After the flush the descriptor stands at the end of the text, so a true answer also
  // shows that the check does not depend on the current position.
  std::fflush(f);
  const bool answer = IsIntelHexFile(fileno(f));
  std::fclose(f);
  return answer;
}

// The longest line is padded to exactly kMaxRecordLineChars. The last text is a load image of size
// 2 at 8000; its length is passed explicitly because it contains zero bytes.
TEST(IsIntelHexFile, RecordsThroughAndThroughEndingInAnEndRecord) {
  const std::string data = ":01800000017E";
  const std::string end = ":00000001FF";
  const struct {
    std::string text;
    bool hex;
  } cases[] = {
      {data + "\n" + end + "\n", true},
      {end + "\n", true},
      {data + " \t\r\n\n\r\n" + end, true},  // blanks, empty lines, no last line end
      {":01800000017e\n" + end + "\n\n", true},
      {":020000040000FA\n" + data + "\n:040000050000800077\n" + end + "\n", true},
      {data + "\n" + end + std::string(kMaxRecordLineChars - end.size(), ' '), true},  // the longest line
      {"", false},
      {data + "\n", false},                         // no end record
      {data + "\n" + end + "\n" + data + "\n", false},  // a record after it
      {data + "\n" + end + "\nx\n", false},
      {":01800000017F\n" + end + "\n", false},      // a wrong checksum
      {"x" + data + "\n" + end + "\n", false},
      {data + std::string(kMaxRecordLineChars, ' ') + "\n" + end + "\n", false},  // a line too long
      {std::string("\x02\x00\x00\x80\x00\x80\x3e\x01", 8), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIntelHexText(c.text), c.hex) << c.text;
}

TEST(IsIntelHexFile, AnythingButARegularFileIsNotRead) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The pipe holds a text that would be accepted from a file, so the false answer comes from the
  // kind of descriptor. Bytes taken from a pipe cannot be put back, hence the read that follows.
  ASSERT_EQ(write(ends[1], ":00000001FF\n", 12), 12);
  EXPECT_FALSE(IsIntelHexFile(ends[0]));
  char first = 0;
  EXPECT_EQ(read(ends[0], &first, 1), 1);  // nothing was taken from the pipe
  EXPECT_EQ(first, ':');
  close(ends[0]);
  close(ends[1]);
  EXPECT_FALSE(IsIntelHexFile(-1));
}

}  // namespace
}  // namespace formats
