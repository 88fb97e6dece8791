// Tolvo analysed in-process: the outcome of a run as values, with nothing
// written, printed or left behind; held to a real run of the same sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "asmcore/tests/analysis_lines.h"
#include "common/notes.h"
#include "progasm/program.h"
#include "tests/inprocess/in_process.h"

namespace progasm {
namespace {

using asmcore::AnalysisOptions;
using asmcore::AnalysisPlace;
using asmcore::AnalysisResult;
using asmcore::ErrorCode;
using asmcore::SourceBuffer;
using asmcore::testing::GccLines;
using asmcore::testing::GccLinesOf;

// Every name below the working folder, for "no file appeared or changed".
std::set<std::string> Entries() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator("."))
    names.insert(e.path().string() + ":" + std::to_string(e.is_regular_file() ? e.file_size() : 0));
  return names;
}

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.Enter("progasm-analysis")); }
  void TearDown() override { asmcore::ResetCore(); }

  // AnalyseTolvo, holding it to print nothing and to leave the folder as it was.
  static AnalysisResult Analyse(const std::string& main, const std::vector<SourceBuffer>& buffers,
                                const AnalysisOptions& options = {}) {
    const std::set<std::string> before = Entries();
    inprocess::CaughtStreams caught;
    AnalysisResult result = AnalyseTolvo(main, buffers, options);
    const auto [out, err] = caught.Take();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(Entries(), before);
    return result;
  }

  // Writes the buffers to the disk and runs Tolvo on main: its status, its
  // standard output and error.
  static int Run(const std::string& main, const std::vector<SourceBuffer>& buffers, std::string& out,
                 std::string& err) {
    for (const SourceBuffer& b : buffers) {
      const std::filesystem::path folder = std::filesystem::path(b.name).parent_path();
      if (!folder.empty()) std::filesystem::create_directories(folder);
      EXPECT_TRUE(inprocess::WriteFile(b.name.c_str(), b.text));
    }
    inprocess::CaughtStreams caught;
    const int status = inprocess::RunProgram(RunTolvo, std::vector<std::string>{"Tolvo", main});
    std::tie(out, err) = caught.Take();
    asmcore::ResetCore();
    return status;
  }

 private:
  inprocess::ScratchFolder scratch_;
};

// Where a place stands, as the tests spell it.
std::string At(const AnalysisResult& r, const AnalysisPlace& p) {
  return r.files.at(p.file) + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + " = " +
         std::to_string(p.physicalLine) + "/" + std::to_string(p.byte);
}

TEST_F(AnalysisTest, BuffersComeBeforeTheDiskAndGiveEveryDefinitionItsPlace) {
  // The file on the disk would define ld otherwise.
  ASSERT_TRUE(inprocess::WriteFile("defs.inc", "ld   dm 99h,1\njr   dm 0\n"));
  const std::string main = " include \"defs.inc\"\nsize equ 3\n     org 100h\ntop: ld size\n     jr top\n";
  const std::string defs = "; the instructions\nld   dm 3Eh,1\njr   dm 18h,1,1\n";
  const AnalysisResult r = Analyse("p.asm", {{"p.asm", main}, {"defs.inc", defs}});
  ASSERT_FALSE(r.error) << r.error->message;
  EXPECT_TRUE(r.complete);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.files, (std::vector<std::string>{"p.asm", "defs.inc"}));
  ASSERT_EQ(r.instructions.size(), 2u);
  EXPECT_EQ(r.instructions[0].definition, (asmcore::InstructionDefinition{"ld", 0x3E, 1, false}));
  EXPECT_EQ(At(r, r.instructions[0].place), "defs.inc:2:1 = 2/0");
  EXPECT_EQ(r.instructions[1].definition, (asmcore::InstructionDefinition{"jr", 0x18, 1, true}));
  EXPECT_EQ(At(r, r.instructions[1].place), "defs.inc:3:1 = 3/0");
  ASSERT_EQ(r.symbols.size(), 2u);
  EXPECT_EQ(r.symbols[0].name, "size");
  EXPECT_EQ(r.symbols[0].value, 3);
  EXPECT_TRUE(r.symbols[0].equ);
  EXPECT_EQ(At(r, r.symbols[0].place), "p.asm:2:1 = 2/0");
  EXPECT_EQ(r.symbols[1].name, "top");
  EXPECT_EQ(r.symbols[1].value, 0x100);
  EXPECT_FALSE(r.symbols[1].equ);
  EXPECT_EQ(At(r, r.symbols[1].place), "p.asm:4:1 = 4/0");
}

