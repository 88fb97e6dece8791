// Tolvo's steps for an analysis: the statements of a run, no record kept.
#include "progasm/program.h"

namespace progasm {

using namespace asmcore;

namespace {

// A pass as a run begins it, but with no record to write: the bytes only
// move the location counter, as in pass 1.
void BeginAnalysedPass(bool) {
  BeginProgramPass(false);
  prog.writeRecords = false;
}

}  // namespace

AnalysisResult AnalyseTolvo(const std::string& mainName, const std::vector<SourceBuffer>& buffers,
                            const AnalysisOptions& options) {
  static const AssemblerSteps kAnalysedSteps = [] {
    AssemblerSteps steps = kTolvoSteps;
    steps.beginPass = BeginAnalysedPass;
    return steps;
  }();
  return Analyse(kAnalysedSteps, nullptr, mainName, buffers, options);
}

}  // namespace progasm
