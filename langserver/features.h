// The editor's requests on a document: completion, hover, go to
// definition, references, document symbols and semantic tokens. Each
// handler takes the request's parameters and answers its result; a position
// past a line's end, past the last line, negative or huge answers null or an
// empty list, as does a document of no language. What a source defines
// (labels, equ names, dm lines, Brevik's words) comes from one run of the
// assemblers' core on the open documents (a FactsSource), kept until a
// document changes, so requests on a document left as it was run no
// analysis again.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "asmcore/analysis.h"
#include "langserver/analysis.h"

namespace langserver {

// What the core found in one document, and its names for the requests.
struct Facts {
  asmcore::AnalysisResult result;
  int self = -1;  // the document's own file among result.files
  std::unordered_map<std::string, std::size_t> symbols;       // by name, into result.symbols
  std::unordered_map<std::string, std::size_t> instructions;  // by name, into result.instructions
};

// What runs the core on a document: mainName and the open documents as
// buffers. The core's own analysis, or a stand-in of a test.
using FactsSource = asmcore::AnalysisResult (*)(Language language, const std::string& mainName,
                                                const std::vector<asmcore::SourceBuffer>& buffers,
                                                const asmcore::AnalysisOptions& options);
asmcore::AnalysisResult AnalyseSources(Language language, const std::string& mainName,
                                       const std::vector<asmcore::SourceBuffer>& buffers,
                                       const asmcore::AnalysisOptions& options);

// The features' share of the server's state: the analyses kept, by URI,
// each good while generation has not moved (every notification moves it).
struct FeatureState {
  FactsSource source = AnalyseSources;
  std::vector<std::string> includeFolders;  // initializationOptions.includeFolders
  std::uint64_t generation = 0;
  struct Kept {
    std::uint64_t generation = 0;
    std::shared_ptr<const Facts> facts;
  };
  std::unordered_map<std::string, Kept> kept;
};

// The path a file URI names (percent escapes decoded); any other URI as it
// stands. The URI of a path, the reverse.
std::string PathOfUri(std::string_view uri);
std::string UriOfPath(std::string_view path);

// Takes initialize's parameters (the include folders) and adds the
// features' capabilities to capabilities.
void AddFeatureCapabilities(const nlohmann::json& params, nlohmann::json& capabilities);

// The handlers, by method.
nlohmann::json Completion(const nlohmann::json& params);      // textDocument/completion
nlohmann::json Hover(const nlohmann::json& params);           // textDocument/hover
nlohmann::json Definition(const nlohmann::json& params);      // textDocument/definition
nlohmann::json References(const nlohmann::json& params);      // textDocument/references
nlohmann::json DocumentSymbols(const nlohmann::json& params);  // textDocument/documentSymbol
nlohmann::json SemanticTokens(const nlohmann::json& params);  // textDocument/semanticTokens/full

}  // namespace langserver
