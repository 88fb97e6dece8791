// Every program of cmake/programs.cmake run twice in one process, as a test
// or a fuzzer runs it, each through the run procedure int RunX(int argc,
// char** argv) and the reset procedure its line names: after the reset no
// file may stay open, and the second run must print and write exactly what
// the first did, on the way to success and on the way to each kind of
// failure. (Fetlar, which needs a printer port, is run through FetlarSim.)
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/inprocess/in_process.h"
#include "tests/inprocess/listed_programs.h"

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
  std::vector<std::string> args;     // argv[0] first: the program run
  std::vector<std::string> outputs;  // files whose bytes are compared
  const char* input = nullptr;       // the file standard input reads, when given
};

// The runs of each program: argv[0] names the program of the list.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"Brevik, complete", 0, {"Brevik", "-L", "w.mic"}, {"A.ZEP", "A.LST"}},
      {"Brevik, pass 1 error", 1, {"Brevik", "-L", "bad1.mic"}, {}},
      {"Brevik, pass 2 error", 1, {"Brevik", "-L", "bad2.mic"}, {"A.ZEP", "A.LST"}},
      {"Brevik, object on a full disk", 1, {"Brevik", "-O/dev/full", "w.mic"}, {}},
      {"Tolvo, complete", 0, {"Tolvo", "-L", "w.asm"}, {"A.HEX", "A.LST"}},
      {"Tolvo, include nesting too deep", 1, {"Tolvo", "deep.asm"}, {}},
      {"Tolvo, pass 2 error", 1, {"Tolvo", "-L", "bad2.asm"}, {"A.HEX", "A.LST"}},
      {"Splitro, complete", 0, {"Splitro", "w.zep"}, {"ROM1.BIN", "ROM3.BIN"}},
      {"Splitro, bad record", 1, {"Splitro", "bad.zep"}, {}},
      {"Splitro, address out of range", 1, {"Splitro", "far.zep"}, {}},
      {"Tabgen, complete", 0, {"Tabgen", "F.ROM"}, {"F.ROM"}},
      {"Tabgen, full disk", 1, {"Tabgen", "/dev/full"}, {}},
      {"Orvid, complete", 0, {"Orvid", "-2", "-1.5", "3", "3", "4", "20", "10", "3", "16"}, {"a.bmp"}},
      {"Orvid, bad argument", 1, {"Orvid", "-2", "-1.5", "3", "3", "4", "20", "0", "3", "16"}, {}},
      {"hex2load, complete", 0, {"hex2load", "w.hex", "w.bin"}, {"w.bin"}},
      {"hex2load, refused", 1, {"hex2load", "bad.hex", "b.bin"}, {}},
      {"FetlarSim, complete", 0, {"FetlarSim", "prog.bin"}, {"BOARD.BIN"}},
      {"FetlarSim, missing file", 1, {"FetlarSim", "missing.bin"}, {"BOARD.BIN"}},
      {"tolvodis, complete", 0, {"tolvodis", "-ssub.sym", "defs.inc", "prog.bin"}, {}},
      {"tolvodis, definitions refused", 1, {"tolvodis", "w.asm", "w.hex"}, {}},
      {"tolvodis, damaged HEX", 1, {"tolvodis", "defs.inc", "bad.hex"}, {}},
      {"romcheck, show", 0, {"romcheck", "show", "w.zep"}, {}},
      {"romcheck, bad record", 2, {"romcheck", "map", "bad.zep"}, {}},
      {"tarvex-ls, a session to exit", 0, {"tarvex-ls"}, {}, "session.lsp"},
      {"tarvex-ls, the input ends before exit", 1, {"tarvex-ls"}, {}, "cut.lsp"},
      {"tarvex-ls, unknown option", 1, {"tarvex-ls", "-x"}, {}},
  };
  return cases;
}

