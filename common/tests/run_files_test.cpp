#include "common/run_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/out_file.h"
#include "common/tests/scratch_folder.h"

namespace {

// What the run noted is forgotten at the end of each test, as a run's end
// does.
class RunFilesTest : public ScratchFolderTest {
 protected:
  void TearDown() override {
    common::CommitOutputs();
    ScratchFolderTest::TearDown();
  }
};

TEST_F(RunFilesTest, FileIsReplacedWholeWhenTheRunEnds) {
  Put("A.HEX", "old");
  common::OutFile out;
  ASSERT_TRUE(out.Create(Path("A.HEX").c_str()));
  ASSERT_TRUE(out.Put("new") && out.Flush());
  EXPECT_EQ(Get("A.HEX"), "old");
  ASSERT_EQ(Names().size(), 2u);  // the file and its temporary beside it
  EXPECT_TRUE(Names()[0].starts_with(".A.HEX.")) << Names()[0];
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(Get("A.HEX"), "old");  // closed, but the run goes on
  ASSERT_EQ(Names().size(), 2u);
  EXPECT_TRUE(common::CommitOutputs());
  EXPECT_EQ(Get("A.HEX"), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"A.HEX"});
}

// A run killed after it closed one image and while it writes the next
// leaves both previous images: closed files wait for the run's end too.
TEST_F(RunFilesTest, SignalAfterOneOutputIsClosedLeavesEveryPreviousFile) {
  Put("ROM1.BIN", "old 1");
  Put("ROM2.BIN", "old 2");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    common::OutFile out;
    if (out.Create(Path("ROM1.BIN").c_str()) && out.Put("new 1") && out.Close() &&
        out.Create(Path("ROM2.BIN").c_str()) && out.Put("new 2") && out.Flush())
      std::raise(SIGTERM);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(Get("ROM1.BIN"), "old 1");
  EXPECT_EQ(Get("ROM2.BIN"), "old 2");
  EXPECT_EQ(Names(), (std::vector<std::string>{"ROM1.BIN", "ROM2.BIN"}));
}

