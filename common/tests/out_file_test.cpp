#include "common/out_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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
  EXPECT_EQ(got, std::string("a\r\n\0bFFFE\n", 10) + block + "end");
  std::remove(name.c_str());
}

TEST(OutFile, FullDiskIsReportedAtCloseAtTheLatest) {
  common::OutFile out;
  ASSERT_TRUE(out.Create("/dev/full"));
  out.Put("x");  // buffered: may still answer true
  EXPECT_FALSE(out.Close());
}

TEST(OutFile, FullDiskIsReportedByWriteThroughAtOnce) {
  common::OutFile out;
  ASSERT_TRUE(out.Create("/dev/full"));
  const char block[4096] = {};
  EXPECT_FALSE(out.WriteThrough(block, sizeof block));
  EXPECT_FALSE(out.Write("x", 1));
  EXPECT_FALSE(out.Close());
}

TEST(OutFile, DirectoryCannotBeCreated) {
  common::OutFile out;
  EXPECT_FALSE(out.Create(::testing::TempDir().c_str()));
  EXPECT_FALSE(out.Write("x", 1));
  EXPECT_FALSE(out.Close());
}

}  // namespace
