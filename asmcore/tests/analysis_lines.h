// The gcc-form lines of an analysis, as a run prints them on standard error,
// so that the tests of both assemblers can hold an analysis to a run.
#pragma once

#include <string>
#include <vector>

#include "asmcore/analysis.h"

namespace asmcore::testing {

// "FILE:LINE:COLUMN" of a place of result.
inline std::string Where(const AnalysisResult& result, const AnalysisPlace& place) {
  return result.files.at(place.file) + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

inline std::string ChainLines(const AnalysisResult& result, const std::vector<AnalysisPlace>& chain) {
  std::string lines;
  for (const AnalysisPlace& p : chain)
    lines += "In file included from " + result.files.at(p.file) + ":" + std::to_string(p.line) + ":\n";
  return lines;
}

// The lines a run of the same sources prints in gcc's form: each warning and
// its notes, then the error.
inline std::string GccLines(const AnalysisResult& result) {
  std::string lines;
  for (const AnalysisWarning& w : result.warnings) {
    lines += ChainLines(result, w.includedFrom) + Where(result, w.place) + ": warning: " + w.text + " [-W" + w.name +
             "]\n";
    for (const AnalysisNote& n : w.notes)
      lines += ChainLines(result, n.includedFrom) + Where(result, n.place) + ": note: " + n.text + "\n";
  }
  if (result.error && result.error->place.file >= 0) {
    const AnalysisError& e = *result.error;
    lines += ChainLines(result, e.includedFrom) + Where(result, e.place) + ": error: " + e.message +
             (e.reason.empty() ? "" : ": " + e.reason) + "\n";
  }
  return lines;
}

// The lines of a run's standard error that are not the program's own
// ("PROGRAM: ..."): the gcc-form lines.
inline std::string GccLinesOf(const std::string& standardError, const std::string& program) {
  std::string lines;
  for (std::size_t at = 0; at < standardError.size();) {
    std::size_t end = standardError.find('\n', at);
    end = end == std::string::npos ? standardError.size() : end + 1;
    if (standardError.compare(at, program.size() + 2, program + ": ") != 0) lines += standardError.substr(at, end - at);
    at = end;
  }
  return lines;
}

}  // namespace asmcore::testing
