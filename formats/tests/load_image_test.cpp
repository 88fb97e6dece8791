/*
 * Checks the header conversion both ways and then the reader on small files written for each case.
 * The reader tests follow what callers depend on: bytes arrive unchanged, a missing byte counts as
 * 0xFF, and a failed open, a failed read and a plain end can be told apart. Several tests open a
 * second file with the same reader, which shows that the state of the first does not carry over.
 */
#include "formats/load_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace formats {
namespace {

// Calls with the same name overwrite one file, so a test must finish with it before writing it
// again. The length of bytes counts, so zero bytes are written too.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(LoadImageHeader, WordsAreLittleEndian) {
  // No two words are equal and 34 12 differs in both halves, so swapped fields or a swapped byte
  // order would show.
  const std::uint8_t bytes[kLoadImageHeaderSize] = {0x02, 0x00, 0x00, 0x80, 0x34, 0x12};
  const LoadImageHeader header = DecodeHeader(bytes);
  EXPECT_EQ(header.size, 0x0002);
  EXPECT_EQ(header.address, 0x8000);
  EXPECT_EQ(header.exec, 0x1234);
  std::uint8_t again[kLoadImageHeaderSize] = {};
  EncodeHeader(header, again);
  EXPECT_EQ(std::vector<std::uint8_t>(again, again + kLoadImageHeaderSize),
            std::vector<std::uint8_t>(bytes, bytes + kLoadImageHeaderSize));
}

// Missing bytes read as 0xFF: a missing low byte gives 0xFFFF, a missing
// high byte alone gives 0xFF in the high half.
TEST(LoadImageReader, WordsAtTheEndOfTheFile) {
  struct Case {
    std::string bytes;
    std::vector<std::uint16_t> words;
  } cases[] = {
      {"", {0xFFFF, 0xFFFF}},
      {"\x05", {0xFF05, 0xFFFF}},
      {std::string("\x05\x00\x10", 3), {0x0005, 0xFF10, 0xFFFF}},
      {std::string("\xff\x7f\x00\x00", 4), {0x7FFF, 0x0000, 0xFFFF}},
  };
  for (const Case& c : cases) {
    LoadImageReader reader;
    ASSERT_TRUE(reader.Open(WriteTemp("words.bin", c.bytes).c_str()));
    for (std::uint16_t word : c.words) EXPECT_EQ(reader.ReadWord(), word) << c.bytes.size();
    // Masked, because kEndOfImage is a negative int; its low 8 bits are what a caller sends.
    EXPECT_EQ(reader.ReadByte() & 0xFF, 0xFF);
  }
}

TEST(LoadImageReader, BytesInFileOrderThenTheEndValue) {
  LoadImageReader reader;
  ASSERT_TRUE(reader.Open(WriteTemp("bytes.bin", std::string("\x00\xff\x1a\r\n", 5)).c_str()));
  // A real FF byte must come back as 255, distinct from the end value. 1A, 0D and 0A would suffer
  // if the file were read as text on a system that translates it.
  for (int expected : {0x00, 0xFF, 0x1A, 0x0D, 0x0A, kEndOfImage, kEndOfImage}) {
    EXPECT_EQ(reader.ReadByte(), expected);
  }
}

TEST(LoadImageReader, MissingFileAndFolderDoNotOpenAndSayWhy) {
  LoadImageReader reader;
  EXPECT_FALSE(reader.Open((::testing::TempDir() + "no-such-image.bin").c_str()));
  EXPECT_EQ(reader.OpenError(), ENOENT);
  EXPECT_FALSE(reader.Open(::testing::TempDir().c_str()));
  EXPECT_EQ(reader.OpenError(), EISDIR);
  // The failed Open left no file, so there is nothing to read; that is not a read error.
  EXPECT_EQ(reader.ReadByte(), kEndOfImage);
  EXPECT_EQ(reader.ReadError(), 0);
}

TEST(LoadImageReader, AFailedReadGivesTheEndValueAndItsError) {
  LoadImageReader reader;
  // Its first page is never mapped: every read of it fails with EIO.
  ASSERT_TRUE(reader.Open("/proc/self/mem"));
  EXPECT_EQ(reader.ReadWord(), 0xFFFF);
  EXPECT_EQ(reader.ReadError(), EIO);
  // ReadWord asks for both bytes even after the first fails, so two are missing.
  EXPECT_EQ(reader.Missing(), 2u);
  ASSERT_TRUE(reader.Open(WriteTemp("short.bin", "\x01").c_str()));
  // The 01 is the low byte and the missing high byte fills in FF.
  EXPECT_EQ(reader.ReadWord(), 0xFF01);
  EXPECT_EQ(reader.ReadError(), 0);  // the end of a file is no failed read
}

TEST(LoadImageReader, IntelHexIsToldWithoutMovingThePosition) {
  LoadImageReader reader;
  ASSERT_TRUE(reader.Open(WriteTemp("a.hex", ":01800000017E\n:00000001FF\n").c_str()));
  EXPECT_TRUE(reader.IsIntelHex());
  EXPECT_EQ(reader.ReadByte(), ':');
  // One byte has been taken by now, so a check starting at the current position would miss the
  // colon and say no.
  EXPECT_TRUE(reader.IsIntelHex());
  ASSERT_TRUE(reader.Open(WriteTemp("image.bin", std::string("\x02\x00\x00\x80\x00\x80\x3e\x01", 8)).c_str()));
  EXPECT_FALSE(reader.IsIntelHex());
}

}  // namespace
}  // namespace formats
