// The table of instructions a definitions source gives, read by the core as
// Tolvo reads the source: its dm statements with equ values (forward ones
// too), includes found through the -I folders, and its faults reported in
// Tolvo's form under the reading program's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "asmcore/core_internal.h"
#include "asmcore/definitions.h"
#include "common/notes.h"
#include "tests/inprocess/in_process.h"

namespace asmcore {

// A row as a failed expectation shows it.
void PrintTo(const InstructionDefinition& d, std::ostream* os) {
  *os << d.name << " dm " << d.opcode << "," << d.operandSize << "," << d.relative;
}

namespace {

class DefinitionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Enter("asmcore-definitions"));
    common::SetProgramName("tolvodis");
  }
  void TearDown() override { ResetCore(); }
  static void Write(const char* name, const char* text) { inprocess::WriteFile(name, text); }

 private:
  inprocess::ScratchFolder scratch_;
};

TEST_F(DefinitionsTest, TableOfEveryDmInNameOrder) {
  std::filesystem::create_directory("inc");
  Write("inc/more.inc",
        "; found through -I\n"
        "call dm 0CDh, 2, 1\n"
        "wide dm 13Eh\n");
  Write("defs.asm",
        "ld   dm ldop,1\n"       // ldop is defined below: pass 2 gives its value
        "jr   dm 18h, 1, base\n"
        "nop  dm 0\n"
        "jp   dm 0C3h,2\n"
        "ldop equ 3Eh\n"
        "base equ 1\n"
        "here:\n"
        "\n"
        "     include \"more.inc\"\n");
  const std::vector<InstructionDefinition> expected = {
      {"call", 0xCD, 2, true}, {"jp", 0xC3, 2, false}, {"jr", 0x18, 1, true},
      {"ld", 0x3E, 1, false},  {"nop", 0x00, 0, false}, {"wide", 0x13E, 0, false},
  };
  ::testing::internal::CaptureStdout();
  InstructionTable table;
  EXPECT_EQ(inprocess::EndStatus([&] { table = ReadInstructionTable("defs.asm", {"inc"}); }), inprocess::kReturned);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // no pass lines: the table is all it gives
  EXPECT_EQ(table, expected);
  // A second reading starts from a clean core: nothing of the first is left.
  Write("one.asm", "ret dm 0C9h\n");
  EXPECT_EQ(ReadInstructionTable("one.asm", {}), (InstructionTable{{"ret", 0xC9, 0, false}}));
  // The definitions source itself is looked for through -I, as an include is.
  EXPECT_EQ(ReadInstructionTable("more.inc", {"none", "inc"}),
            (InstructionTable{{"call", 0xCD, 2, true}, {"wide", 0x13E, 0, false}}));
}

// The order of the dm lines and every name of the table, for a program
// that writes a source including the definitions.
TEST_F(DefinitionsTest, DefinitionsInSourceOrderAndEveryName) {
  Write("defs.asm", "zz dm 1\naa dm 2,1\nk equ 5\nhere:\n");
  const Definitions read = ReadDefinitions("defs.asm", {});
  EXPECT_EQ(read.instructions, (InstructionTable{{"zz", 1, 0, false}, {"aa", 2, 1, false}}));
  const std::vector<std::string> names = {"+", "-", "aa", "db", "dm", "ds", "dw", "equ", "here",
                                          "include", "k", "ofs", "org", "zz"};
  EXPECT_EQ(read.names, names);
}

// The faults of dm, labels and equ give Tolvo's own report of the line, on
// the reading program's own message stream (tolvodis: standard error); a
// statement that emits, or a use of an instruction, is no definition.
TEST_F(DefinitionsTest, FaultsEndTheRunInTolvosReportForm) {
  const struct {
    const char* source;
    const char* report;
  } cases[] = {
      {"x dm 1,3\n", "tolvodis: Error 11: d.asm: Line 1, Column 10: Not permitted value\n"},
      {"   dm 1\n", "tolvodis: Error 5: d.asm: Line 1, Column 7: No Label\n"},
      {" org 100h\n", "tolvodis: Error 7: d.asm: Line 1, Column 6: Syntax Error\n"},
      {"x dm 1\n x\n", "tolvodis: Error 7: d.asm: Line 2, Column 4: Syntax Error\n"},
      {"org dm 1\n", "tolvodis: Error 2: d.asm: Line 1, Column 5: Double defined label\n"},
      {"x dm y\n", "tolvodis: Error 1: d.asm: Line 1, Column 8: Not defined label\n"},
  };
  for (const auto& c : cases) {
    Write("d.asm", c.source);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(inprocess::EndStatus([] { ReadInstructionTable("d.asm", {}); }), 1) << c.source;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.source;
    // The report's first line, after a note naming a keyword that is no definition.
    const std::size_t report = err.find("tolvodis: Error");
    ASSERT_NE(report, std::string::npos) << err;
    EXPECT_EQ(err.substr(report, err.find('\n', report) + 1 - report), c.report) << c.source;
  }
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(inprocess::EndStatus([] { ReadInstructionTable("absent.asm", {}); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tolvodis: cannot open absent.asm: No such file or directory\nOpen error: absent.asm\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(inprocess::EndStatus([] { ReadInstructionTable("absent.asm", {"inc", "inc/", "lib"}); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tolvodis: cannot open absent.asm: No such file or directory\n"
            "tolvodis: looked for absent.asm as absent.asm, inc/absent.asm and lib/absent.asm\n"
            "Open error: absent.asm\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace asmcore
