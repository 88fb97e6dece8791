/*
 * Checks common::OutFile on real files and devices: that bytes arrive unchanged and in order
 * through the buffered and the direct calls, that a full disk is reported, and that reserved space
 * does not outlast the run. A file written under its own name is complete there only after
 * common::CommitOutputs, so the tests call that before they read it back.
 */
#include "common/out_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/tests/scratch_folder.h"

namespace {

TEST(OutFile, WritesBytesAsGiven) {
  std::string name = ::testing::TempDir() + "out_file_test.bin";
  common::OutFile out;
  ASSERT_TRUE(out.Create(name.c_str()));
  EXPECT_TRUE(out.Write("a\r\n\0b", 5));
  EXPECT_TRUE(out.Print("%04X\n", 0xFFFEu));
  // Straight to the file, after what the stream holds, then buffered again.
  const std::string block(100000, 'z');
  EXPECT_TRUE(out.WriteThrough(block.data(), block.size()));
  EXPECT_TRUE(out.Put("end"));
  EXPECT_TRUE(out.Close());
  common::CommitOutputs();
  std::ifstream in(name, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The length 10 is 5 bytes from Write and 5 from Print ("FFFE" and the newline); without it the
  // string would end at the zero byte.
  EXPECT_EQ(got, std::string("a\r\n\0bFFFE\n", 10) + block + "end");
  std::remove(name.c_str());
}

TEST(OutFile, FullDiskIsReportedAtCloseAtTheLatest) {
  common::OutFile out;
  // On Linux this device opens normally but fails each write for lack of space.
  ASSERT_TRUE(out.Create("/dev/full"));
  out.Put("x");  // buffered: may still answer true
  EXPECT_FALSE(out.Close());
}

TEST(OutFile, FullDiskIsReportedByWriteThroughAtOnce) {
  common::OutFile out;
  ASSERT_TRUE(out.Create("/dev/full"));
  const char block[4096] = {};
  EXPECT_FALSE(out.WriteThrough(block, sizeof block));
  // The stream stays failed: after the first error even a single buffered byte is refused, and so
  // is the Close.
  EXPECT_FALSE(out.Write("x", 1));
  EXPECT_FALSE(out.Close());
}

TEST(OutFile, DirectoryCannotBeCreated) {
  common::OutFile out;
  EXPECT_FALSE(out.Create(::testing::TempDir().c_str()));
  EXPECT_FALSE(out.Write("x", 1));
  EXPECT_FALSE(out.Close());
}

using OutFileReserve = ScratchFolderTest;

// Bytes of blocks the file at path holds.
long long BlockBytes(const std::string& path) {
  // st_blocks counts units of 512 bytes, whatever the file system's block size, and includes
  // blocks reserved past the end, which the file's length does not show.
  struct stat info = {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_blocks) * 512 : -1;
}

TEST_F(OutFileReserve, HoldsTheBlocksOfTheHintAndNoneBeyondTheEnd) {
  constexpr off_t kHint = off_t{8} << 20;
  constexpr long long kSlack = 64 << 10;  // a file system's own rounding
  const std::string written = "short file";
  const std::string block(kHint, 'q');
  // The hint met, a file that ends shorter (closed, or still open when the
  // run ends) and one that ends longer.
  const struct {
    const std::string* bytes;
    int times;
    bool close;
  } cases[] = {{&block, 1, true}, {&written, 1, true}, {&written, 1, false}, {&block, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes->size() * c.times) + (c.close ? " bytes, closed" : " bytes, left open"));
    const std::string name = Path("a.bmp");
    Put("a.bmp", "old");
    common::OutFile out;
    ASSERT_TRUE(out.Create(name.c_str()));
    out.Reserve(kHint);
    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 2u);  // the old file and the temporary
    const std::string temporary = Path(names[names[0] == "a.bmp" ? 1 : 0].c_str());
    // This has to be asked before the first write, as written bytes would take up blocks
    // themselves.
    if (BlockBytes(temporary) < kHint) {
      GTEST_SKIP() << "this file system reserves no blocks";
    }
    for (int i = 0; i < c.times; ++i) {
      ASSERT_TRUE(out.Write(c.bytes->data(), c.bytes->size()));
    }
    if (c.close) {
      ASSERT_TRUE(out.Close());
    }
    ASSERT_TRUE(common::CommitOutputs());
    EXPECT_EQ(Names(), std::vector<std::string>{"a.bmp"});
    std::string expected;
    for (int i = 0; i < c.times; ++i) expected += *c.bytes;
    EXPECT_EQ(Get("a.bmp"), expected);
    // For the 10-byte file the limit is 10 + 65536 bytes, so the 8 MiB reserved must have been
    // given back, closed or not.
    EXPECT_LE(BlockBytes(name), static_cast<long long>(expected.size()) + kSlack);
  }
}

TEST_F(OutFileReserve, FileWrittenDirectlyIsLeftAlone) {
  common::OutFile out;
  ASSERT_TRUE(out.Create("/dev/null"));
  // A device has no temporary and no blocks to reserve; the call must do no harm to the writes
  // after it.
  out.Reserve(off_t{1} << 30);
  EXPECT_TRUE(out.Put("x"));
  EXPECT_TRUE(out.Close());
  ASSERT_TRUE(common::CommitOutputs());
}

}  // namespace