TEST_F(RunFilesTest, EndOfRunPutsOpenFilesInPlaceAsWritten) {
  common::OutFile out;
  ASSERT_TRUE(out.Create(Path("A.ZEP").c_str()));
  ASSERT_TRUE(out.Put("0000 123456\n"));
  common::CommitOutputs();
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(Get("A.ZEP"), "0000 123456\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"A.ZEP"});
}

// An output that keeps its old file until written (the assemblers' object)
// leaves it when the run ends before the first byte; a byte given (still in
// the buffer), a Close, or no old file puts the new bytes in place as before.
TEST_F(RunFilesTest, OutputKeepingItsOldFileUntilWrittenIsReplacedOnlyOnceWritten) {
  struct Case {
    const char* label;
    bool old;                                // a file stood at the name
    bool (*run)(common::OutFile& out);       // what the run gives it before it ends
    const char* expected;                    // the file afterwards
  };
  const Case cases[] = {
      {"nothing written", true, [](common::OutFile&) { return true; }, "old"},
      {"an empty text printed", true, [](common::OutFile& out) { return out.Print("%s", ""); }, "old"},
      {"one byte, not flushed", true, [](common::OutFile& out) { return out.Put("x"); }, "x"},
      {"one byte printed", true, [](common::OutFile& out) { return out.Print("%d", 7); }, "7"},
      {"one byte written through", true, [](common::OutFile& out) { return out.WriteThrough("x", 1); }, "x"},
      {"closed with nothing written", true, [](common::OutFile& out) { return out.Close(); }, ""},
      {"no old file, nothing written", false, [](common::OutFile&) { return true; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(Path("A.HEX"));
    if (c.old) Put("A.HEX", "old");
    common::OutFile out;
    ASSERT_TRUE(out.Create(Path("A.HEX").c_str()));
    out.KeepOldUntilWritten();
    EXPECT_TRUE(c.run(out));
    EXPECT_TRUE(common::CommitOutputs());
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(Get("A.HEX"), c.expected);
    EXPECT_EQ(Names(), std::vector<std::string>{"A.HEX"});  // no temporary left
  }
}

// Without KeepOldUntilWritten a run's end empties the old file as before. A
// second Create closes the first file (which takes its name, empty) and
// starts without it.
TEST_F(RunFilesTest, OutputWithNothingWrittenEmptiesItsOldFile) {
  Put("A.HEX", "old");
  Put("B.HEX", "old");
  common::OutFile out;
  ASSERT_TRUE(out.Create(Path("A.HEX").c_str()));
  out.KeepOldUntilWritten();
  ASSERT_TRUE(out.Create(Path("B.HEX").c_str()));
  EXPECT_TRUE(common::CommitOutputs());
  EXPECT_EQ(Get("A.HEX"), "");
  EXPECT_EQ(Get("B.HEX"), "");
}

TEST_F(RunFilesTest, OutputThatIsAnInputIsRefusedAndTheOthersAbandoned) {
  Put("w.asm", "source");
  Put("A.HEX", "old");
  std::filesystem::create_hard_link(Path("w.asm"), Path("A.LST"));
  ASSERT_TRUE(common::NoteInput(Path("w.asm").c_str()));
  common::OutFile object, listing;
  ASSERT_TRUE(object.Create(Path("A.HEX").c_str()));
  ASSERT_TRUE(object.Put("new"));
  EXPECT_FALSE(listing.Create(Path("A.LST").c_str()));
  EXPECT_FALSE(object.IsOpen());
  common::CommitOutputs();
  EXPECT_EQ(Get("w.asm"), "source");
  EXPECT_EQ(Get("A.HEX"), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.HEX", "A.LST", "w.asm"}));
}

TEST_F(RunFilesTest, TwoOutputsOfOneFileAreRefusedEvenBeforeItExists) {
  common::OutFile object, listing;
  ASSERT_TRUE(object.Create(Path("A.LST").c_str()));
  const std::string spelled = (folder_ / "." / "A.LST").string();
  EXPECT_FALSE(listing.Create(spelled.c_str()));
  common::CommitOutputs();
  EXPECT_TRUE(Names().empty());
}

// Two outputs are one file when their names reach one file at the time of
// the second: o.d a hard link to o.hex then is refused, o.d that was one
// when o.hex was created, until another run put its own o.hex in place, is
// not (the number of o.hex's file then may go to any file at o.d).
TEST_F(RunFilesTest, OutputsAreComparedByWhatStandsAtTheirNamesNow) {
  for (const bool replacedSince : {false, true}) {
    SCOPED_TRACE(replacedSince ? "o.hex replaced since" : "o.d still a link to o.hex");
    Put("o.hex", "old");
    common::OutFile object, rule;
    ASSERT_TRUE(object.Create(Path("o.hex").c_str()));
    std::filesystem::create_hard_link(Path("o.hex"), Path("o.d"));
    if (replacedSince) {
      Put("other", "another run's");
      std::filesystem::rename(Path("other"), Path("o.hex"));
    }
    ASSERT_TRUE(object.Put("hex"));
    EXPECT_EQ(rule.Create(Path("o.d").c_str()), replacedSince);
    EXPECT_TRUE(!rule.IsOpen() || rule.Put("rule"));
    common::CommitOutputs();
    EXPECT_EQ(Get("o.hex"), replacedSince ? "hex" : "old");
    EXPECT_EQ(Get("o.d"), replacedSince ? "rule" : "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"o.d", "o.hex"}));
    std::filesystem::remove(Path("o.hex"));
    std::filesystem::remove(Path("o.d"));
  }
}

TEST_F(RunFilesTest, InputThatIsAnOpenOutputIsRefused) {
  Put("A.LST", "old");
  common::OutFile listing;
  ASSERT_TRUE(listing.Create(Path("A.LST").c_str()));
  EXPECT_FALSE(common::NoteInput(Path("A.LST").c_str()));
  common::CommitOutputs();
  EXPECT_EQ(Get("A.LST"), "old");
}

TEST_F(RunFilesTest, LinkedOutputReplacesTheTargetAndKeepsLinkAndMode) {
  std::filesystem::create_directory(folder_ / "out");
  Put("out/x.hex", "old");
  std::filesystem::permissions(folder_ / "out/x.hex", std::filesystem::perms(0640));
  std::filesystem::create_symlink("out/x.hex", folder_ / "A.HEX");
  common::OutFile out;
  ASSERT_TRUE(out.Create(Path("A.HEX").c_str()));
  ASSERT_TRUE(out.Put("new") && out.Close());
  common::CommitOutputs();
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "A.HEX"));
  EXPECT_EQ(Get("out/x.hex"), "new");
  EXPECT_EQ(std::filesystem::status(folder_ / "out/x.hex").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(std::filesystem::directory_iterator(folder_ / "out")->path().filename(), "x.hex");
}

// /dev/fd/N of a deleted x.hex is a link to "x.hex (deleted)", which may be
// another file: that one stays, and the bytes go through the descriptor.
TEST_F(RunFilesTest, DescriptorOfADeletedFileIsWrittenThroughTheDescriptor) {
  Put("x.hex", "old");
  Put("x.hex (deleted)", "unrelated");
  const int fd = open(Path("x.hex").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::filesystem::remove(Path("x.hex"));
  const std::string name = "/dev/fd/" + std::to_string(fd);
  common::OutFile out;
  ASSERT_TRUE(out.Create(name.c_str()));
  ASSERT_TRUE(out.Put("new"));
  EXPECT_TRUE(common::CommitOutputs());
  char got[8] = {};
  EXPECT_EQ(pread(fd, got, sizeof got, 0), 3);
  close(fd);
  EXPECT_STREQ(got, "new");
  EXPECT_EQ(Get("x.hex (deleted)"), "unrelated");
  EXPECT_EQ(Names(), std::vector<std::string>{"x.hex (deleted)"});
}

// As root, a file of another owner is renamed onto, given its owner, group
// and mode, unless a rename would lose its extended attributes: then the
// bytes are copied into it, attributes and all.
TEST_F(RunFilesTest, FileOfAnotherOwnerIsRenamedOntoUnlessItCarriesAttributes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
  struct Case {
    const char* name;
    bool attribute;
  };
  for (const Case& c : {Case{"plain.hex", false}, Case{"noted.hex", true}}) {
    SCOPED_TRACE(c.name);
    Put(c.name, "old");
    const std::string path = Path(c.name);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 02640), 0);
    if (c.attribute && setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0)
      GTEST_SKIP() << "the scratch folder takes no extended attributes";
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    common::OutFile out;
    ASSERT_TRUE(out.Create(path.c_str()));
    ASSERT_TRUE(out.Put("new") && out.Close());
    EXPECT_TRUE(common::CommitOutputs());
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(Get(c.name), "new");
    EXPECT_EQ(after.st_ino == before.st_ino, c.attribute);  // copied into, or renamed onto
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 02640u);
    if (c.attribute) {
      EXPECT_EQ(getxattr(path.c_str(), "user.note", nullptr, 0), 4);
    }
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"noted.hex", "plain.hex"}));
}

