// Speed of Orvid on five views of 2000 x 2000 pixels: each row renderer side
// by side with the scalar definition, the whole program as a user runs it
// (one thread, and 1, 4 and all threads on one view), and the ceiling of
// each vector instruction set this CPU has. Rates are contract z-updates per
// second: the updates the scalar definition makes, whatever a renderer
// skips. The summary after the runs uses the median of the repetitions (run
// with --benchmark_repetitions=N on a busy machine).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/orvid_ceiling.h"
#include "fractal/render.h"

extern char** environ;

namespace {

using fractal::RenderPath;

constexpr int kSide = 2000;
constexpr double kThreshold = 4;

struct View {
  const char* name;
  double x1, y1, wx, wy;
  int n;
};

constexpr View kViews[] = {
    {"set n=50", -2, -1.5, 3, 3, 50},
    {"set n=1000", -2, -1.5, 3, 3, 1000},
    {"set n=5000", -2, -1.5, 3, 3, 5000},
    {"zoom n=5000", -0.74365, 0.13175, 1e-4, 1e-4, 5000},
    {"antenna n=1000", -2.0, -0.1, 0.3, 0.2, 1000},
};
// The view the thread counts are timed on.
constexpr int kThreadView = 1;

struct Picture {
  std::vector<double> cx;
  std::vector<double> cy;
  long long countSum = 0;  // of the definition
  long long updates = 0;   // z-updates of the definition: count - 1 per pixel
};

std::vector<Picture> pictures;

Picture MakePicture(const View& view) {
  Picture p;
  const double stepX = view.wx / kSide, stepY = view.wy / kSide;
  for (int i = 0; i < kSide; ++i) p.cx.push_back(i * stepX + view.x1);
  for (int r = 0; r < kSide; ++r) p.cy.push_back(r * stepY + view.y1);
  return p;
}

// Renders the whole picture; returns the sum of the counts.
long long RenderPicture(const View& view, const Picture& p, RenderPath path, std::vector<std::int32_t>& counts) {
  fractal::RowScratch scratch;
  scratch.Reserve(kSide);
  fractal::RowJob job;
  job.cx = p.cx.data();
  job.width = kSide;
  job.th = kThreshold;
  job.n = view.n;
  long long sum = 0;
  for (int r = 0; r < kSide; ++r) {
    job.cy = p.cy[r];
    job.previous = fractal::RenderRow(job, counts.data(), path, scratch);
    for (std::int32_t c : counts) sum += c;
  }
  return sum;
}

void BenchRender(benchmark::State& state, int view, RenderPath path) {
  std::vector<std::int32_t> counts(kSide);
  long long sum = 0;
  for (auto _ : state) sum = RenderPicture(kViews[view], pictures[view], path, counts);
  if (sum != pictures[view].countSum) state.SkipWithError("counts differ from the definition");
  state.counters["zups"] = benchmark::Counter(static_cast<double>(pictures[view].updates) * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

// Steps per lane of one run of a ceiling kernel.
constexpr std::int64_t kCeilingSteps = 1 << 22;

void BenchCeiling(benchmark::State& state, RenderPath path, int vectors) {
  const int lanes = path == RenderPath::kAvx512 ? orvidbench::kAvx512Lanes : orvidbench::kAvx2Lanes;
  std::int64_t sum = 0;
  for (auto _ : state) {
    sum = path == RenderPath::kAvx512 ? orvidbench::CeilingAvx512(vectors, kCeilingSteps)
                                     : orvidbench::CeilingAvx2(vectors, kCeilingSteps);
    benchmark::DoNotOptimize(sum);
  }
  if (sum != kCeilingSteps * lanes * vectors) state.SkipWithError("a ceiling lane escaped");
}

// The program timed: the one built beside the benchmark, or the one named by
// ORVID_BENCH_PROGRAM (to time an older build in the same run).
const char* ProgramPath() {
  const char* other = std::getenv("ORVID_BENCH_PROGRAM");
  return other && *other ? other : ORVID_PROGRAM;
}

// Runs Orvid in folder with its standard output to /dev/null, as a user
// would, without a shell in between, with ORVID_THREADS set to threads
// (unset when empty). True when it exited with status 0.
bool RunProgram(const char* folder, char* const* argv, const std::string& threads) {
  std::vector<std::string> settings;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("ORVID_THREADS=", 0) != 0) settings.push_back(*e);
  }
  if (!threads.empty()) settings.push_back("ORVID_THREADS=" + threads);
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int nowhere = open("/dev/null", O_WRONLY);
    if (chdir(folder) != 0 || nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) _exit(127);
    execve(ProgramPath(), argv, envp.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BenchProgram(benchmark::State& state, int view, std::string threads) {
  char folder[] = "/tmp/orvid_bench_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  auto real = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return std::string(text);
  };
  const View& v = kViews[view];
  std::vector<std::string> args = {"Orvid", real(v.x1), real(v.y1), real(v.wx), real(v.wy), real(kThreshold),
                                   std::to_string(v.n), std::to_string(kSide), std::to_string(kSide), "16"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    if (!RunProgram(folder, argv.data(), threads)) state.SkipWithError("Orvid failed");
  }
  const std::string picture = std::string(folder) + "/a.bmp";
  if (std::remove(picture.c_str()) != 0 || rmdir(folder) != 0) {
    std::fputs("could not remove the temporary folder\n", stderr);
  }
}

// Cores this process may run on.
int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

std::string RenderName(int view, RenderPath path) {
  return std::string("render/") + kViews[view].name + "/" + fractal::RenderPathName(path);
}
std::string ProgramName(int view) { return std::string("program/") + kViews[view].name; }
std::string ThreadsName(int threads) { return "threads/" + std::to_string(threads); }
std::string CeilingName(RenderPath path, int vectors) {
  return std::string("ceiling/") + fractal::RenderPathName(path) + "/vectors=" + std::to_string(vectors);
}

// Keeps the real time per iteration of every repetition of every run; the
// summary uses their median.
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::vector<double>> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    const std::string suffix = "/real_time";
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
      }
      times[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Median seconds per iteration of the named run, or 0 when it did not run.
  double Seconds(const std::string& name) const {
    const auto it = times.find(name);
    if (it == times.end()) return 0;
    std::vector<double> sorted = it->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t half = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
  }
};

constexpr RenderPath kVectorPaths[] = {RenderPath::kAvx2, RenderPath::kAvx512};

// G z-updates per second of the ceiling of path (its best vector count), or
// 0 when it did not run.
double CeilingRate(const Reporter& reporter, RenderPath path, int* bestVectors = nullptr) {
  const int lanes = path == RenderPath::kAvx512 ? orvidbench::kAvx512Lanes : orvidbench::kAvx2Lanes;
  double best = 0;
  for (int vectors = 1; vectors <= orvidbench::kCeilingVectorsMax; ++vectors) {
    const double time = reporter.Seconds(CeilingName(path, vectors));
    if (time == 0) continue;
    const double rate = static_cast<double>(kCeilingSteps) * lanes * vectors / time / 1e9;
    if (rate > best) {
      best = rate;
      if (bestVectors) *bestVectors = vectors;
    }
  }
  return best;
}

void PrintSummary(const Reporter& reporter) {
  std::printf("\n");
  for (RenderPath path : kVectorPaths) {
    int vectors = 0;
    const double rate = CeilingRate(reporter, path, &vectors);
    if (rate != 0) std::printf("ceiling %-8s %8.3f G z-upd/s with %d vectors\n", fractal::RenderPathName(path), rate, vectors);
  }
  std::printf("\n%-16s %-8s %12s %10s %10s\n", "view", "run", "G z-upd/s", "x scalar", "% ceiling");
  for (int view = 0; view < static_cast<int>(std::size(kViews)); ++view) {
    const double updates = static_cast<double>(pictures[view].updates);
    const double scalar = reporter.Seconds(RenderName(view, RenderPath::kScalar));
    auto row = [&](const char* run, double time, RenderPath path) {
      if (time == 0) return;
      const double rate = updates / time / 1e9;
      const double ceiling = path == RenderPath::kScalar ? 0 : CeilingRate(reporter, path);
      std::printf("%-16s %-8s %12.3f", kViews[view].name, run, rate);
      if (scalar != 0) std::printf(" %10.2f", scalar / time); else std::printf(" %10s", "-");
      if (ceiling != 0) std::printf(" %10.1f\n", 100 * rate / ceiling); else std::printf(" %10s\n", "-");
    };
    for (RenderPath path : fractal::kAllRenderPaths) row(fractal::RenderPathName(path), reporter.Seconds(RenderName(view, path)), path);
    row("program", reporter.Seconds(ProgramName(view)), fractal::BestRenderPath());
  }
  const double one = reporter.Seconds(ThreadsName(1));
  if (one != 0) {
    std::printf("\nwhole program, %s, by ORVID_THREADS:\n", kViews[kThreadView].name);
    std::printf("%-8s %12s %10s %12s\n", "threads", "G z-upd/s", "x 1", "x 1 / N");
    for (const int threads : {1, 4, UsableCores()}) {
      const double time = reporter.Seconds(ThreadsName(threads));
      if (time == 0) continue;
      std::printf("%-8d %12.3f %10.2f %12.2f\n", threads, static_cast<double>(pictures[kThreadView].updates) / time / 1e9,
                  one / time, one / time / threads);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int32_t> counts(kSide);
  for (RenderPath path : kVectorPaths) {
    if (!fractal::RenderPathSupported(path)) continue;
    for (int vectors = 1; vectors <= orvidbench::kCeilingVectorsMax; ++vectors) {
      benchmark::RegisterBenchmark(CeilingName(path, vectors).c_str(), BenchCeiling, path, vectors)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (int view = 0; view < static_cast<int>(std::size(kViews)); ++view) {
    pictures.push_back(MakePicture(kViews[view]));
    Picture& p = pictures.back();
    p.countSum = RenderPicture(kViews[view], p, fractal::BestRenderPath(), counts);
    p.updates = p.countSum - static_cast<long long>(kSide) * kSide;
    for (RenderPath path : fractal::kAllRenderPaths) {
      if (!fractal::RenderPathSupported(path)) continue;
      benchmark::RegisterBenchmark(RenderName(view, path).c_str(), BenchRender, view, path)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark(ProgramName(view).c_str(), BenchProgram, view, std::string())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const int threads : {1, 4, UsableCores()}) {
    benchmark::RegisterBenchmark(ThreadsName(threads).c_str(), BenchProgram, kThreadView, std::to_string(threads))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
}
