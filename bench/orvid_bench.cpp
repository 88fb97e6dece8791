// Speed of Orvid's row renderers side by side on one view of the whole set
// at three test limits, and of the whole program against its kernel.
// Prints z-updates per second (updates the scalar definition makes) and the
// ratios in a summary after the runs, from the median of the repetitions.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fractal/render.h"

namespace {

using fractal::RenderPath;

constexpr int kSide = 2000;
constexpr double kX1 = -2, kY1 = -1.5, kWidth = 3, kHeight = 3, kThreshold = 4;
constexpr int kLimits[] = {1000, 50, 5000};
constexpr int kProgramLimit = 1000;

struct Picture {
  std::vector<double> cx;
  std::vector<double> cy;
};

const Picture& picture() {
  static const Picture p = [] {
    Picture q;
    const double stepX = kWidth / kSide, stepY = kHeight / kSide;
    for (int i = 0; i < kSide; ++i) q.cx.push_back(i * stepX + kX1);
    for (int r = 0; r < kSide; ++r) q.cy.push_back(r * stepY + kY1);
    return q;
  }();
  return p;
}

// Renders the whole picture; returns the sum of the counts.
long long renderPicture(int n, RenderPath path, std::vector<std::int32_t>& counts) {
  const Picture& p = picture();
  fractal::RowJob job;
  job.cx = p.cx.data();
  job.width = kSide;
  job.th = kThreshold;
  job.n = n;
  long long sum = 0;
  for (int r = 0; r < kSide; ++r) {
    job.cy = p.cy[r];
    fractal::renderRow(job, counts.data(), path);
    for (std::int32_t c : counts) sum += c;
  }
  return sum;
}

// z-updates of the scalar definition: count - 1 for every pixel.
std::map<int, long long> updatesOf;
std::map<int, long long> countSumOf;

void benchRender(benchmark::State& state, int n, RenderPath path) {
  std::vector<std::int32_t> counts(kSide);
  long long sum = 0;
  for (auto _ : state) sum = renderPicture(n, path, counts);
  if (sum != countSumOf[n]) state.SkipWithError("counts differ from the definition");
  state.counters["zups"] = benchmark::Counter(static_cast<double>(updatesOf[n]) * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

// Runs Orvid in folder with its standard output to /dev/null, as a user
// would, without a shell in between. True when it exited with status 0.
bool runProgram(const char* folder, char* const* argv) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int nowhere = open("/dev/null", O_WRONLY);
    if (chdir(folder) != 0 || nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) _exit(127);
    execv(ORVID_PROGRAM, argv);
    _exit(127);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void benchProgram(benchmark::State& state) {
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
  std::vector<std::string> args = {"Orvid",         real(kX1),
                                   real(kY1),       real(kWidth),
                                   real(kHeight),   real(kThreshold),
                                   std::to_string(kProgramLimit), std::to_string(kSide),
                                   std::to_string(kSide), "16"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    if (!runProgram(folder, argv.data())) state.SkipWithError("Orvid failed");
  }
  const std::string picture = std::string(folder) + "/a.bmp";
  if (std::remove(picture.c_str()) != 0 || rmdir(folder) != 0) {
    std::fputs("could not remove the temporary folder\n", stderr);
  }
}

std::string renderName(int n, RenderPath path) {
  return "render/n=" + std::to_string(n) + "/" + fractal::renderPathName(path);
}

// Keeps the real time per iteration of every repetition of every run; the
// summary uses their median (run with --benchmark_repetitions=N on a busy
// machine).
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::vector<double>> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    const std::string suffix = "/real_time";
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
      }
      times[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Median seconds per iteration of the named run, or 0 when it did not run.
  double seconds(const std::string& name) const {
    const auto it = times.find(name);
    if (it == times.end()) return 0;
    std::vector<double> sorted = it->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t half = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
  }
};

void printSummary(const Reporter& reporter) {
  std::printf("\n%-8s %-8s %12s %14s\n", "n", "path", "G z-upd/s", "x scalar");
  for (int n : kLimits) {
    const double scalar = reporter.seconds(renderName(n, RenderPath::Scalar));
    for (RenderPath path : fractal::kAllRenderPaths) {
      const double time = reporter.seconds(renderName(n, path));
      if (time == 0) continue;
      const double rate = static_cast<double>(updatesOf[n]) / time / 1e9;
      std::printf("%-8d %-8s %12.3f %14.2f\n", n, fractal::renderPathName(path), rate, scalar / time);
    }
  }
  const double program = reporter.seconds("program/n=1000");
  const double kernel = reporter.seconds(renderName(kProgramLimit, fractal::bestRenderPath()));
  if (program != 0 && kernel != 0) {
    std::printf("\nwhole program %.3f s, its kernel (%s) %.3f s: %.2f times\n", program,
                fractal::renderPathName(fractal::bestRenderPath()), kernel, program / kernel);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int32_t> counts(kSide);
  for (int n : kLimits) {
    countSumOf[n] = renderPicture(n, fractal::bestRenderPath(), counts);
    updatesOf[n] = countSumOf[n] - static_cast<long long>(kSide) * kSide;
    for (RenderPath path : fractal::kAllRenderPaths) {
      if (!fractal::renderPathSupported(path)) continue;
      benchmark::RegisterBenchmark(renderName(n, path).c_str(), benchRender, n, path)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("program/n=1000", benchProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
}
