/*
 * Checks BMP output at two levels: the header, palette and row stride as computed values, and the
 * bytes that reach disk through common::OutFile. The value tests read fields back from a built
 * header block and compare them with literal numbers. The file tests share a fixture with one path
 * per process; it reads back whichever file holds the bytes at that moment and removes path_ after
 * each test. Closing a file does not yet give it its final name, so the fixture commits before it
 * cleans up.
 */
#include "fractal/bmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fractal {
namespace {

// Starts at the highest byte, so the value is read little-endian: bytes 42 4D at offset 0 give
// 0x4D42. Size may be at most 4, since bytes beyond that are shifted out of the 32-bit value.
std::uint32_t Field(const BmpHeaderBlock& block, std::size_t offset, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | block[offset + i];
  return value;
}

struct HeaderCase {
  std::int16_t width, height;
  std::uint32_t fileSize, imageSize;
};

// For 50 x 2 the stride is 52, the image 2 * 52 = 104 bytes and the file 1078 + 104 = 1182. The
// 1078 are 54 header bytes and 256 palette entries of 4.
TEST(BmpHeader, FieldsForPictureSizes) {
  const HeaderCase cases[] = {
      {640, 480, 308278, 307200}, {50, 2, 1182, 104}, {1, 1, 1082, 4}, {32767, 32767, 1073710134, 1073709056}};
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(BmpFileSize(c.width, c.height), c.fileSize);
    const BmpHeaderBlock block = BuildBmpHeader(c.width, c.height);
    const struct {
      std::size_t offset, size;
      std::uint32_t value;
    } fields[] = {{0, 2, 0x4D42},     {2, 4, c.fileSize},  {6, 2, 0},      {8, 2, 0},
                  {10, 4, 1078},      {14, 4, 40},         {18, 4, std::uint32_t(c.width)},
                  {22, 4, std::uint32_t(c.height)},        {26, 2, 1},     {28, 2, 8},
                  {30, 4, 0},         {34, 4, c.imageSize}, {38, 4, 3790}, {42, 4, 3800},
                  {46, 4, 0},         {50, 4, 0}};
    for (const auto& f : fields) EXPECT_EQ(Field(block, f.offset, f.size), f.value) << "offset " << f.offset;
  }
}

// Width 32767 gives 32768, which no longer fits the 16-bit type of the width; the stride needs the
// wider one.
TEST(BmpHeader, RowStrideRoundsUpToFour) {
  const std::pair<std::int16_t, std::uint32_t> cases[] = {{1, 4}, {3, 4}, {4, 4}, {5, 8},
                                                          {50, 52}, {640, 640}, {32767, 32768}};
  for (const auto& [width, stride] : cases) EXPECT_EQ(BmpRowStride(width), stride) << width;
}

// Colours repeat every eight indices: 8 and 248 match entry 0, and 255 matches entry 7.
TEST(BmpPalette, EntriesFollowTheFixedTable) {
  const std::pair<unsigned, PaletteEntry> cases[] = {
      {0, {0x40, 0x40, 0x40, 0}}, {1, {0xC0, 0xC0, 0xC0, 0}}, {2, {0x40, 0xC0, 0xC0, 0}},
      {3, {0xC0, 0xC0, 0x40, 0}}, {4, {0x40, 0xC0, 0x40, 0}}, {5, {0xC0, 0x40, 0xC0, 0}},
      {6, {0x40, 0x40, 0xC0, 0}}, {7, {0xC0, 0x40, 0x40, 0}}, {8, {0x40, 0x40, 0x40, 0}},
      {248, {0x40, 0x40, 0x40, 0}}, {255, {0xC0, 0x40, 0x40, 0}}};
  for (const auto& [index, entry] : cases) EXPECT_EQ(PaletteEntryOf(index), entry) << index;
}

TEST(BmpPalette, HeaderHoldsEveryEntryInOrder) {
  const BmpHeaderBlock block = BuildBmpHeader(8, 8);
  for (unsigned i = 0; i < kPaletteEntries; ++i) {
    const PaletteEntry expected = PaletteEntryOf(i % 8);
    // ASSERT ends the test at the first wrong byte instead of reporting up to 1024 of them.
    for (unsigned b = 0; b < 4; ++b) ASSERT_EQ(block[54 + 4 * i + b], expected[b]) << i;
  }
}

