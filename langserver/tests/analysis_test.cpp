// Analyze over open documents in a scratch root: an include's place at the
// program's include line with the chain as related places, a document the
// editor shows as Latin-1 analysed as its file's bytes, and the names of
// files in URIs.
#include "langserver/analysis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/inprocess/in_process.h"

namespace langserver {
namespace {

class AnalyzeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Enter("tarvex-ls-analysis"));
    root_ = std::filesystem::current_path().string();
    workspace_.root = root_;
  }

  std::string Uri(const std::string& name) const { return UriOfPath(root_ + "/" + name); }

  // The diagnostics of the analysis of uri that stand in the file in.
  static std::vector<Diagnostic> In(const DocumentAnalysis& analysis, const std::string& in) {
    std::vector<Diagnostic> found;
    for (const auto& [uri, diagnostic] : analysis.diagnostics) {
      if (uri == in) found.push_back(diagnostic);
    }
    return found;
  }

  inprocess::ScratchFolder scratch_;
  std::string root_;
  Workspace workspace_;
};

TEST_F(AnalyzeTest, AnIncludesErrorStandsInItAndAtTheProgramsIncludeLine) {
  std::filesystem::create_directory("lib");
  ASSERT_TRUE(inprocess::WriteFile("lib/deep.inc", "; on the disk\n  bogus 1\n"));
  workspace_.includeFolders = {"lib"};
  const std::string program = "; the program\n   include \"mid.inc\"\n";
  const std::string mid = "ld dm 1,1\n include \"deep.inc\"\n";
  const std::string programUri = Uri("p.asm");
  const std::string midUri = Uri("sub/../mid.inc");  // a name the search forms otherwise
  const DocumentAnalysis analysis =
      Analyze(programUri, Language::kTolvo, {{programUri, program}, {midUri, mid}}, workspace_);
  EXPECT_EQ(analysis.uris, (std::vector<std::string>{Uri("p.asm"), Uri("sub/../mid.inc"), Uri("lib/deep.inc")}));

  const std::vector<Diagnostic> deep = In(analysis, Uri("lib/deep.inc"));
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep[0].start, (TextPlace{1, 2}));
  EXPECT_EQ(deep[0].end, (TextPlace{1, 2}));  // its words are known once it is open
  EXPECT_EQ(deep[0].code, "7");
  EXPECT_EQ(deep[0].message, "Syntax Error: 'bogus' is not an instruction, a directive or a label");
  ASSERT_EQ(deep[0].related.size(), 2u);  // the chain, outermost first
  EXPECT_EQ(deep[0].related[0], (RelatedPlace{Uri("p.asm"), {1, 3}, {1, 20}, "included from here"}));
  EXPECT_EQ(deep[0].related[1], (RelatedPlace{Uri("sub/../mid.inc"), {1, 1}, {1, 19}, "included from here"}));

  const std::vector<Diagnostic> here = In(analysis, Uri("p.asm"));
  ASSERT_EQ(here.size(), 1u);
  EXPECT_EQ(here[0].start, (TextPlace{1, 3}));
  EXPECT_EQ(here[0].end, (TextPlace{1, 20}));
  EXPECT_EQ(here[0].message, "lib/deep.inc:2:3: " + deep[0].message);
  ASSERT_FALSE(here[0].related.empty());
  EXPECT_EQ(here[0].related[0].uri, Uri("lib/deep.inc"));
  EXPECT_EQ(here[0].related[0].start, (TextPlace{1, 2}));
}

TEST_F(AnalyzeTest, ADocumentShownAsLatin1IsAnalysedAsItsFilesBytes) {
  // Eleven letters: 11 bytes in Latin-1, a label Tolvo takes; 22 in UTF-8,
  // past the 19 a label may have. Then a typo behind it.
  const std::string latin1 = std::string(11, '\xE9') + ": ldd 5\n";
  std::string utf8;
  for (int i = 0; i < 11; ++i) utf8 += "\xC3\xA9";
  utf8 += ": ldd 5\n";
  ASSERT_TRUE(inprocess::WriteFile("l.asm", latin1));
  ASSERT_TRUE(inprocess::WriteFile("u.asm", utf8));
  EXPECT_TRUE(ShownAsLatin1(Uri("l.asm"), utf8));
  EXPECT_FALSE(ShownAsLatin1(Uri("u.asm"), utf8));           // a UTF-8 file
  EXPECT_FALSE(ShownAsLatin1(Uri("l.asm"), utf8 + "x"));     // a buffer changed before it opened
  EXPECT_FALSE(ShownAsLatin1(Uri("none.asm"), utf8));        // no file
  EXPECT_FALSE(ShownAsLatin1("untitled:Untitled-1", utf8));  // no file's URI

  const std::string latin1Uri = Uri("l.asm");
  const std::string utf8Uri = Uri("u.asm");
  const DocumentAnalysis asLatin1 = Analyze(latin1Uri, Language::kTolvo, {{latin1Uri, utf8, true}}, workspace_);
  const std::vector<Diagnostic> typo = In(asLatin1, Uri("l.asm"));
  ASSERT_EQ(typo.size(), 1u);
  EXPECT_EQ(typo[0].code, "7");
  EXPECT_EQ(typo[0].start, (TextPlace{0, 24}));  // bytes of the document's UTF-8 line
  EXPECT_EQ(typo[0].end, (TextPlace{0, 27}));

  const DocumentAnalysis asUtf8 = Analyze(utf8Uri, Language::kTolvo, {{utf8Uri, utf8}}, workspace_);
  const std::vector<Diagnostic> tooLong = In(asUtf8, Uri("u.asm"));
  ASSERT_EQ(tooLong.size(), 1u);
  EXPECT_EQ(tooLong[0].code, "3");
  EXPECT_EQ(tooLong[0].start, (TextPlace{0, 0}));
}

TEST_F(AnalyzeTest, ADocumentOfNoLanguageOrNotOpenReadsNothing) {
  const std::string notes = Uri("notes.txt");
  const std::vector<OpenText> open = {{notes, " bogus\n"}};
  const DocumentAnalysis none = Analyze(notes, Language::kNone, open, workspace_);
  EXPECT_EQ(none.uris, std::vector<std::string>{notes});
  EXPECT_TRUE(none.diagnostics.empty());
  EXPECT_TRUE(Analyze(Uri("gone.asm"), Language::kTolvo, open, workspace_).diagnostics.empty());
}

TEST(Uris, NameFilesAsClientsSpellThem) {
  EXPECT_EQ(UriOfPath("/w/a b/\xC3\xA9t\xC3\xA9%.asm"), "file:///w/a%20b/%C3%A9t%C3%A9%25.asm");
  EXPECT_EQ(PathOfUri("file:///w/a%20b/%C3%A9t%C3%A9%25.asm"), "/w/a b/\xC3\xA9t\xC3\xA9%.asm");
  EXPECT_EQ(PathOfUri("file://host/w/x.asm"), "/w/x.asm");
  EXPECT_EQ(PathOfUri("file:///w/100%"), "/w/100%");  // a % that starts no escape stands as it is
  EXPECT_EQ(PathOfUri("untitled:Untitled-1"), "");
  EXPECT_EQ(PathOfUri("file://"), "");
}

}  // namespace
}  // namespace langserver