// Sources whose run ends in an error or prints warnings: the analysis gives
// the same gcc-form lines, the same lines of Tolvo's own, and the same end.
struct RunCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // the main source first
};

constexpr char kGarbage[] = "\x01\xff\x00 db \x80\x80\n\x1a\n\x80\x80 \x90\n";

const RunCase kRunCases[] = {
    {"an error two includes down",
     {{"p.asm", "x    dm 1\n include \"a.inc\"\n"}, {"a.inc", " include \"sub/b.inc\"\n"},
      {"sub/b.inc", " x\n     db nowhere\n"}}},
    {"warnings with names, and a pass-2 error",
     {{"p.asm", "ld dm 3Eh,1\nnop dm 0\n db 300h\n ld -1\n nop 5\n ld 1234h\njr dm 18h,1,1\n jr 300h\n"}}},
    {"a HEX address written twice, its note in an include",
     {{"p.asm", " db 1\n include \"i.inc\"\n"}, {"i.inc", " org 0\n db 2\n"}}},
    {"a word near an instruction", {{"p.asm", "load dm 3Eh,1\n laod 5\n"}}},
    {"an include that is nowhere", {{"p.asm", "\n include \"inc/none.inc\"\n"}}},
    {"an include missing its quote", {{"p.asm", " include none.inc\n"}}},
    {"a label defined twice, in an include", {{"p.asm", "a: db 1\n include \"i.inc\"\n"}, {"i.inc", "a: db 2\n"}}},
    {"garbage", {{"p.asm", std::string(kGarbage, sizeof kGarbage - 1)}}},
    {"a warning on the second piece of a long line",
     {{"p.asm", std::string(" db 1") + std::string(400, ' ') + "db 300\r\n db 7fffh\n"}}},
};

TEST_F(AnalysisTest, ErrorsAndWarningsAreThoseOfARun) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.what);
    std::vector<SourceBuffer> buffers;
    for (const auto& [name, text] : c.files) buffers.push_back({name, text});
    const AnalysisResult r = Analyse(buffers[0].name, buffers);
    std::string out, err;
    const int status = Run(buffers[0].name, buffers, out, err);
    EXPECT_EQ(status, r.complete ? 0 : 1);
    EXPECT_EQ(GccLines(r), GccLinesOf(err, "Tolvo"));
    // Tolvo's own lines: the notes of the error, and the fault's text.
    std::string own;
    if (r.error) {
      for (const std::string& note : r.error->notes) own += "Tolvo: " + note + "\n";
    }
    std::string ownOfRun;
    for (std::size_t at = 0; at < err.size();) {
      const std::size_t end = err.find('\n', at) + 1;
      const std::string line = err.substr(at, end - at);
      if (line.rfind("Tolvo: ", 0) == 0 && (!r.error || line != "Tolvo: " + r.error->message + "\n")) ownOfRun += line;
      at = end;
    }
    EXPECT_EQ(own, ownOfRun);
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
  }
}

TEST_F(AnalysisTest, TheErrorOfAnIncludeNamesItsChainAndReason) {
  const AnalysisResult r = Analyse("p.asm", {{"p.asm", "x    dm 1\n include \"a.inc\"\n"},
                                             {"a.inc", "\n include \"b.inc\"\n"},
                                             {"b.inc", " x\n     db nowhere\n"}});
  ASSERT_TRUE(r.error);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.error->code, ErrorCode::kNotDefinedLabel);
  EXPECT_EQ(r.error->message, "Not defined label");
  EXPECT_NE(r.error->reason, "");
  EXPECT_EQ(At(r, r.error->place), "b.inc:2:9 = 2/8");
  ASSERT_EQ(r.error->includedFrom.size(), 2u);
  EXPECT_EQ(At(r, r.error->includedFrom[0]), "p.asm:2:1 = 2/0");
  EXPECT_EQ(At(r, r.error->includedFrom[1]), "a.inc:2:1 = 2/0");
}

