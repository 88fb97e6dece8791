// Every program run twice in one process, as a test or a fuzzer runs it:
// after its reset procedure no file may stay open, and the second run must
// print and write exactly what the first did, on the way to success and on
// the way to each kind of failure.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "asmcore/core.h"
#include "common/end_run.h"
#include "downloader/fetlar.h"
#include "downloader/sim_board.h"
#include "fractal/orvid.h"
#include "funcrom/tabgen.h"
#include "loadimage/hex2load.h"
#include "microasm/microcode.h"
#include "progasm/program.h"
#include "romimage/splitro.h"
#include "tests/inprocess/in_process.h"

namespace {

int OpenFileCount() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

using inprocess::ReadFile;
using inprocess::WriteFile;

// What one run left: its exit status, its standard output and its files.
struct Result {
  int status = -1;
  std::string out;
  std::vector<std::string> files;
  bool operator==(const Result&) const = default;
};

struct Case {
  const char* name;
  int status;                        // the exit status the run must end with
  std::vector<std::string> args;     // argv[0] first
  std::vector<std::string> outputs;  // files whose bytes are compared
  std::function<void(int, char**)> run;
  std::function<void()> reset;
};

class RerunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Enter("tarvex-rerun"));
    WriteFile("w.mic", " set inst #2A\nfetch code reg=5 fun=#11 wr\n if flg=1 rm nadr=fetch\n else flg=0\n");
    WriteFile("bad2.mic", " code\n code nadr=nowhere\n");
    WriteFile("bad1.mic", "x code\nx code\n");
    WriteFile("w.asm", "jr dm 18h,1,1\n org 100h\nstart db 1,2,3\n include \"sub.inc\"\n jr start\n");
    WriteFile("sub.inc", " dw 1234h\n");
    WriteFile("deep.asm", " include \"deep.asm\"\n");
    WriteFile("bad2.asm", " db 1\n db nowhere\n");
    WriteFile("w.zep", "0000 123456\n7FFF ABCDEF\n0000 111111\n");
    WriteFile("bad.zep", "0003 zz\n");
    WriteFile("far.zep", "8000 000000\n");
    WriteFile("w.hex", ":03010000010203F6\n:00000001FF\n");
    WriteFile("bad.hex", ":03010000010203F7\n:00000001FF\n");
    WriteFile("prog.bin", std::string_view("\x02\x00\x00\x80\x00\x80\x3E\x01", 8));
  }

  // Runs c once with standard output sent to a file; answers what it left.
  Result RunOnce(const Case& c) {
    for (const std::string& f : c.outputs) std::remove(f.c_str());
    std::vector<std::string> args = c.args;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Result r;
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* capture = std::freopen("stdout.txt", "w", stdout);
    EXPECT_NE(capture, nullptr);
    r.status = inprocess::EndStatus([&] { c.run(static_cast<int>(argv.size()) - 1, argv.data()); });
    c.reset();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    r.out = ReadFile("stdout.txt");
    for (const std::string& f : c.outputs) r.files.push_back(ReadFile(f.c_str()));
    return r;
  }

  inprocess::ThrowingEndRun endRun_;
  inprocess::ScratchFolder scratch_;
};

void FetlarSim(int argc, char** argv) {
  fetlar::resetFetlarState();
  fetlar::resetSimState();
  fetlar::simState.previousHook = common::SetEndRunHook(fetlar::finishSimRun);
  fetlar::runFetlar(argc, argv, fetlar::openSimBoard);
}

void ResetFetlarSim() {
  common::SetEndRunHook(inprocess::ThrowOnEnd);
  fetlar::resetFetlarState();
  fetlar::resetSimState();
}