// A copy cut short left its temporary, marked with the inode of the file it
// went into: the next run that writes that file finishes the copy first,
// and a mark of another inode (a file since removed) is never copied.
TEST_F(RunFilesTest, CopyCutShortIsFinishedOnlyIntoItsOwnFile) {
  Put("A.HEX", "half new, half old");
  std::filesystem::create_hard_link(Path("A.HEX"), Path("keep.hex"));
  struct stat target;
  ASSERT_EQ(stat(Path("A.HEX").c_str(), &target), 0);
  const std::string own = ".A.HEX.tarvex-tmp.Ab12Cd.into-" + std::to_string(target.st_ino);
  const std::string other = ".A.HEX.tarvex-tmp.Xy34Zw.into-" + std::to_string(target.st_ino + 1);
  const std::string untagged = ".A.HEX.Ab12Cd.into-" + std::to_string(target.st_ino);  // a user's, not ours
  Put(own.c_str(), "new");
  Put(other.c_str(), "unrelated");
  Put(untagged.c_str(), "notes");
  std::FILE* read = common::OpenInput(Path("keep.hex").c_str(), "r");  // told, and left as it is
  ASSERT_NE(read, nullptr);
  std::fclose(read);
  EXPECT_EQ(Get("A.HEX"), "half new, half old");
  common::CommitOutputs();
  common::OutFile out;
  ASSERT_TRUE(out.Create(Path("A.HEX").c_str()));
  EXPECT_EQ(Get("keep.hex"), "new");
  common::AbandonOutputs();
  common::CommitOutputs();
  EXPECT_EQ(Get("A.HEX"), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{untagged, other, "A.HEX", "keep.hex"}));
  EXPECT_EQ(Get(untagged.c_str()), "notes");
}

}  // namespace
