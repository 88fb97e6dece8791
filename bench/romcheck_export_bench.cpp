// Speed of romcheck export on a full control store, every one of the 32768
// locations programmed with a word of its own: each format in-process, then
// the whole program reading the store from its object file and writing the
// export through -o (a test before burning should take well under 50 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "child_run.h"
#include "object_file.h"
#include "romcheck/export.h"
#include "romcheck/romcheck.h"

namespace {

std::string folder;

// A different word at every location, so no run of equal words shortens
// the logisim image.
std::vector<uint32_t> FullWords() {
  std::vector<uint32_t> words(romcheck::kStoreWords);
  for (int a = 0; a < romcheck::kStoreWords; ++a) words[a] = (static_cast<uint32_t>(a) * 2654435761u) & 0xFFFFFF;
  return words;
}
const std::vector<uint32_t> kWords = FullWords();

void BM_ExportFullStore(benchmark::State& state, romcheck::ExportFormat format) {
  for (auto _ : state) {
    std::string out = romcheck::ExportValues(kWords, 24, format);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * romcheck::kStoreWords);
}
BENCHMARK_CAPTURE(BM_ExportFullStore, readmemh, romcheck::ExportFormat::kReadmemh)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ExportFullStore, logisim, romcheck::ExportFormat::kLogisim)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ExportFullStore, bin24, romcheck::ExportFormat::kBin24)->Unit(benchmark::kMicrosecond);

void BM_ExportProgramOnObjectFile(benchmark::State& state, const char* format) {
  for (auto _ : state) {
    if (bench::RunChild(folder, {ROMCHECK_PROGRAM, "export", "-f", format, "-o", "out", "A.ZEP"}) < 0)
      state.SkipWithError("romcheck export failed");
  }
}
BENCHMARK_CAPTURE(BM_ExportProgramOnObjectFile, readmemh, "readmemh")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportProgramOnObjectFile, logisim, "logisim")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunInScratchFolder(argc, argv, "romcheck_export_bench", [](const std::string& scratch) {
    folder = scratch;
    return bench::WriteObjectFile(folder + "/A.ZEP", kWords.data(), romcheck::kStoreWords);
  });
}