TEST_F(RerunTest, EachProgramRunsTwiceAlikeAndLeavesNoFileOpen) {
  auto brevik = [](int argc, char** argv) { asmcore::RunAssembler(microasm::kBrevikSteps, argc, argv); };
  auto tolvo = [](int argc, char** argv) { asmcore::RunAssembler(progasm::kTolvoSteps, argc, argv); };
  auto orvid = [](int argc, char** argv) {
    fractal::ResetOrvid();
    fractal::RunOrvid(argc, argv);
  };
  auto hex2load = [](int argc, char** argv) {
    loadimage::ResetHex2Load();
    loadimage::RunHex2Load(argc, argv);
  };
  const std::vector<Case> cases = {
      {"Brevik, complete", 0, {"Brevik", "-L", "w.mic"}, {"A.ZEP", "A.LST"}, brevik, asmcore::ResetCore},
      {"Brevik, pass 1 error", 1, {"Brevik", "-L", "bad1.mic"}, {}, brevik, asmcore::ResetCore},
      {"Brevik, pass 2 error", 1, {"Brevik", "-L", "bad2.mic"}, {"A.ZEP", "A.LST"}, brevik, asmcore::ResetCore},
      {"Brevik, object on a full disk", 1, {"Brevik", "-O/dev/full", "w.mic"}, {}, brevik, asmcore::ResetCore},
      {"Tolvo, complete", 0, {"Tolvo", "-L", "w.asm"}, {"A.HEX", "A.LST"}, tolvo, asmcore::ResetCore},
      {"Tolvo, include nesting too deep", 1, {"Tolvo", "deep.asm"}, {}, tolvo, asmcore::ResetCore},
      {"Tolvo, pass 2 error", 1, {"Tolvo", "-L", "bad2.asm"}, {"A.HEX", "A.LST"}, tolvo, asmcore::ResetCore},
      {"Splitro, complete", 0, {"Splitro", "w.zep"}, {"ROM1.BIN", "ROM3.BIN"}, romimage::RunSplitro,
       romimage::ResetSplitro},
      {"Splitro, bad record", 1, {"Splitro", "bad.zep"}, {}, romimage::RunSplitro, romimage::ResetSplitro},
      {"Splitro, address out of range", 1, {"Splitro", "far.zep"}, {}, romimage::RunSplitro, romimage::ResetSplitro},
      {"Tabgen, complete", 0, {"Tabgen", "F.ROM"}, {"F.ROM"}, funcrom::RunTabgen, funcrom::ResetTabgen},
      {"Tabgen, full disk", 1, {"Tabgen", "/dev/full"}, {}, funcrom::RunTabgen, funcrom::ResetTabgen},
      {"Orvid, complete", 0, {"Orvid", "-2", "-1.5", "3", "3", "4", "20", "10", "3", "16"}, {"a.bmp"}, orvid,
       fractal::ResetOrvid},
      {"Orvid, bad argument", 1, {"Orvid", "-2", "-1.5", "3", "3", "4", "20", "0", "3", "16"}, {}, orvid,
       fractal::ResetOrvid},
      {"hex2load, complete", 0, {"hex2load", "w.hex", "w.bin"}, {"w.bin"}, hex2load, loadimage::ResetHex2Load},
      {"hex2load, refused", 1, {"hex2load", "bad.hex", "b.bin"}, {}, hex2load, loadimage::ResetHex2Load},
      {"FetlarSim, complete", 0, {"FetlarSim", "prog.bin"}, {"BOARD.BIN"}, FetlarSim, ResetFetlarSim},
      {"FetlarSim, missing file", 1, {"FetlarSim", "missing.bin"}, {"BOARD.BIN"}, FetlarSim, ResetFetlarSim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = OpenFileCount();
    const Result first = RunOnce(c);
    EXPECT_EQ(OpenFileCount(), before) << "a file stayed open after the reset";
    const Result second = RunOnce(c);
    EXPECT_EQ(OpenFileCount(), before) << "a file stayed open after the reset";
    EXPECT_EQ(first.status, second.status);
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.files, second.files);
    EXPECT_EQ(first.status, c.status) << first.out;
  }
}

}  // namespace