// The program of the list the tests run by name; null for a name it lacks.
const inprocess::RunnableProgram* Runnable(const std::string& name) {
  for (const inprocess::RunnableProgram& program : inprocess::kRunnablePrograms) {
    if (name == program.name) return &program;
  }
  return nullptr;
}

// The programs of listed without a case of cases (for the program run in
// their place), in the order of the list.
std::vector<std::string> ProgramsWithoutACase(std::span<const inprocess::ListedRun> listed,
                                              const std::vector<Case>& cases) {
  std::vector<std::string> missing;
  for (const inprocess::ListedRun& program : listed) {
    const auto runs = [&](const Case& c) { return c.args[0] == program.runAs; };
    if (std::none_of(cases.begin(), cases.end(), runs)) missing.emplace_back(program.program);
  }
  return missing;
}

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
    WriteFile("defs.inc", "ld dm 3Eh,1\njr dm 18h,1,1\n");
    WriteFile("sub.sym", "begin 8000 w.asm:2\n");
    WriteFile("prog.bin", std::string_view("\x02\x00\x00\x80\x00\x80\x3E\x01", 8));
    const std::string initialize = Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    const std::string open = Framed(
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
        R"({"uri":"file:///w.asm","languageId":"tolvo","version":1,"text":" db 1\n"}}})");
    WriteFile("session.lsp", initialize + open + Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") +
                                 Framed(R"({"jsonrpc":"2.0","method":"exit"})"));
    WriteFile("cut.lsp", initialize + open + "Content-Length: 10\r\n\r\n{");
  }

  // A language server's message: its header and body.
  static std::string Framed(std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  }

  // Runs c once, as program, with standard output sent to a file (and
  // standard input read from c.input); answers what it left.
  Result RunOnce(const Case& c, const inprocess::RunnableProgram& program) {
    for (const std::string& f : c.outputs) std::remove(f.c_str());
    Result r;
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* capture = std::freopen("stdout.txt", "w", stdout);
    EXPECT_NE(capture, nullptr);
    const int savedInput = c.input != nullptr ? dup(0) : -1;
    if (c.input != nullptr) {
      EXPECT_NE(std::freopen(c.input, "r", stdin), nullptr);
    }
    r.status = inprocess::RunProgram(program.run, c.args);
    if (program.reset) program.reset();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    if (savedInput >= 0) {
      dup2(savedInput, 0);
      close(savedInput);
      std::clearerr(stdin);
    }
    r.out = ReadFile("stdout.txt");
    for (const std::string& f : c.outputs) r.files.push_back(ReadFile(f.c_str()));
    return r;
  }

  inprocess::ScratchFolder scratch_;
};

TEST_F(RerunTest, EachProgramRunsTwiceAlikeAndLeavesNoFileOpen) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const inprocess::RunnableProgram* program = Runnable(c.args[0]);
    ASSERT_NE(program, nullptr) << c.args[0] << " is no program of cmake/programs.cmake";
    const int before = OpenFileCount();
    const Result first = RunOnce(c, *program);
    EXPECT_EQ(OpenFileCount(), before) << "a file stayed open after the reset";
    const Result second = RunOnce(c, *program);
    EXPECT_EQ(OpenFileCount(), before) << "a file stayed open after the reset";
    EXPECT_EQ(first.status, second.status);
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.files, second.files);
    EXPECT_EQ(first.status, c.status) << first.out;
  }
}

// A program of the list without a case here would go untested: each has
// one, and the check finds a program planted in the list without one.
TEST(RerunCasesTest, EveryProgramOfTheListHasACase) {
  EXPECT_EQ(ProgramsWithoutACase(inprocess::kListedRuns, Cases()), std::vector<std::string>{});
  const inprocess::ListedRun planted[] = {{"Tolvo", "Tolvo"}, {"Disasm", "Disasm"}, {"Fetlar", "FetlarSim"}};
  EXPECT_EQ(ProgramsWithoutACase(planted, Cases()), std::vector<std::string>{"Disasm"});
}

}  // namespace