class BmpRows : public testing::Test {
 protected:
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("bmp_rows_" + std::to_string(::getpid()) + ".bmp");
  void TearDown() override {
    // Committing first gives a pending temporary its final name, so the remove below finds it. A
    // test that never created path_ is no problem, as remove accepts a missing file.
    common::CommitOutputs();
    std::filesystem::remove(path_);
  }
  // The bytes that have reached the file system: until the run ends they
  // are in the temporary beside path_ that then takes its name.
  std::vector<unsigned char> Contents() {
    std::filesystem::path file = path_;
    const std::string temporary = "." + path_.filename().string() + ".";
    for (const auto& entry : std::filesystem::directory_iterator(path_.parent_path())) {
      // With no temporary left, file stays path_, the state after a commit.
      if (entry.path().filename().string().starts_with(temporary)) file = entry.path();
    }
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(BmpRows, RowsGetTheirFillBytes) {
  struct Case {
    std::int16_t width;
    std::vector<unsigned char> stored;  // two rows, of 1s then 2s
  };
  const Case cases[] = {
      {5, {1, 1, 1, 1, 1, 0, 0, 0, 2, 2, 2, 2, 2, 0, 0, 0}},
      {4, {1, 1, 1, 1, 2, 2, 2, 2}},
      {1, {1, 0, 0, 0, 2, 0, 0, 0}},
      {7, {1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    common::OutFile file;
    ASSERT_TRUE(file.Create(path_.c_str()));
    const std::vector<std::uint8_t> ones(c.width, 1), twos(c.width, 2);
    ASSERT_TRUE(WritePixelRow(file, ones.data(), c.width));
    ASSERT_TRUE(WritePixelRow(file, twos.data(), c.width));
    ASSERT_TRUE(file.Close());
    // Commits before the next width creates path_ again, so Contents reads this finished file
    // under its own name.
    common::CommitOutputs();
    EXPECT_EQ(Contents(), c.stored);
  }
}

TEST_F(BmpRows, RowsReachTheFileInOrderWhenFlushed) {
  // The stride is 30004, so each row also carries three fill bytes across the flushes.
  constexpr std::int16_t kWidth = 30001;  // rows larger than half the file's buffer
  const std::uint32_t stride = BmpRowStride(kWidth);
  common::OutFile file;
  ASSERT_TRUE(file.Create(path_.c_str()));
  std::vector<unsigned char> expected;
  for (int r = 0; r < 5; ++r) {
    const std::vector<std::uint8_t> pixels(kWidth, static_cast<std::uint8_t>(r + 1));
    ASSERT_TRUE(WritePixelRow(file, pixels.data(), kWidth));
    ASSERT_TRUE(file.Flush());
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    expected.resize(expected.size() + (stride - kWidth), 0);
    ASSERT_EQ(Contents(), expected) << "after row " << r;
  }
  ASSERT_TRUE(file.Close());
}

TEST_F(BmpRows, FailedFileAnswersFalse) {
  common::OutFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  const std::vector<std::uint8_t> pixels(1 << 17, 3);
  // /dev/full opens normally but refuses the data. Buffering can delay the failure, so it may show
  // at any of the three rows or at the flush.
  EXPECT_FALSE(WritePixelRow(file, pixels.data(), 32767) && WritePixelRow(file, pixels.data(), 32767) &&
               WritePixelRow(file, pixels.data(), 32767) && file.Flush());
  // A small row that would fit the buffer must still be refused: the earlier failure sticks.
  EXPECT_FALSE(WritePixelRow(file, pixels.data(), 5));
  file.Close();
}

TEST_F(BmpRows, HeaderIsWrittenWhole) {
  common::OutFile file;
  ASSERT_TRUE(file.Create(path_.c_str()));
  ASSERT_TRUE(WriteBmpHeader(file, 50, 2));
  ASSERT_TRUE(file.Close());
  const BmpHeaderBlock block = BuildBmpHeader(50, 2);
  EXPECT_EQ(Contents(), std::vector<unsigned char>(block.begin(), block.end()));
}

}  // namespace
}  // namespace fractal
