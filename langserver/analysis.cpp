// The languages of documents, and their analysis.
#include "langserver/analysis.h"

namespace langserver {

namespace {

bool EndsWithName(std::string_view uri, std::string_view extension) {
  if (uri.size() < extension.size()) return false;
  const std::string_view end = uri.substr(uri.size() - extension.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace

Language LanguageOf(std::string_view languageId, std::string_view uri) {
  if (languageId == "tolvo") return Language::kTolvo;
  if (languageId == "brevik") return Language::kBrevik;
  if (EndsWithName(uri, ".mic")) return Language::kBrevik;
  if (EndsWithName(uri, ".asm") || EndsWithName(uri, ".inc")) return Language::kTolvo;
  return Language::kNone;
}

std::vector<Diagnostic> Analyze(Language, std::string_view) { return {}; }

}  // namespace langserver
