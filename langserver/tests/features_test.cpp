// The editor's requests in-process, over a stand-in of the core: one
// analysis for a document left as it was, a new one after a change, and
// positions of every kind answered quietly.
#include "langserver/features.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <string>

#include "langserver/server.h"
#include "langserver/tarvex_ls.h"

namespace langserver {
namespace {

using nlohmann::json;

int analyses = 0;

// A name "here" of value 0x2A on line 2 (from 1), byte 3, of the main
// source.
asmcore::AnalysisResult StandIn(Language, const std::string& mainName, const std::vector<asmcore::SourceBuffer>&,
                                const asmcore::AnalysisOptions&) {
  ++analyses;
  asmcore::AnalysisResult result;
  result.files = {mainName};
  asmcore::AnalysisSymbol here;
  here.name = "here";
  here.value = 0x2A;
  here.place.file = 0;
  here.place.physicalLine = 2;
  here.place.byte = 3;
  result.symbols.push_back(here);
  return result;
}

std::vector<Diagnostic> NoDiagnostics(Language, std::string_view) { return {}; }

class FeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTarvexLs();
    state.phase = Phase::kRunning;
    state.analysis = NoDiagnostics;
    state.features.source = StandIn;
    analyses = 0;
    Open("; \xC3\xA9\xF0\x9D\x84\x9E\n\xC3\xA9 here\n db here\n");
  }
  void TearDown() override { ResetTarvexLs(); }

  static void Open(const std::string& text) {
    Document& document = state.documents["file:///a.asm"];
    document.language = Language::kTolvo;
    document.text = text;
    document.lines.Build(text);
  }

  // Handles message with its answers and diagnostics on /dev/null.
  static void Handle(const json& message) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    HandleMessage(message.dump());
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
  }
};

json At(json line, json character) {
  return {{"textDocument", {{"uri", "file:///a.asm"}}}, {"position", {{"line", line}, {"character", character}}}};
}

TEST_F(FeaturesTest, ADocumentLeftAsItWasIsAnalysedOnce) {
  EXPECT_EQ(Hover(At(2, 5))["contents"]["value"], "label here = 002A hex, 42 decimal\ndefined at /a.asm:2");
  Definition(At(2, 5));
  DocumentSymbols({{"textDocument", {{"uri", "file:///a.asm"}}}});
  SemanticTokens({{"textDocument", {{"uri", "file:///a.asm"}}}});
  EXPECT_EQ(analyses, 1);
  Handle({{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params", {{"textDocument", {{"uri", "file:///a.asm"}, {"version", 2}}},
                      {"contentChanges", json::array({{{"text", " db here\n"}}})}}}});
  Hover(At(0, 5));
  Hover(At(0, 5));
  EXPECT_EQ(analyses, 2);
}

TEST_F(FeaturesTest, PlacesAreSentInUtf16UnitsOfTheirLine) {
  // The name stands at byte 3 of its line, behind a character of two
  // bytes and one unit.
  EXPECT_EQ(Definition(At(2, 5)), json::parse(R"({"uri":"file:///a.asm","range":{
    "start":{"line":1,"character":2},"end":{"line":1,"character":6}}})"));
  EXPECT_EQ(Hover(At(2, 5))["range"], json::parse(R"({"start":{"line":2,"character":4},"end":{"line":2,"character":8}})"));
}

TEST_F(FeaturesTest, AnyPositionOutsideTheTextAnswersNothing) {
  const json positions[][2] = {{-1, 0}, {0, -1}, {4, 0}, {99999999999, 0}, {2, 9}, {2, 4294967297LL},
                               {"2", 5}, {2, 5.5}, {nullptr, 1}};
  for (const auto& [line, character] : positions) {
    SCOPED_TRACE(line.dump() + ", " + character.dump());
    EXPECT_EQ(Hover(At(line, character)), nullptr);
    EXPECT_EQ(Definition(At(line, character)), nullptr);
    EXPECT_EQ(Completion(At(line, character)), json::array());
    EXPECT_EQ(References(At(line, character)), json::array());
  }
  // A document not open, or of no language.
  json other = At(2, 5);
  other["textDocument"]["uri"] = "file:///b.asm";
  EXPECT_EQ(Hover(other), nullptr);
  EXPECT_EQ(DocumentSymbols(other), json::array());
  state.documents["file:///a.asm"].language = Language::kNone;
  EXPECT_EQ(Hover(At(2, 5)), nullptr);
  EXPECT_EQ(SemanticTokens(At(2, 5)), json::parse(R"({"data":[]})"));
}

TEST(UriTest, PathsAndUrisGoBothWays) {
  EXPECT_EQ(PathOfUri("file:///home/a%20b/x%25.asm"), "/home/a b/x%.asm");
  EXPECT_EQ(PathOfUri("file:///x%2"), "/x%2");
  EXPECT_EQ(PathOfUri("untitled:1"), "untitled:1");
  EXPECT_EQ(UriOfPath("/home/a b/\xC3\xA9.asm"), "file:///home/a%20b/%C3%A9.asm");
}

}  // namespace
}  // namespace langserver
