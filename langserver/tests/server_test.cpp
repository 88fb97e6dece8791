// The server's dispatch in-process, with a stand-in analysis: the places of
// diagnostics sent in UTF-16 units, and changes by range applied to the
// bytes they name.
#include "langserver/server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "langserver/tarvex_ls.h"

namespace langserver {
namespace {

using nlohmann::json;

// Runs HandleMessage on each message with standard output in a file;
// answers the messages sent, each parsed from its frame.
std::vector<json> Handle(const std::vector<json>& messages) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  std::fflush(stdout);
  const int saved = dup(1);
  dup2(fileno(file), 1);
  for (const json& message : messages) HandleMessage(message.dump());
  dup2(saved, 1);
  close(saved);
  std::string out;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
  std::fclose(file);
  std::vector<json> sent;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t blank = out.find("\r\n\r\n", at);
    EXPECT_EQ(out.compare(at, 16, "Content-Length: "), 0);
    if (blank == std::string::npos) break;
    const std::size_t length = std::stoul(out.substr(at + 16, blank - at - 16));
    sent.push_back(json::parse(out.substr(blank + 4, length)));
    at = blank + 4 + length;
  }
  return sent;
}

json Notification(const char* method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

json Open(const std::string& text) {
  return Notification("textDocument/didOpen",
                      {{"textDocument", {{"uri", "file:///a.asm"}, {"languageId", "tolvo"}, {"version", 1}, {"text", text}}}});
}

// A change of no content, which sends the diagnostics again.
json Unchanged() {
  return Notification("textDocument/didChange", {{"textDocument", {{"uri", "file:///a.asm"}, {"version", 1}}},
                                                 {"contentChanges", json::array()}});
}

// Makes the open document hold bytes that JSON cannot carry (a Latin-1
// byte, which a file read from the disk may hold).
void HoldBytes(const std::string& text) {
  Document& document = state.documents.at("file:///a.asm");
  document.text = text;
  document.lines.Build(text);
}

json Range(int line0, int character0, int line1, int character1) {
  return {{"start", {{"line", line0}, {"character", character0}}}, {"end", {{"line", line1}, {"character", character1}}}};
}

// Line 1 of the text below is "\xC3\xA9\xF0\x9D\x84\x9E" "x bad" (é, the G
// clef, x, a blank, bad): "bad" is bytes 8 to 11, units 5 to 8. Line 2 is
// "\xE9rr", a Latin-1 é: "rr" is bytes and units 1 to 3.
const char kText[] = "; first\n\xC3\xA9\xF0\x9D\x84\x9E" "x bad\n\xE9rr";

DocumentAnalysis StandIn(std::string_view uri, Language language, const std::vector<OpenText>&, const Workspace&) {
  DocumentAnalysis analysis;
  analysis.uris.emplace_back(uri);
  if (language != Language::kTolvo) return analysis;
  Diagnostic bad;
  bad.start = {1, 8};
  bad.end = {1, 11};
  bad.code = "19";
  bad.message = "the reason";
  bad.related.push_back({"file:///a.asm", {2, 1}, {2, 99}, "included from here"});
  bad.related.push_back({"file:///closed.inc", {4, 7}, {4, 9}, "a file not open"});
  Diagnostic warning;
  warning.severity = Severity::kWarning;
  warning.start = {2, 1};
  warning.end = {2, 50};  // past the line's end: its end
  warning.message = "a warning";
  analysis.diagnostics = {{std::string(uri), bad}, {std::string(uri), warning}};
  return analysis;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTarvexLs();
    state.analysis = StandIn;
    Handle({{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}});
  }
  void TearDown() override { ResetTarvexLs(); }
};

TEST_F(ServerTest, SendsThePlacesOfDiagnosticsInUtf16Units) {
  Handle({Open("")});
  HoldBytes(kText);
  const std::vector<json> sent = Handle({Unchanged()});
  ASSERT_EQ(sent.size(), 1u);
  const json expected = json::parse(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{
    "uri":"file:///a.asm","version":1,"diagnostics":[
      {"range":{"start":{"line":1,"character":5},"end":{"line":1,"character":8}},"severity":1,"source":"Tolvo",
       "code":"19","message":"the reason","relatedInformation":[
         {"location":{"uri":"file:///a.asm","range":{"start":{"line":2,"character":1},"end":{"line":2,"character":3}}},
          "message":"included from here"},
         {"location":{"uri":"file:///closed.inc","range":{"start":{"line":4,"character":7},"end":{"line":4,"character":9}}},
          "message":"a file not open"}]},
      {"range":{"start":{"line":2,"character":1},"end":{"line":2,"character":3}},"severity":2,"source":"Tolvo",
       "message":"a warning"}]}})");
  EXPECT_EQ(sent[0], expected);
}

TEST_F(ServerTest, ChangesByRangeReplaceTheBytesTheirUnitsName) {
  Handle({Open("")});
  HoldBytes(kText);
  struct Case {
    json range;
    const char* text;
    std::string after;
  };
  const Case cases[] = {
      {Range(1, 5, 1, 8), "ok", "; first\n\xC3\xA9\xF0\x9D\x84\x9E" "x ok\n\xE9rr"},       // after the clef's two units
      {Range(1, 1, 1, 3), "", "; first\n\xC3\xA9" "x ok\n\xE9rr"},                          // the clef, whole
      {Range(2, 0, 2, 1), "\xC3\xA9", "; first\n\xC3\xA9" "x ok\n\xC3\xA9rr"},              // the Latin-1 byte
      {Range(0, 7, 1, 0), "", "; first\xC3\xA9" "x ok\n\xC3\xA9rr"},                         // a line feed
      {Range(9, 0, 12, 4), "\nend", "; first\xC3\xA9" "x ok\n\xC3\xA9rr\nend"},              // past the last line
      {Range(0, 4, 0, 2), "-", "; -rst\xC3\xA9" "x ok\n\xC3\xA9rr\nend"},                     // ends the wrong way round
  };
  int version = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<json> sent = Handle({Notification(
        "textDocument/didChange", {{"textDocument", {{"uri", "file:///a.asm"}, {"version", version}}},
                                   {"contentChanges", json::array({{{"range", c.range}, {"text", c.text}}})}})});
    EXPECT_EQ(state.documents.at("file:///a.asm").text, c.after);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["params"]["version"], version);
    ++version;
  }
}

TEST_F(ServerTest, ClosingSendsNoDiagnosticsAndForgetsTheDocument) {
  Handle({Open("; first\n")});
  const std::vector<json> sent =
      Handle({Notification("textDocument/didClose", {{"textDocument", {{"uri", "file:///a.asm"}}}})});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"], json::parse(R"({"uri":"file:///a.asm","diagnostics":[]})"));
  EXPECT_TRUE(state.documents.empty());
}

}  // namespace
}  // namespace langserver
