/*
 * Runs the record reader over short inputs and turns its answers into one line of text, so a case
 * is an input and the line it should give. The same table is read from memory and from a file, and
 * both must agree. Further tests cover records cut by the read chunks, the address text kept for
 * messages, repeated final answers and errors of the system. The last test formats records and
 * reads them back.
 */
#include "formats/zep_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using formats::ZepAnswer;
using formats::ZepReader;
using formats::ZepRecord;

// Every answer of a reader up to its final kEnd or kBadInput, as text:
// "a:w" for a record, "wide", then "end" or "bad".
std::string Answers(ZepReader& reader) {
  std::string out;
  ZepRecord record;
  for (;;) {
    // The blank goes in before the next answer, so an input without records gives plain "end".
    if (!out.empty()) out += ' ';
    // The longest answer, FFFF:FFFFFFFF, takes 13 characters and the closing zero.
    char text[32];
    switch (reader.Next(record)) {
      case ZepAnswer::kRecord:
        // %X drops leading zeros, so 002A shows as 2A. The braces widen both values to the
        // unsigned int that %X needs.
        std::snprintf(text, sizeof text, "%X:%X", unsigned{record.address}, unsigned{record.word});
        out += text;
        break;
      case ZepAnswer::kAddressTooWide:
        // A too wide address does not stop the reader; the loop goes on with the record after it.
        out += "wide";
        break;
      case ZepAnswer::kEnd:
        return out + "end";
      case ZepAnswer::kBadInput:
        return out + "bad";
    }
  }
}

std::string FromBuffer(const std::string& input) {
  ZepReader reader;
  // The size is passed along, so a zero byte inside the input is data and does not end it.
  reader.OpenBuffer(input.data(), input.size());
  return Answers(reader);
}

struct Case {
  const char* name;
  std::string input;
  const char* answers;
};

// What "%x %lx\n" takes from each input, record by record.
const Case kCases[] = {
    {"empty", "", "end"},
    {"blanks only", " \r\n\t\v\f\n", "end"},
    {"upper case LF", "002A C1DE25\n402A C1DE25\n", "2A:C1DE25 402A:C1DE25 end"},
    {"CR LF and blank lines", "\r\n0000 123456\r\n\r\n\r\n7FFF ABCDEF\r\n", "0:123456 7FFF:ABCDEF end"},
    {"lower case, extra blanks", "  0a0b \t 00c0de  ", "A0B:C0DE end"},
    {"no final line end", "0001 000002", "1:2 end"},
    {"word above 24 bits kept", "0001 FF123456\n", "1:FF123456 end"},
    {"garbage as word mid-file", "0001 000001\n0003 zz\n0005 000005\n", "1:1 bad"},
    {"garbage as word at end", "0001 000001\n0003 zz\n", "1:1 bad"},
    {"garbage as address", "zz 000001\n", "bad"},
    {"address alone at end", "0001 000001\n0004\n", "1:1 end"},
    {"address alone, no line end", "0004", "end"},
    {"a line end binds address to next line", "0004\n0005 123456\n", "4:5 end"},
    {"third number starts a record", "1 2 3", "1:2 end"},
    {"signs and prefixes", "+a +b\n-0 -0\n0x10 0X20\n+0x5 -0x0\n", "A:B 0:0 10:20 5:0 end"},
    {"minus wraps", "-1 -1\n", "FFFF:FFFFFFFF end"},
    {"lone 0x reads as zero", "0x 5\n0004 0x", "0:5 4:0 end"},
    {"0x then garbage", "0004 0xz", "4:0 bad"},
    {"sign then blank", "- 5", "bad"},
    {"sign at end of input", "0004 -", "end"},
    {"sign then line end", "0004 -\n", "bad"},
    {"NUL byte", std::string("0001 000001\n\0", 13), "1:1 bad"},
    {"leading zeros do not widen", "000000000000007FFF 00000000000000000000ABCDEF\n", "7FFF:ABCDEF end"},
    {"largest 16-bit address", "FFFF 1\n", "FFFF:1 end"},
    {"address too wide, reading goes on", "10000 1\n0002 2\n", "wide 2:2 end"},
    {"huge address", "123456789ABCDEF0123456789 1\n", "wide end"},
    {"negative too wide", "-10000 1\n", "wide end"},
    {"too wide address without word", "10000\n", "end"},
    {"word modulo 2^32", "1 123456789\n", "1:23456789 end"},
};

// An address gives an answer once its word has been read: "10000" alone just ends, while "10000 1"
// is wide. "0004 0xz" is a record of word 0, because 0x reads as zero, and the z then fails as the
// next address. Words keep their low 32 bits, so 123456789 becomes 23456789.
TEST(ZepReader, TakesWhatThePatternTakes) {
  for (const Case& c : kCases) {
    EXPECT_EQ(FromBuffer(c.input), c.answers) << c.name;
  }
}

TEST(ZepReader, FileGivesTheSameAnswersAsBuffer) {
  std::string name = ::testing::TempDir() + "zep_reader_test.zep";
  for (const Case& c : kCases) {
    // Each case empties and refills the same file; binary mode keeps its line ends as the table
    // has them.
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.input.data(), 1, c.input.size(), f);
    std::fclose(f);
    ZepReader reader;
    ASSERT_TRUE(reader.OpenFile(name.c_str()));
    EXPECT_EQ(Answers(reader), c.answers) << c.name;
  }
  std::remove(name.c_str());
}