TEST_F(AnalysisTest, PlacesInLongLinesMapBackToTheBytes) {
  // Line 2 (CR LF) is read in two pieces, its second " db 300"; line 3 in
  // two, its second a label line.
  const std::string line2 = std::string(" db 1") + std::string(294, ' ') + " db 300\r\n";
  const std::string line3 = ";" + std::string(298, 'x') + "lab equ 5\n";
  const std::string text = "     org 10h\n" + line2 + line3 + " db lab, 400h\n" + std::string(100000, ' ') + "db 500h\n";
  const AnalysisResult r = Analyse("p.asm", {{"p.asm", text}});
  ASSERT_FALSE(r.error) << r.error->message;
  ASSERT_EQ(r.warnings.size(), 3u);
  EXPECT_EQ(At(r, r.warnings[0].place), "p.asm:3:5 = 2/303");
  EXPECT_EQ(At(r, r.warnings[1].place), "p.asm:6:10 = 4/9");
  EXPECT_EQ(r.warnings[2].place.physicalLine, 5);
  EXPECT_EQ(r.warnings[2].place.byte, 100003);
  for (const auto& w : r.warnings) EXPECT_STREQ(w.name, "byte-cut");
  ASSERT_EQ(r.symbols.size(), 1u);
  EXPECT_EQ(At(r, r.symbols[0].place), "p.asm:5:1 = 3/299");
  EXPECT_EQ(r.symbols[0].value, 5);
}

TEST_F(AnalysisTest, IncludesAreFoundAsTolvoFindsThem) {
  // The name as written, then each -I folder (a buffer there before the
  // disk), then the including file's folder.
  std::filesystem::create_directories("lib");
  std::filesystem::create_directories("src");
  ASSERT_TRUE(inprocess::WriteFile("lib/disk.inc", "fromdisk equ 1\n include \"near.inc\"\n"));
  ASSERT_TRUE(inprocess::WriteFile("lib/near.inc", "near equ 2\n"));
  const AnalysisResult r = Analyse("src/p.asm",
                                   {{"src/p.asm", " include \"disk.inc\"\n include \"buf.inc\"\n include \"beside.inc\"\n"},
                                    {"lib/buf.inc", "frombuffer equ 3\n"}, {"src/beside.inc", "beside equ 4\n"}},
                                   {{"none", "lib"}});
  ASSERT_FALSE(r.error) << r.error->message;
  EXPECT_EQ(r.files, (std::vector<std::string>{"src/p.asm", "lib/disk.inc", "lib/near.inc", "lib/buf.inc",
                                                "src/beside.inc"}));
  ASSERT_EQ(r.symbols.size(), 4u);
  EXPECT_EQ(At(r, r.symbols[0].place), "lib/disk.inc:1:1 = 1/0");
  EXPECT_EQ(At(r, r.symbols[1].place), "lib/near.inc:1:1 = 1/0");
  EXPECT_EQ(At(r, r.symbols[2].place), "lib/buf.inc:1:1 = 1/0");
  EXPECT_EQ(At(r, r.symbols[3].place), "src/beside.inc:1:1 = 1/0");
}

TEST_F(AnalysisTest, ABufferAnswersForEveryNameOfItsFile) {
  ASSERT_TRUE(inprocess::WriteFile("defs.inc", "ld dm 99h,1\n"));
  const std::string whole = std::filesystem::absolute("defs.inc").string();
  const AnalysisResult r = Analyse("p.asm", {{"./p.asm", " include \"sub/../defs.inc\"\n ld 1\n"},
                                             {whole, "ld dm 3Eh,1\n"}});
  ASSERT_FALSE(r.error) << r.error->message;
  ASSERT_EQ(r.instructions.size(), 1u);
  EXPECT_EQ(r.instructions[0].definition.opcode, 0x3E);
  EXPECT_EQ(At(r, r.instructions[0].place), "sub/../defs.inc:1:1 = 1/0");
}

