// Brevik analysed in-process: each statement's composed words, labels and
// equ names with their places, the run's warnings and error, nothing
// written or printed; held to a real run of the same source.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "asmcore/tests/analysis_lines.h"
#include "formats/zep_record.h"
#include "microasm/microcode.h"
#include "tests/inprocess/in_process.h"

namespace microasm {
namespace {

using asmcore::AnalysisResult;
using asmcore::ErrorCode;
using asmcore::testing::GccLines;
using asmcore::testing::GccLinesOf;

bool FolderEmpty() { return std::filesystem::directory_iterator(".") == std::filesystem::directory_iterator(); }

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.Enter("microasm-analysis")); }
  void TearDown() override { asmcore::ResetCore(); }

  // AnalyseBrevik on text as "s.mic", held to print nothing and write nothing.
  static AnalysisResult Analyse(const std::string& text, const asmcore::AnalysisOptions& options = {}) {
    inprocess::CaughtStreams caught;
    AnalysisResult result = AnalyseBrevik("s.mic", {{"s.mic", text}}, options);
    const auto [out, err] = caught.Take();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(FolderEmpty());
    return result;
  }

  // Brevik run on text as s.mic: status, standard error and A.ZEP; the
  // folder emptied after.
  static int Run(const std::string& text, std::string& err, std::string& object) {
    EXPECT_TRUE(inprocess::WriteFile("s.mic", text));
    std::string out;
    inprocess::CaughtStreams caught;
    const int status = inprocess::RunProgram(RunBrevik, std::vector<std::string>{"Brevik", "s.mic"});
    std::tie(out, err) = caught.Take();
    asmcore::ResetCore();
    object = inprocess::ReadFile("A.ZEP");
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
    return status;
  }

 private:
  inprocess::ScratchFolder scratch_;
};

// The object file a run writes for the words of an analysis.
std::string ObjectOf(const AnalysisResult& r) {
  std::string object;
  char text[formats::kZepRecordTextMax];
  for (const auto& w : r.words) object.append(text, formats::FormatZepRecord(text, w.address, w.word, true));
  return object;
}

// The board's worked example, its register named by equ.
constexpr char kProgram[] =
    "acc   equ 5\n"
    " set inst #2A\n"
    "fetch code reg=acc fun=#11 wr\n"  // both flags: two words
    " if flg=1 rm nadr=fetch\n"
    " else flg=0\n";

TEST_F(AnalysisTest, EachStatementGivesTheWordsTheObjectHolds) {
  const AnalysisResult r = Analyse(kProgram);
  ASSERT_FALSE(r.error) << r.error->message;
  EXPECT_TRUE(r.complete);
  std::string words;
  for (const auto& w : r.words) {
    char text[formats::kZepRecordTextMax];
    formats::FormatZepRecord(text, w.address, w.word, false);
    words += std::string(text) + " line " + std::to_string(w.place.line) + "/" + std::to_string(w.place.physicalLine) +
             "\n";
  }
  EXPECT_EQ(words,
            "002A C1DE25 line 3/3\n402A C1DE25 line 3/3\n412A C0F800 line 4/4\n012A C2FC00 line 5/5\n");
  std::string err, object;
  ASSERT_EQ(Run(kProgram, err, object), 0) << err;
  EXPECT_EQ(ObjectOf(r), object);
  ASSERT_EQ(r.symbols.size(), 2u);
  EXPECT_EQ(r.symbols[0].name, "acc");
  EXPECT_TRUE(r.symbols[0].equ);
  EXPECT_EQ(r.symbols[0].value, 5);
  EXPECT_EQ(r.symbols[0].place.line, 1);
  EXPECT_EQ(r.symbols[1].name, "fetch");
  EXPECT_FALSE(r.symbols[1].equ);
  EXPECT_EQ(r.symbols[1].value, 0);
  EXPECT_EQ(r.symbols[1].place.line, 3);
}

constexpr char kGarbage[] = "\xff\x00\x01 code\n\x80 code rm\n";

TEST_F(AnalysisTest, ErrorsAndWarningsAreThoseOfARun) {
  const std::vector<std::string> texts = {
      // field-cut under -W, overlap with its note, then an error of pass 2
      " set inst 1\n code reg=40\n set adr 0\n code\n code nadr=nowhere\n",
      // a word that is no field, near one
      " code raa\n",
      // a long line: the warnings on its second piece
      std::string(299, ' ') + " code reg=40 fun=99\n",
      "x code\nx code\n",
      std::string(kGarbage, sizeof kGarbage - 1),
  };
  asmcore::AnalysisOptions all;
  all.warnings = asmcore::kAllWarnings;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const AnalysisResult r = Analyse(text, all);
    ASSERT_TRUE(inprocess::WriteFile("s.mic", text));
    std::string out, err;
    inprocess::CaughtStreams caught;
    const int status = inprocess::RunProgram(RunBrevik, std::vector<std::string>{"Brevik", "-W", "s.mic"});
    std::tie(out, err) = caught.Take();
    asmcore::ResetCore();
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
    EXPECT_EQ(status, r.complete ? 0 : 1);
    EXPECT_EQ(GccLines(r), GccLinesOf(err, "Brevik"));
  }
}

TEST_F(AnalysisTest, OverlapWarningsKeepTheirNoteAndPlace) {
  const AnalysisResult r = Analyse(" set inst 1\n code\n set adr 0\n code\n");
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].warning, asmcore::Warning::kOverlap);
  EXPECT_STREQ(r.warnings[0].name, "overlap");
  EXPECT_EQ(r.warnings[0].place.line, 4);
  ASSERT_EQ(r.warnings[0].notes.size(), 1u);
  EXPECT_EQ(r.warnings[0].notes[0].place.line, 2);
  EXPECT_EQ(r.warnings[0].notes[0].place.physicalLine, 2);
}

TEST_F(AnalysisTest, AFullStoreGivesEveryWord) {
  std::string text;
  for (int inst = 0; inst < 256; ++inst) {
    text += " set inst " + std::to_string(inst) + "\n set adr 0\n";
    for (int step = 0; step < 64; ++step) text += " code fun=5 rr\n";
  }
  const AnalysisResult r = Analyse(text);
  ASSERT_FALSE(r.error) << r.error->message;
  EXPECT_EQ(r.words.size(), 32768u);
  EXPECT_TRUE(r.warnings.empty());
  // A normal run after it writes the same store.
  std::string err, object;
  ASSERT_EQ(Run(text, err, object), 0) << err;
  EXPECT_EQ(ObjectOf(r), object);
}

}  // namespace
}  // namespace microasm
