// Speed of romcheck source on a full control store: all 32768 locations,
// every other step with two different flag words (an if/else pair), every
// field driven somewhere. The source written in-process, then the whole
// program from the object file and from the three images.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "child_run.h"
#include "object_file.h"
#include "romcheck/source.h"

namespace {

std::string folder;

// A word of every location that differs from its neighbours in each field.
romcheck::Store FullStore() {
  romcheck::Store store;
  for (int a = 0; a < romcheck::kStoreWords; ++a) {
    const int step = romcheck::StepOf(a), flag = romcheck::FlagOf(a);
    const uint32_t mixed = static_cast<uint32_t>(a) * 2654435761u;
    store.word[a] = (step % 2 ? mixed ^ static_cast<uint32_t>(flag) : mixed) & 0xFFFFFE;  // never FFFFFF
    store.programmed[a] = 1;
  }
  return store;
}

const romcheck::Store kFull = FullStore();

void BM_WriteSourceOfTheFullStore(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = romcheck::WriteSource(kFull);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * romcheck::kStoreWords);
}
BENCHMARK(BM_WriteSourceOfTheFullStore)->Unit(benchmark::kMillisecond);

void BM_SourceProgramOnObjectFile(benchmark::State& state) {
  for (auto _ : state) {
    if (bench::RunChild(folder, {ROMCHECK_PROGRAM, "source", "A.ZEP"}) < 0)
      state.SkipWithError("romcheck source failed");
  }
}
BENCHMARK(BM_SourceProgramOnObjectFile)->Unit(benchmark::kMillisecond);

void BM_SourceProgramOnImages(benchmark::State& state) {
  for (auto _ : state) {
    if (bench::RunChild(folder, {ROMCHECK_PROGRAM, "source", "ROM1.BIN", "ROM2.BIN", "ROM3.BIN"}) < 0)
      state.SkipWithError("romcheck source failed");
  }
}
BENCHMARK(BM_SourceProgramOnImages)->Unit(benchmark::kMillisecond);

bool WriteImage(const std::string& name, int lane) {
  std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!file) return false;
  for (int a = 0; a < romcheck::kStoreWords; ++a)
    std::fputc(static_cast<int>(kFull.word[a] >> (8 * lane) & 0xFF), file);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunInScratchFolder(argc, argv, "romcheck_source_bench", [](const std::string& scratch) {
    folder = scratch;
    return bench::WriteObjectFile(folder + "/A.ZEP", kFull.word.data(), romcheck::kStoreWords) && WriteImage("ROM1.BIN", 0) && WriteImage("ROM2.BIN", 1) &&
           WriteImage("ROM3.BIN", 2);
  });
}
