// Whole runs in one process, ended through the end-of-run hook: a second run
// must start from a clean state whatever the first one left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progasm/program.h"
#include "tests/inprocess/in_process.h"

namespace progasm {
namespace {

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.Enter("progasm-run")); }
  void TearDown() override { asmcore::ResetCore(); }
  static void Write(const char* name, const char* text) { inprocess::WriteFile(name, text); }
  static std::string Read(const char* name) { return inprocess::ReadFile(name); }
  // Runs Tolvo with args; answers the exit status and keeps standard output.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "Tolvo");
    ::testing::internal::CaptureStdout();
    const int status = inprocess::RunProgram(RunTolvo, args);
    output_ = ::testing::internal::GetCapturedStdout();
    asmcore::ResetCore();
    return status;
  }
  std::string output_;

 private:
  inprocess::ScratchFolder scratch_;
};

constexpr char kProgram[] =
    "jr   dm 18h,1,1\n"
    "ld   dm 3Eh,1\n"
    "     org 100h\n"
    "top: ld 5\n"
    "     jr top\n"
    "     db \"Hi\",0\n"
    "     include \"sub.inc\"\n";

TEST_F(RunTest, SecondRunStartsClean) {
  Write("p.asm", kProgram);
  Write("sub.inc", "     dw top\n");
  const std::string hex = ":090100003E0518FC4869000001ED\n:00000001FF\n";
  ASSERT_EQ(Run({"-L", "p.asm"}), 0) << output_;
  EXPECT_EQ(output_, "Pass 1\nPass 2\n");
  const std::string first = Read("A.HEX");
  const std::string listing = Read("A.LST");
  // A run that fails in pass 2 inside an included file, with labels and
  // instructions of its own, leaves nothing behind for the next run.
  Write("bad.asm", "x    dm 1\nfar  equ 300h\n     include \"deep.inc\"\n");
  Write("deep.inc", "     x\n     db nowhere\n");
  EXPECT_EQ(Run({"bad.asm"}), 1);
  EXPECT_EQ(output_,
            "Pass 1\nPass 2\nTolvo: Error 1: deep.inc: Line 2, Column 17: Not defined label\n"
            "     db nowhere\n               ^\n");
  ASSERT_EQ(Run({"-L", "p.asm"}), 0) << output_;
  EXPECT_EQ(Read("A.HEX"), first);
  EXPECT_EQ(Read("A.LST"), listing);
  EXPECT_EQ(first, hex);
}

}  // namespace
}  // namespace progasm
