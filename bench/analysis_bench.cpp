// Speed of an analysis (asmcore::Analyse) as the language server runs one
// on each change of a document: Tolvo over a 10,000-line program that
// includes its dm table, and Brevik over a source that fills the whole
// 32768-word control store. The server's aim is fresh diagnostics within
// 20 ms and 50 ms: each benchmark reports its time per analysis in
// milliseconds and fails (SkipWithError) when an analysis does not end
// complete.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "microasm/microcode.h"
#include "progasm/program.h"

namespace {

constexpr int kTolvoLines = 10000;
constexpr int kLabelEvery = 20;  // near enough for jr

// The dm table of the program, as a user keeps it in an include.
const std::string kDefinitions =
    "nop  dm 0\nld   dm 3Eh,1\njp   dm 0C3h,2\njr   dm 18h,1,1\ncall dm 0CDh,2,1\nout  dm 0D3h,1\n";

// kTolvoLines lines: equ names, labels every kLabelEvery lines, each kind
// of instruction and the directives db and dw.
std::string TolvoProgram() {
  std::string text = " include \"defs.inc\"\nport equ 10h\nbase equ 8000h\n     org base\n";
  for (int i = 4; i < kTolvoLines; ++i) {
    // The label above, or for the first lines the one below.
    const int label = i < kLabelEvery ? 1 : i / kLabelEvery;
    if (i % kLabelEvery == 0) {
      text += "L" + std::to_string(i / kLabelEvery) + ": nop\n";
      continue;
    }
    switch (i % 6) {
      case 0: text += " ld 12\n"; break;
      case 1: text += " jp L" + std::to_string(label) + "\n"; break;
      case 2: text += " jr L" + std::to_string(label) + "\n"; break;
      case 3: text += " out port\n"; break;
      case 4: text += " db \"Hi\", 0, 1\n"; break;
      default: text += " dw base+" + std::to_string(i) + "\n"; break;
    }
  }
  return text;
}

// Every location of the store once: each opcode's 64 steps, each step a
// word statement that names its fields and controls, for both flags.
std::string FullStore() {
  std::string text = "acc equ 2\npass equ 0\n";
  for (int inst = 0; inst < 256; ++inst) {
    text += " set inst " + std::to_string(inst) + "\n set adr 0\n";
    for (int step = 0; step < 64; ++step) text += " code reg=acc fun=pass rr wl\n";
  }
  return text;
}

void TolvoAnalysis(benchmark::State& state) {
  const std::string program = TolvoProgram();
  const std::vector<asmcore::SourceBuffer> buffers = {{"p.asm", program}, {"defs.inc", kDefinitions}};
  for (auto _ : state) {
    const asmcore::AnalysisResult r = progasm::AnalyseTolvo("p.asm", buffers, {});
    if (!r.complete) {
      state.SkipWithError(r.error ? r.error->message.c_str() : "the program did not analyse complete");
      break;
    }
    benchmark::DoNotOptimize(r.symbols.data());
  }
  state.counters["lines"] = kTolvoLines;
}
BENCHMARK(TolvoAnalysis)->Unit(benchmark::kMillisecond);

void BrevikAnalysis(benchmark::State& state) {
  const std::string store = FullStore();
  const std::vector<asmcore::SourceBuffer> buffers = {{"s.mic", store}};
  for (auto _ : state) {
    const asmcore::AnalysisResult r = microasm::AnalyseBrevik("s.mic", buffers, {});
    if (!r.complete || r.words.size() != 32768) state.SkipWithError("the store did not analyse complete");
    benchmark::DoNotOptimize(r.words.data());
  }
  state.counters["words"] = 32768;
}
BENCHMARK(BrevikAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
