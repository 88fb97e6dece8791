// tarvex-ls on documents of any content, in-process: the input after its
// first byte is cut at each line "---" into the program (Tolvo's "m.asm" or
// Brevik's "m.mic", by the first byte's low bit) and the includes "1.inc",
// "2.inc" and "inc/3.inc" (inc is the include folder); every byte from 0x80
// goes as its Latin-1 character, and with the first byte's second bit the
// documents are taken as Latin-1 files, so the analysis reads those bytes as
// they stand. The includes open, then the program, which then changes to its
// first half and loses an include. After each step every diagnostic of an
// open document must lie within its text, start no later than it ends, and
// name an open document or a file as its related places; no step may end
// the run or leave a sanitizer report.
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "langserver/server.h"
#include "langserver/tarvex_ls.h"

namespace {

using nlohmann::json;
using langserver::state;

constexpr std::string_view kCut = "\n---\n";

// bytes with each byte from 0x80 as its Latin-1 character in UTF-8.
std::string AsLatin1Characters(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (u >> 6));
      text += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return text;
}

void Notify(const char* method, json params) {
  langserver::HandleMessage(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}.dump());
}

bool Within(const langserver::Document& document, langserver::TextPlace place) {
  return place.line < document.lines.LineCount() &&
         place.column <= document.lines.Line(document.text, place.line).size();
}

bool Before(langserver::TextPlace a, langserver::TextPlace b) {
  return a.line < b.line || (a.line == b.line && a.column <= b.column);
}

void CheckDiagnostics() {
  for (const auto& [uri, analysis] : state.analyses) {
    for (const auto& [in, found] : analysis.diagnostics) {
      const auto open = state.documents.find(in);
      if (open == state.documents.end()) continue;
      if (!Within(open->second, found.start) || !Within(open->second, found.end))
        fuzz::Broken("a diagnostic outside its document's text");
      if (!Before(found.start, found.end)) fuzz::Broken("a diagnostic that ends before it starts");
      for (const langserver::RelatedPlace& related : found.related) {
        if (related.uri.rfind("file://", 0) != 0) fuzz::Broken("a related place that names no file");
        const auto other = state.documents.find(related.uri);
        if (other != state.documents.end() && (!Within(other->second, related.start) || !Within(other->second, related.end)))
          fuzz::Broken("a related place outside its document's text");
      }
    }
  }
}

}  // namespace

TARVEX_FUZZ_SET_UP(fuzz::Setup)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool brevik = (data[0] & 1) != 0;
  const bool latin1 = (data[0] & 2) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> pieces;
  for (std::size_t cut; pieces.size() < 3 && (cut = rest.find(kCut)) != std::string_view::npos;) {
    pieces.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut + kCut.size());
  }
  pieces.push_back(rest);

  char here[4096];
  if (!getcwd(here, sizeof here)) fuzz::Broken("no current folder");
  const std::string root = std::string("file://") + here + "/";
  const std::string program = root + (brevik ? "m.mic" : "m.asm");
  const char* const kIncludes[] = {"1.inc", "2.inc", "inc/3.inc"};

  langserver::ResetTarvexLs();
  langserver::HandleMessage(json{{"jsonrpc", "2.0"},
                                 {"id", 1},
                                 {"method", "initialize"},
                                 {"params", {{"rootUri", std::string("file://") + here},
                                             {"initializationOptions", {{"includeFolders", {"inc"}}}}}}}
                                .dump());
  const auto open = [&](const std::string& uri, std::string_view bytes) {
    Notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", uri}, {"languageId", brevik ? "brevik" : "tolvo"}, {"version", 1},
                                      {"text", AsLatin1Characters(bytes)}}}});
    if (latin1 && state.documents.count(uri) != 0) state.documents.at(uri).latin1 = true;
  };
  for (std::size_t i = 1; i < pieces.size(); ++i) open(root + kIncludes[i - 1], pieces[i]);
  open(program, pieces[0]);
  CheckDiagnostics();
  Notify("textDocument/didChange",
         {{"textDocument", {{"uri", program}, {"version", 2}}},
          {"contentChanges", {{{"text", AsLatin1Characters(pieces[0].substr(0, pieces[0].size() / 2))}}}}});
  CheckDiagnostics();
  Notify("textDocument/didClose", {{"textDocument", {{"uri", root + kIncludes[0]}}}});
  CheckDiagnostics();
  langserver::ResetTarvexLs();
  return 0;
}