TEST_F(AnalysisTest, ASourceThatIsNowhereIsTheFaultOfARun) {
  const AnalysisResult r = Analyse("nope.asm", {});
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, ErrorCode::kNotError);
  EXPECT_EQ(r.error->message, "Open error: nope.asm");
  EXPECT_EQ(r.error->place.file, -1);
  EXPECT_EQ(r.error->notes, std::vector<std::string>{"cannot open nope.asm: No such file or directory"});
}

TEST_F(AnalysisTest, OddMainSourcesEndAsARunEnds) {
  std::filesystem::create_directories("folder");
  // The documented message is the last line a run prints on standard output;
  // /dev/null is an empty program.
  for (const char* name : {"", "folder", "/dev/null", "missing/p.asm"}) {
    SCOPED_TRACE(name);
    const AnalysisResult r = Analyse(name, {});
    std::string out, err;
    const int status = Run(name, {}, out, err);
    EXPECT_EQ(status, r.complete ? 0 : 1);
    const std::size_t last = out.rfind('\n', out.size() - 2);
    const std::string said = out.substr(last == std::string::npos ? 0 : last + 1);
    if (r.error) {
      EXPECT_EQ(said, r.error->message + "\n");
    } else {
      EXPECT_EQ(said, "Pass 2\n");  // /dev/null: an empty program
    }
    std::remove("A.HEX");
  }
}

TEST_F(AnalysisTest, HugeBuffersEndWellAndStayBounded) {
  std::string lines = "nop dm 0\n";
  for (int i = 0; i < 1000000; ++i) lines += " nop\n";
  const AnalysisResult many = Analyse("p.asm", {{"p.asm", lines}});
  EXPECT_TRUE(many.complete);
  // A warning on each of many lines: the first kAnalysisWarningsMax kept.
  std::string warned;
  for (std::size_t i = 0; i < asmcore::kAnalysisWarningsMax + 5; ++i) warned += " ds 100000\n";
  const AnalysisResult loud = Analyse("p.asm", {{"p.asm", warned}});
  EXPECT_TRUE(loud.complete);
  EXPECT_EQ(loud.warnings.size(), asmcore::kAnalysisWarningsMax);
  EXPECT_EQ(loud.warningsLeftOut, 5);
  EXPECT_EQ(loud.warnings.back().place.physicalLine, static_cast<long>(asmcore::kAnalysisWarningsMax));
  // A 100,000-byte word: its first piece a label too long, at its start.
  const AnalysisResult wide = Analyse("p.asm", {{"p.asm", "\n" + std::string(100000, 'w') + "\n"}});
  ASSERT_TRUE(wide.error);
  EXPECT_EQ(wide.error->code, ErrorCode::kLabelNameTooLong);
  EXPECT_EQ(wide.error->place.physicalLine, 2);
  EXPECT_EQ(wide.error->place.byte, 0);
}

TEST_F(AnalysisTest, AnalysesAndRunsInOneProcessEachStartClean) {
  const char* before = common::ProgramName();
  const AnalysisResult first = Analyse("p.asm", {{"p.asm", "x dm 1\nfar equ 300h\n x\n x far\n db nowhere\n"}});
  ASSERT_TRUE(first.error);
  // The second knows nothing of the first's x and far.
  const std::vector<SourceBuffer> second = {{"q.asm", " db far\n"}};
  const AnalysisResult again = Analyse("q.asm", second);
  ASSERT_TRUE(again.error);
  EXPECT_EQ(again.error->code, ErrorCode::kNotDefinedLabel);
  EXPECT_TRUE(again.warnings.empty());
  EXPECT_STREQ(common::ProgramName(), before);
  std::string out, err;
  EXPECT_EQ(Run("r.asm", {{"r.asm", "ld dm 3Eh,1\n ld 5\n"}}, out, err), 0);
  EXPECT_EQ(out, "Pass 1\nPass 2\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(inprocess::ReadFile("A.HEX"), ":020000003E05BB\n:00000001FF\n");
}

}  // namespace
}  // namespace progasm
