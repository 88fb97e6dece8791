// The editor's requests on a document: completion, hover, go to
// definition, references, document symbols and semantic tokens. Each
// handler takes the request's parameters and answers its result; a position
// past a line's end, past the last line, negative or huge answers null or an
// empty list, as does a document of no language. What a source defines
// (labels, equ names, dm lines, Brevik's words) comes from the document's
// last analysis (TarvexLsState::analyses, made when a document opens or
// changes), so a request runs no analysis; its names are looked up through
// tables made once for each analysis.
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

// What the core found in one document (its last analysis), and its names
// for the requests.
struct Facts {
  const DocumentAnalysis* analysis = nullptr;
  const asmcore::AnalysisResult* result = nullptr;  // analysis->result
  int self = -1;                                    // the document's own file among result->files
  bool latin1 = false;  // the document is shown as Latin-1: its names are Latin-1 bytes to the run
  std::unordered_map<std::string, std::size_t> symbols;       // by name, into result->symbols
  std::unordered_map<std::string, std::size_t> instructions;  // by name, into result->instructions
};

// The features' share of the server's state: the names of each document's
// analysis, by URI, each good while generation has not moved (every
// notification moves it, as a change makes the analyses again).
struct FeatureState {
  std::uint64_t generation = 0;
  struct Kept {
    std::uint64_t generation = 0;
    std::shared_ptr<const Facts> facts;
  };
  std::unordered_map<std::string, Kept> kept;
};

// Adds the features' capabilities to those initialize answers.
void AddFeatureCapabilities(const nlohmann::json& params, nlohmann::json& capabilities);

// The handlers, by method.
nlohmann::json Completion(const nlohmann::json& params);       // textDocument/completion
nlohmann::json Hover(const nlohmann::json& params);            // textDocument/hover
nlohmann::json Definition(const nlohmann::json& params);       // textDocument/definition
nlohmann::json References(const nlohmann::json& params);       // textDocument/references
nlohmann::json DocumentSymbols(const nlohmann::json& params);  // textDocument/documentSymbol
nlohmann::json SemanticTokens(const nlohmann::json& params);   // textDocument/semanticTokens/full

}  // namespace langserver
