// Speed of Tolvo (both passes, A.HEX written) on a generated program of one
// million lines, side by side with what a user would otherwise reach for:
// the same bytes written for GNU as (.byte, .word, .ascii), then objcopy to
// Intel HEX. Prints lines per second of both from the median of several
// runs (the repetitions interleaved, as the machine may be shared), the
// ratio, and Tolvo's peak memory on a short and the long source.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

constexpr long kLines = 1000000;
constexpr long kShortLines = 100000;
constexpr int kLabels = 200;
constexpr int kRepetitions = 7;

std::string folder;

// Writes name.asm for Tolvo and name.s for as: five dm definitions, then
// instructions, db strings and dw words with kLabels labels, lines in all.
// Both sources give the same bytes in the same order; Tolvo's addresses wrap
// at 64 KiB, so as gets the absolute values Tolvo computes.
void Generate(const std::string& name, long lines) {
  std::FILE* tolvo = std::fopen((folder + "/" + name + ".asm").c_str(), "w");
  std::FILE* gas = std::fopen((folder + "/" + name + ".s").c_str(), "w");
  if (!tolvo || !gas) std::abort();
  std::fputs("nop  dm 0\nld   dm 3Eh,1\njp   dm 0C3h,2\njr   dm 18h,1,1\ncall dm 0CDh,2,1\n", tolvo);
  std::fputs("\t.text\n# nop ld jp jr\n# call\n#\n#\n", gas);
  const long perLabel = (lines - 5) / kLabels;
  unsigned lc = 0, label = 0;
  int k = 0;
  for (long i = 0; i < lines - 5; ++i) {
    if (i % perLabel == 0 && static_cast<long>(k) < kLabels) {
      label = lc;
      std::fprintf(tolvo, "L%d: nop\n", k);
      std::fprintf(gas, "L%d: .byte 0\n", k);
      ++k;
      lc += 1;
      continue;
    }
    const unsigned target = label;
    switch (i % 6) {
      case 0:
        std::fputs(" ld 12\n", tolvo);
        std::fputs(" .byte 0x3E, 12\n", gas);
        lc += 2;
        break;
      case 1:
        std::fprintf(tolvo, " jp L%d\n", k - 1);
        std::fprintf(gas, " .byte 0xC3; .word 0x%04X\n", target & 0xFFFF);
        lc += 3;
        break;
      case 2:
        std::fprintf(tolvo, " call L%d\n", k - 1);
        std::fprintf(gas, " .byte 0xCD; .word 0x%04X\n", (target - (lc + 3)) & 0xFFFF);
        lc += 3;
        break;
      case 3:
        std::fputs(" db \"Hello, board\", 0\n", tolvo);
        std::fputs(" .ascii \"Hello, board\"; .byte 0\n", gas);
        lc += 13;
        break;
      case 4:
        std::fprintf(tolvo, " dw 1234h, L%d, 0FFFFh\n", k - 1);
        std::fprintf(gas, " .word 0x1234, 0x%04X, 0xFFFF\n", target & 0xFFFF);
        lc += 6;
        break;
      default:
        std::fputs(" nop\n", tolvo);
        std::fputs(" .byte 0\n", gas);
        lc += 1;
    }
  }
  if (std::fclose(tolvo) != 0 || std::fclose(gas) != 0) std::abort();
}

std::map<std::string, long> peakKiB;

void BenchTolvo(benchmark::State& state, const std::string& name) {
  long peak = 0;
  for (auto _ : state) {
    // The addresses wrap, so the source writes each again: -Wno-overlap
    // keeps the bytes alone timed, as as's run has no such check.
    peak = bench::RunChild(folder, {TOLVO_PROGRAM, "-Wno-overlap", "-O" + name + ".hex", name + ".asm"});
    if (peak < 0) state.SkipWithError("Tolvo failed");
  }
  peakKiB[name] = std::max(peakKiB[name], peak);
}

void BenchAsObjcopy(benchmark::State& state) {
  for (auto _ : state) {
    if (bench::RunChild(folder, {"as", "-o", "big.o", "big.s"}) < 0 ||
        bench::RunChild(folder, {"objcopy", "-O", "ihex", "-j", ".text", "big.o", "big_as.hex"}) < 0)
      state.SkipWithError("as or objcopy failed");
  }
}

// The data bytes of an Intel HEX file in record order.
std::string HexData(const std::string& name) {
  std::FILE* f = std::fopen((folder + "/" + name).c_str(), "r");
  std::string bytes;
  if (!f) return bytes;
  char line[600];
  while (std::fgets(line, sizeof line, f)) {
    unsigned count = 0, address = 0, type = 0;
    if (std::sscanf(line, ":%2x%4x%2x", &count, &address, &type) != 3 || type != 0) continue;
    for (unsigned i = 0; i < count; ++i) {
      unsigned b = 0;
      if (std::sscanf(line + 9 + 2 * i, "%2x", &b) == 1) bytes.push_back(static_cast<char>(b));
    }
  }
  std::fclose(f);
  return bytes;
}

// Keeps the seconds of every repetition of each benchmark.
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::vector<double>> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find('/'));
      seconds[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median seconds of a benchmark; 0 when it has none.
  double Median(const std::string& name) {
    std::vector<double>& v = seconds[name];
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the benchmarks take turns unless the command line says
  // otherwise (a later flag wins).
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  const auto prepare = [](const std::string& scratch) {
    folder = scratch;
    Generate("big", kLines);
    Generate("short", kShortLines);
    benchmark::RegisterBenchmark("tolvo", BenchTolvo, std::string("big"))
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("tolvo_short", BenchTolvo, std::string("short"))
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("as_objcopy", BenchAsObjcopy)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
    return true;
  };
  const auto run = [] {
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double tolvo = reporter.Median("tolvo");
    const double gas = reporter.Median("as_objcopy");
    if (tolvo > 0 && gas > 0) {
      std::printf("\nMedians of %d runs each:\n", kRepetitions);
      std::printf("Tolvo, two passes:   %10.0f lines/s\n", kLines / tolvo);
      std::printf("as + objcopy:        %10.0f lines/s\n", kLines / gas);
      std::printf("Tolvo is %.2f times as fast\n", gas / tolvo);
      const std::string ours = HexData("big.hex"), theirs = HexData("big_as.hex");
      std::printf("same bytes in both files: %s (%zu bytes)\n",
                  !ours.empty() && ours == theirs ? "yes" : "NO", ours.size());
    }
    std::printf("Tolvo peak memory: %ld KiB for %ld lines, %ld KiB for %ld lines\n",
                peakKiB["short"], kShortLines, peakKiB["big"], kLines);
  };
  return bench::RunInScratchFolder(static_cast<int>(args.size()), args.data(), "tolvo_bench", prepare, run);
}
