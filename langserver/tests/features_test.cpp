// The editor's requests in-process, over a stand-in of the analysis: no
// analysis of their own, the new one after a change, places in UTF-16
// units, and positions of every kind answered quietly.
#include "langserver/features.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "langserver/server.h"
#include "langserver/tarvex_ls.h"

namespace langserver {
namespace {

using nlohmann::json;

int analyses = 0;

// A name on line 2 (from 1), byte 3, of the document, whose value is the
// number of analyses made: "here" in the first, "there" in the others.
DocumentAnalysis StandIn(std::string_view uri, Language, const std::vector<OpenText>&, const Workspace&) {
  ++analyses;
  DocumentAnalysis out;
  out.uris = {std::string(uri)};
  out.fileUris = {std::string(uri)};
  out.main = 0;
  out.result.files = {"a.asm"};
  asmcore::AnalysisSymbol here;
  here.name = analyses == 1 ? "here" : "there";
  here.value = static_cast<std::uint16_t>(analyses);
  here.place.file = 0;
  here.place.physicalLine = 2;
  here.place.byte = 3;
  out.result.symbols.push_back(here);
  return out;
}

class FeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTarvexLs();
    state.phase = Phase::kRunning;
    state.analysis = StandIn;
    analyses = 0;
    Handle(Opened("; \xC3\xA9\xF0\x9D\x84\x9E\n\xC3\xA9 here\n db here\n"));
  }
  void TearDown() override { ResetTarvexLs(); }

  static json Opened(const std::string& text) {
    return {{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params",
             {{"textDocument", {{"uri", "file:///a.asm"}, {"languageId", "tolvo"}, {"version", 1}, {"text", text}}}}}};
  }

  // Handles message with its diagnostics sent to /dev/null.
  static void Handle(const json& message) {
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    HandleMessage(message.dump());
    dup2(saved, 1);
    close(saved);
    close(null);
  }
};

json At(json line, json character) {
  return {{"textDocument", {{"uri", "file:///a.asm"}}}, {"position", {{"line", line}, {"character", character}}}};
}

TEST_F(FeaturesTest, RequestsReadTheLastAnalysisAndRunNone) {
  EXPECT_EQ(Hover(At(2, 5))["contents"]["value"], "label here = 0001 hex, 1 decimal\ndefined at a.asm:2");
  Definition(At(2, 5));
  Completion(At(2, 5));
  DocumentSymbols({{"textDocument", {{"uri", "file:///a.asm"}}}});
  SemanticTokens({{"textDocument", {{"uri", "file:///a.asm"}}}});
  EXPECT_EQ(analyses, 1);
  // A change makes the analysis again, and the requests read the new one.
  Handle({{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", "file:///a.asm"}, {"version", 2}}},
            {"contentChanges", json::array({{{"text", " db there\n"}}})}}}});
  EXPECT_EQ(Hover(At(0, 5))["contents"]["value"], "label there = 0002 hex, 2 decimal\ndefined at a.asm:2");
  EXPECT_EQ(analyses, 2);
}

TEST_F(FeaturesTest, PlacesAreSentInUtf16UnitsOfTheirLine) {
  // The name stands at byte 3 of its line, behind a character of two
  // bytes and one unit.
  EXPECT_EQ(Definition(At(2, 5)), json::parse(R"({"uri":"file:///a.asm","range":{
    "start":{"line":1,"character":2},"end":{"line":1,"character":6}}})"));
  EXPECT_EQ(Hover(At(2, 5))["range"],
            json::parse(R"({"start":{"line":2,"character":4},"end":{"line":2,"character":8}})"));
}

TEST_F(FeaturesTest, AnyPositionOutsideTheTextAnswersNothing) {
  const json positions[][2] = {{-1, 0},           {0, -1},  {4, 0},   {99999999999, 0}, {2, 9},
                               {2, 4294967297LL}, {"2", 5}, {2, 5.5}, {nullptr, 1}};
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

}  // namespace
}  // namespace langserver