TEST(ZepReader, RecordsAcrossReadChunks) {
  // Records straddle the reader's chunk boundary; every one must come out.
  std::string input;
  // A line is 13 characters, so dividing by 12 and adding 7 still gives more than two chunks of
  // text.
  constexpr unsigned kRecords = 2 * formats::kZepReadChunk / 12 + 7;
  for (unsigned i = 0; i < kRecords; ++i) {
    char line[16];
    // The masks hold the address to four digits and the word to six, so the line with its closing
    // zero is 14 characters and fits. The multiplication binds before the &.
    std::snprintf(line, sizeof line, "%04X %06X\r\n", i & 0x7FFFu, i * 7u & 0xFFFFFFu);
    input += line;
  }
  std::string name = ::testing::TempDir() + "zep_reader_chunks.zep";
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(input.data(), 1, input.size(), f);
  std::fclose(f);
  ZepReader reader;
  ASSERT_TRUE(reader.OpenFile(name.c_str()));
  ZepRecord record;
  for (unsigned i = 0; i < kRecords; ++i) {
    // ASSERT stops at the first wrong record; without it one lost record would make the rest fail
    // as well.
    ASSERT_EQ(reader.Next(record), ZepAnswer::kRecord) << i;
    ASSERT_EQ(record.address, i & 0x7FFFu);
    ASSERT_EQ(record.word, i * 7u & 0xFFFFFFu);
  }
  // Shows that no extra record came from a line split between two chunks.
  EXPECT_EQ(reader.Next(record), ZepAnswer::kEnd);
  std::remove(name.c_str());
}

TEST(ZepReader, AddressTextAsWrittenAndCut) {
  const struct {
    const char* input;
    const char* text;
    bool cut;
  } kTexts[] = {
      {"8000 1\n", "8000", false},
      {"-0x1 1\n", "-0x1", false},
      {"0000000000000000012345 1\n", "0000000000000000", true},
      {"0123456789ABCDEF 1\n", "0123456789ABCDEF", false},
  };
  // The text keeps the sign, prefix and leading zeros as written, up to 16 characters. The last
  // row is exactly 16 and so not cut; the row before it is longer and keeps its first 16, here
  // zeros alone.
  for (const auto& t : kTexts) {
    ZepReader reader;
    std::string input = t.input;
    reader.OpenBuffer(input.data(), input.size());
    ZepRecord record;
    // The rows do not share one answer: 8000 is a record, while 12345 is a too wide address. The
    // text must be there for both.
    ASSERT_NE(reader.Next(record), ZepAnswer::kEnd) << t.input;
    EXPECT_EQ(reader.AddressText(), t.text) << t.input;
    EXPECT_EQ(reader.AddressTextCut(), t.cut) << t.input;
  }
}

TEST(ZepReader, FinalAnswerRepeatsAndMissingFileFails) {
  std::string input = "0003 zz";
  ZepReader reader;
  reader.OpenBuffer(input.data(), input.size());
  ZepRecord record;
  EXPECT_EQ(reader.Next(record), ZepAnswer::kBadInput);
  // Once the input is bad the reader stays there, so a caller that asks again does not go on
  // behind the fault.
  EXPECT_EQ(reader.Next(record), ZepAnswer::kBadInput);
  EXPECT_EQ(reader.Error(), 0);  // bad text is no failed read
  EXPECT_FALSE(reader.OpenFile("/nonexistent/A.ZEP"));
  EXPECT_EQ(reader.Error(), ENOENT);
}

TEST(ZepReader, DirectoryIsBadInputWithTheReadsError) {
  ZepReader reader;
  // Whether a directory opens for reading depends on the system. Where it does, the first read is
  // what fails.
  if (!reader.OpenFile(::testing::TempDir().c_str())) GTEST_SKIP() << "directory not openable";
  ZepRecord record;
  EXPECT_EQ(reader.Next(record), ZepAnswer::kBadInput);
  EXPECT_EQ(reader.Error(), EISDIR);
  // Close succeeds even after the failed read, so the error has to be taken from Next and Error.
  EXPECT_TRUE(reader.Close());
}

// The one spelling of a record, as the object file and the listing show it,
// reads back as the same record.
TEST(FormatZepRecord, FixedWidthsAndWhatTheReaderTakesBack) {
  // Four and six digits are minimum widths: 00000F is padded, while a word above 24 bits takes the
  // eight digits it needs.
  const struct {
    std::uint16_t address;
    std::uint32_t word;
    const char* text;
  } cases[] = {
      {0x0000, 0x000000, "0000 000000"},
      {0x402A, 0xC1DE25, "402A C1DE25"},
      {0x7FFF, 0x00000F, "7FFF 00000F"},
      {0xFFFF, 0xFFFFFFFF, "FFFF FFFFFFFF"},  // the widest a record can be
  };
  for (const auto& c : cases) {
    char text[formats::kZepRecordTextMax];
    // The returned length leaves out the closing zero, which the next check relies on to find the
    // end of the text.
    EXPECT_EQ(formats::FormatZepRecord(text, c.address, c.word, false), std::string(c.text).size());
    EXPECT_STREQ(text, c.text);
    const std::size_t length = formats::FormatZepRecord(text, c.address, c.word, true);
    EXPECT_EQ(std::string(text, length), std::string(c.text) + "\n");
    ZepReader reader;
    // Reads exactly the characters written, line feed included, so the round trip does not depend
    // on a closing zero.
    reader.OpenBuffer(text, length);
    ZepRecord record;
    ASSERT_EQ(reader.Next(record), ZepAnswer::kRecord) << c.text;
    EXPECT_EQ(record.address, c.address);
    EXPECT_EQ(record.word, c.word);
  }
}

}  // namespace
