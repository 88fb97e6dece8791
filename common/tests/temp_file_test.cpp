#include "common/temp_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/tests/scratch_folder.h"

namespace {

class TemporaryTest : public ScratchFolderTest {
 protected:
  std::string Folder() const { return folder_.string() + "/"; }
};

// A killed run's temporary of the same file (ours, no lock) goes; a live one
// (locked), a temporary of another file, ours of the old form and names
// that only look like ours stay.
TEST_F(TemporaryTest, MakingOneRemovesOnlyTheLeftoversOfItsFile) {
  const std::vector<std::string> kept = {
      ".A.HEX.tarvex-tmp.live01",  // locked below
      ".A.LST.tarvex-tmp.Ab3dE9",  // another file's
      ".A.HEX.Ab3dE9",             // the old form, or another tool's
      ".A.HEX.backup",             // a user's
      ".A.HEX.tarvex-tmp.Ab3dE",   ".A.HEX.tarvex-tmp.Ab3d-9", ".A.HEX.tarvex-tmpAb3dE9", ".A.HEX.tarvex.Ab3dE9",
      "A.HEX"};
  for (const std::string& name : kept) Put(name.c_str(), "x");
  Put(".A.HEX.tarvex-tmp.Ab3dE9", "x");
  const int live = open((folder_ / ".A.HEX.tarvex-tmp.live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  common::Temporary made;
  ASSERT_TRUE(common::MakeTemporary(0, Folder(), "A.HEX", 0640, false, made));
  EXPECT_TRUE(made.name.starts_with(".A.HEX.tarvex-tmp.")) << made.name;
  EXPECT_EQ(made.name.size(), std::string(".A.HEX.tarvex-tmp.").size() + 6);
  EXPECT_EQ(std::filesystem::status(folder_ / made.name).permissions(), std::filesystem::perms(0640));
  // Locked while it lives: no later run takes it for a leftover.
  const int other = open((folder_ / made.name).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  std::vector<std::string> expected = kept;
  expected.push_back(made.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);

  const std::string name = made.name;
  common::RemoveTemporary(made);
  EXPECT_EQ(made.fd, -1);
  expected.erase(std::find(expected.begin(), expected.end(), name));
  EXPECT_EQ(Names(), expected);
  close(live);
}

// The folder's lock is the runs' own: a flock of the folder, as "flock .
// make" holds it, does not stop it, and a second taker gets it only once
// the first has given it back.
TEST_F(TemporaryTest, FolderLockIsHeldByOneRunAtATimeAndNotByAFlockOfTheFolder) {
  const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const int users = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(users, LOCK_EX), 0);
  const int first = common::LockFolder(folder);
  ASSERT_GE(first, 0);

  std::atomic<bool> released = false;
  bool releasedWhenTaken = false;
  std::thread second([&] {
    const int lock = common::LockFolder(folder);
    releasedWhenTaken = released.load();
    common::UnlockFolder(lock);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets the second try while the first holds it
  released = true;
  common::UnlockFolder(first);
  second.join();
  EXPECT_TRUE(releasedWhenTaken);
  close(users);
  close(folder);
}

TEST_F(TemporaryTest, NamedOnItsFileOrRemovedLeavesNothingBehind) {
  Put("A.ZEP", "x");
  common::Temporary made;
  ASSERT_TRUE(common::MakeTemporary(0, Folder(), "A.ZEP", 0600, false, made));
  ASSERT_EQ(write(made.fd, "new", 3), 3);
  ASSERT_TRUE(common::NameTemporary(made, "A.ZEP"));
  EXPECT_EQ(made.fd, -1);
  EXPECT_EQ(Names(), std::vector<std::string>{"A.ZEP"});
  EXPECT_EQ(std::filesystem::file_size(folder_ / "A.ZEP"), 3u);

  ASSERT_TRUE(common::MakeTemporary(0, Folder(), "A.ZEP", 0600, false, made));
  common::RemoveTemporary(made);
  EXPECT_EQ(Names(), std::vector<std::string>{"A.ZEP"});
}

// A folder that takes no new file gives an unnamed temporary only for a
// file that exists, whose bytes can then be copied into it.
TEST_F(TemporaryTest, FolderThatTakesNoFileGivesAnUnnamedOneOnlyWhenAsked) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
  Put("ROM1.BIN", "x");
  std::filesystem::permissions(folder_, std::filesystem::perms(0500));
  common::Temporary made;
  EXPECT_FALSE(common::MakeTemporary(0, Folder(), "ROM1.BIN", 0600, false, made));
  EXPECT_EQ(made.fd, -1);
  ASSERT_TRUE(common::MakeTemporary(0, Folder(), "ROM1.BIN", 0600, true, made));
  EXPECT_TRUE(made.name.empty());
  EXPECT_GE(made.fd, 0);
  common::RemoveTemporary(made);
  std::filesystem::permissions(folder_, std::filesystem::perms(0700));
  EXPECT_EQ(Names(), std::vector<std::string>{"ROM1.BIN"});
}

}  // namespace
