// Whole runs in one process, ended through the end-of-run hook: a second run
// must start from a clean state whatever the first one left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/end_run.h"
#include "progasm/program.h"

namespace progasm {
namespace {

struct RunEnded {
  int status;
};

void ThrowOnEnd(int status) { throw RunEnded{status}; }

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = common::SetEndRunHook(ThrowOnEnd);
    dir_ = std::filesystem::path(::testing::TempDir()) / "progasm_run";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    here_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    asmcore::ResetCore();
    std::filesystem::current_path(here_);
    common::SetEndRunHook(previous_);
  }
  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs Tolvo with args; answers the exit status and keeps standard output.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "Tolvo");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    int status = -1;
    try {
      asmcore::RunAssembler(kTolvoSteps, static_cast<int>(args.size()), argv.data());
    } catch (const RunEnded& e) {
      status = e.status;
    }
    output_ = ::testing::internal::GetCapturedStdout();
    asmcore::ResetCore();
    return status;
  }
  std::string output_;

 private:
  common::EndRunHook previous_ = nullptr;
  std::filesystem::path dir_, here_;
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
