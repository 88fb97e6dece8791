// Speed of romcheck lint on a control store of all 32768 locations, every
// step of every opcode leading to the next: the faults found in-process, on a
// store that keeps both rules and on one that breaks both in every word, then
// the whole program reading the store from its object file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "child_run.h"
#include "object_file.h"
#include "romcheck/lint.h"

namespace {

constexpr uint32_t kRest = 0xC0FC00;                   // every control at rest, nadr 0
constexpr uint32_t kRm = 1u << 10, kWm = 1u << 11;     // their bits, driven at 0

std::string folder;

// Every location programmed; step s names step s+1 (63 names 0). drive(step)
// gives the controls driven at that step.
template <typename Drive>
romcheck::Store FullStore(Drive drive) {
  romcheck::Store store;
  for (int a = 0; a < romcheck::kStoreWords; ++a) {
    const int step = romcheck::StepOf(a);
    store.word[a] = (kRest & ~drive(step)) | static_cast<uint32_t>((step + 1) % 64) << 16;
    store.programmed[a] = 1;
  }
  return store;
}

romcheck::LintRules Rules() {
  romcheck::LintRules rules;
  if (!romcheck::AddExclusive(rules, "rm,rr").empty() || !romcheck::AddNotTwice(rules, "wm").empty())
    std::abort();
  return rules;
}

// Reads memory at even steps and writes it at odd ones: no finding.
const romcheck::Store kClean = FullStore([](int step) { return step % 2 ? kWm : kRm; });

void BM_FindFaultsClean(benchmark::State& state) {
  const romcheck::LintRules rules = Rules();
  for (auto _ : state) {
    romcheck::LintReport report = romcheck::FindFaults(kClean, rules);
    if (!report.findings.empty()) state.SkipWithError("the clean store has findings");
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations() * romcheck::kStoreWords);
}
BENCHMARK(BM_FindFaultsClean)->Unit(benchmark::kMicrosecond);

void BM_FindFaultsEveryWordBreaksBothRules(benchmark::State& state) {
  const romcheck::Store store = FullStore([](int) { return 0xC0FC00u; });
  const romcheck::LintRules rules = Rules();
  for (auto _ : state) {
    romcheck::LintReport report = romcheck::FindFaults(store, rules);
    if (report.findings.size() != 2u * romcheck::kStoreWords) state.SkipWithError("not every word found");
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations() * romcheck::kStoreWords);
}
BENCHMARK(BM_FindFaultsEveryWordBreaksBothRules)->Unit(benchmark::kMillisecond);

void BM_LintProgramOnObjectFile(benchmark::State& state) {
  for (auto _ : state) {
    if (bench::RunChild(folder, {ROMCHECK_PROGRAM, "lint", "-x", "rm,rr", "-t", "wm", "A.ZEP"}) < 0)
      state.SkipWithError("romcheck lint failed or found something");
  }
}
BENCHMARK(BM_LintProgramOnObjectFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunInScratchFolder(argc, argv, "romcheck_lint_bench", [](const std::string& scratch) {
    folder = scratch;
    return bench::WriteObjectFile(folder + "/A.ZEP", kClean.word.data(), romcheck::kStoreWords);
  });
}
