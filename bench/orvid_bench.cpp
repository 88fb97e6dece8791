// Speed of Orvid on five views of 2000 x 2000 pixels: each row renderer side
// by side with the scalar definition, the whole program as a user runs it
// (one thread on each code path through ORVID_ISA, the best one unset, and
// 1, 4 and all threads on two views, beside as many
// separate one-thread runs at once and the share that what stays on one
// thread leaves them), and the ceiling of each vector
// instruction set this CPU has. Rates are contract z-updates per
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
#include "fractal/bmp.h"
#include "fractal/render.h"

extern char** environ;

namespace {

using fractal::RenderPath;

constexpr int kSide = 2000;
// Bytes of Orvid's picture of kSide x kSide pixels.
const std::uint32_t kPictureBytes = fractal::BmpFileSize(kSide, kSide);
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
// The views the thread counts are timed on.
constexpr int kThreadViews[] = {1, 2};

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

// The programs timed: the one built beside the benchmark and, when
// ORVID_BENCH_PROGRAM names one, that one too (an older build, say), in the
// same run and in turn with it, so that both meet the same machine.
const char* OtherProgram() {
  const char* other = std::getenv("ORVID_BENCH_PROGRAM");
  return other && *other ? other : nullptr;
}

// How a whole-program run is set: ORVID_THREADS and ORVID_ISA, each unset
// when empty.
struct Setting {
  std::string threads;
  std::string isa;
};

// Runs Orvid in folder with its standard output to /dev/null, as a user
// would, without a shell in between, with the environment of setting.
// True when it exited with status 0.
pid_t StartProgram(const char* program, const char* folder, char* const* argv, const Setting& setting) {
  std::vector<std::string> settings;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("ORVID_THREADS=", 0) != 0 && entry.rfind("ORVID_ISA=", 0) != 0) settings.push_back(entry);
  }
  if (!setting.threads.empty()) settings.push_back("ORVID_THREADS=" + setting.threads);
  if (!setting.isa.empty()) settings.push_back("ORVID_ISA=" + setting.isa);
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int nowhere = open("/dev/null", O_WRONLY);
    if (chdir(folder) != 0 || nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) _exit(127);
    execve(program, argv, envp.data());
    _exit(127);
  }
  return child;
}

// True when the child exited with status 0.
bool Succeeded(pid_t child) {
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The argument vector of Orvid for view, with tests tests per pixel (0: the
// view's own).
std::vector<std::string> ProgramArguments(int view, int tests = 0) {
  auto real = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return std::string(text);
  };
  const View& v = kViews[view];
  return {"Orvid", real(v.x1), real(v.y1), real(v.wx), real(v.wy), real(kThreshold),
          std::to_string(tests > 0 ? tests : v.n), std::to_string(kSide), std::to_string(kSide), "16"};
}

// copies runs of program at once, each in a scratch folder of its own with
// the environment of setting; an iteration lasts until the last of them has
// ended. One copy is the program as a user runs it; N copies of one thread
// each show what N cores give at most, shared as they are with whatever
// else runs on the machine.
void BenchProgram(benchmark::State& state, const char* program, std::vector<std::string> args, Setting setting,
                  int copies) {
  std::vector<std::string> folders;
  for (int c = 0; c < copies; ++c) {
    char folder[] = "/tmp/orvid_bench_XXXXXX";
    if (!mkdtemp(folder)) {
      state.SkipWithError("no temporary folder");
      break;
    }
    folders.emplace_back(folder);
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<pid_t> children(folders.size());
  if (static_cast<int>(folders.size()) == copies) {
    for (auto _ : state) {
      for (std::size_t c = 0; c < folders.size(); ++c) {
        children[c] = StartProgram(program, folders[c].c_str(), argv.data(), setting);
      }
      bool ok = true;
      for (const pid_t child : children) ok = Succeeded(child) && ok;
      if (!ok) state.SkipWithError("Orvid failed");
    }
  }
  for (const std::string& folder : folders) {
    const std::string picture = folder + "/a.bmp";
    std::remove(picture.c_str());
    if (rmdir(folder.c_str()) != 0) std::fputs("could not remove a temporary folder\n", stderr);
  }
}

// Cores this process may run on.
int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// The thread counts timed: 1, 4 and every usable core, each once; says on
// standard error which it leaves out for want of cores.
std::vector<int> ThreadCounts() {
  const int cores = UsableCores();
  std::vector<int> counts = {1};
  if (cores >= 4) {
    counts.push_back(4);
  } else {
    static bool said = false;
    if (!said) std::fprintf(stderr, "orvid_bench: 4 threads not timed: only %d usable cores\n", cores);
    said = true;
  }
  if (cores != 1 && cores != 4) counts.push_back(cores);
  return counts;
}

std::string RenderName(int view, RenderPath path) {
  return std::string("render/") + kViews[view].name + "/" + fractal::RenderPathName(path);
}
// Names of the whole-program runs; other: of the program ORVID_BENCH_PROGRAM
// names.
std::string ProgramName(int view, bool other = false) {
  return std::string(other ? "other/" : "program/") + kViews[view].name;
}
// The program on path through ORVID_ISA, for the paths but the best one,
// which ProgramName's run takes.
std::string ProgramOnPathName(int view, RenderPath path) {
  return ProgramName(view) + "/" + fractal::RenderPathName(path);
}
std::string ThreadsName(int view, int threads, bool other = false) {
  return std::string(other ? "other-threads/" : "threads/") + kViews[view].name + "/" + std::to_string(threads);
}
// The run that has next to nothing to render: the full set with one test
// per pixel, on threads threads. What it takes is what stays on one thread
// whatever the count (start, file, rename, exit), and a little rendering.
std::string SerialName(int threads) { return std::string("serial/n=1/") + std::to_string(threads); }
std::string SeparateName(int view, int copies) {
  return std::string("separate/") + kViews[view].name + "/" + std::to_string(copies);
}
// The minimal safe writer of a picture of the benchmark's size.
constexpr const char* kSafeWriterName = "safe-writer/4001078 bytes";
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

// The program's run on path: ORVID_ISA unset for the best path.
std::string ProgramRunName(int view, RenderPath path) {
  return path == fractal::BestRenderPath() ? ProgramName(view) : ProgramOnPathName(view, path);
}

// The goals, each as the median share of its bound that the run reached,
// beside the goal, on every vector path this CPU has.
void PrintGoals(const Reporter& reporter) {
  constexpr int kZoom = 3, kSetN50 = 0;
  std::printf("\ngoals: share of the bound reached (goal)\n");
  auto share = [](const char* view, const std::string& run, const char* bound, double percent, int goal) {
    if (percent == 0) return;
    std::printf("%-14s %-22s %6.1f %% of %s (%d)\n", view, run.c_str(), percent, bound, goal);
  };
  for (RenderPath path : kVectorPaths) {
    const double ceiling = CeilingRate(reporter, path);
    if (ceiling == 0) continue;
    const std::string name = fractal::RenderPathName(path);
    auto ofCeiling = [&](int view, const std::string& run) {
      const double time = reporter.Seconds(run);
      return time == 0 ? 0 : 100 * static_cast<double>(pictures[view].updates) / time / 1e9 / ceiling;
    };
    share(kViews[kZoom].name, "renderer " + name, "the ceiling", ofCeiling(kZoom, RenderName(kZoom, path)), 85);
    share(kViews[kZoom].name, "program " + name, "the ceiling", ofCeiling(kZoom, ProgramRunName(kZoom, path)), 80);
    // The limit: the ceiling's time for the picture's steps and the minimal
    // safe writer's for its bytes.
    const double program = reporter.Seconds(ProgramRunName(kSetN50, path));
    const double writer = reporter.Seconds(kSafeWriterName);
    if (program != 0 && writer != 0) {
      const double limit = static_cast<double>(pictures[kSetN50].updates) / (ceiling * 1e9) + writer;
      share(kViews[kSetN50].name, "program " + name, "the limit", 100 * limit / program, 80);
    }
  }
  for (const int view : kThreadViews) {
    const double one = reporter.Seconds(ThreadsName(view, 1));
    for (const int threads : ThreadCounts()) {
      const double time = reporter.Seconds(ThreadsName(view, threads));
      const double separate = reporter.Seconds(SeparateName(view, threads));
      if (threads == 1 || one == 0 || time == 0 || separate == 0) continue;
      share(kViews[view].name, std::to_string(threads) + " threads", "separate runs",
            100 * separate / (threads * time), 90);
    }
  }
  const double writer = reporter.Seconds(kSafeWriterName);
  if (writer != 0) std::printf("minimal safe writer of %u bytes: %.2f ms\n", kPictureBytes, 1e3 * writer);
}

void PrintSummary(const Reporter& reporter) {
  std::printf("\n");
  for (RenderPath path : kVectorPaths) {
    int vectors = 0;
    const double rate = CeilingRate(reporter, path, &vectors);
    if (rate != 0) std::printf("ceiling %-8s %8.3f G z-upd/s with %d vectors\n", fractal::RenderPathName(path), rate, vectors);
  }
  std::printf("\n%-16s %-12s %12s %10s %10s\n", "view", "run", "G z-upd/s", "x scalar", "% ceiling");
  for (int view = 0; view < static_cast<int>(std::size(kViews)); ++view) {
    const double updates = static_cast<double>(pictures[view].updates);
    const double scalar = reporter.Seconds(RenderName(view, RenderPath::kScalar));
    auto row = [&](const char* run, double time, RenderPath path) {
      if (time == 0) return;
      const double rate = updates / time / 1e9;
      const double ceiling = path == RenderPath::kScalar ? 0 : CeilingRate(reporter, path);
      std::printf("%-16s %-12s %12.3f", kViews[view].name, run, rate);
      if (scalar != 0) std::printf(" %10.2f", scalar / time); else std::printf(" %10s", "-");
      if (ceiling != 0) std::printf(" %10.1f\n", 100 * rate / ceiling); else std::printf(" %10s\n", "-");
    };
    for (RenderPath path : fractal::kAllRenderPaths) row(fractal::RenderPathName(path), reporter.Seconds(RenderName(view, path)), path);
    row("program", reporter.Seconds(ProgramName(view)), fractal::BestRenderPath());
    for (RenderPath path : fractal::kAllRenderPaths) {
      const std::string run = std::string("prog-") + fractal::RenderPathName(path);
      row(run.c_str(), reporter.Seconds(ProgramOnPathName(view, path)), path);
    }
    row("other", reporter.Seconds(ProgramName(view, true)), fractal::BestRenderPath());
  }
  for (const int view : kThreadViews) {
    const double updates = static_cast<double>(pictures[view].updates);
    for (const bool other : {false, true}) {
      const double one = reporter.Seconds(ThreadsName(view, 1, other));
      if (one == 0) continue;
      std::printf("\n%s, %s, by ORVID_THREADS (N separate runs: N copies of one thread at once):\n",
                  other ? "other program" : "whole program", kViews[view].name);
      std::printf("%-8s %12s %10s %14s %14s %10s\n", "threads", "G z-upd/s", "x 1", "x 1 separate", "% separate",
                  "% bound");
      for (const int threads : ThreadCounts()) {
        const double time = reporter.Seconds(ThreadsName(view, threads, other));
        if (time == 0) continue;
        std::printf("%-8d %12.3f %10.2f", threads, updates / time / 1e9, one / time);
        // N separate runs render N pictures in separate seconds: the share
        // of that rate the threaded program reaches.
        const double separate = reporter.Seconds(SeparateName(view, threads));
        // The bound: the share N threads would reach if all but the serial
        // run's time were spread evenly over them.
        const double serial = reporter.Seconds(SerialName(threads));
        const double ideal = serial + (one - serial) / threads;
        if (separate != 0) {
          std::printf(" %14.2f %14.1f", threads * one / separate, 100 * separate / (threads * time));
          if (!other && serial != 0 && serial < one) std::printf(" %10.1f\n", 100 * separate / (threads * ideal));
          else std::printf(" %10s\n", "-");
        } else {
          std::printf(" %14s %14s %10s\n", "-", "-", "-");
        }
      }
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
    for (const bool other : {false, true}) {
      const char* program = other ? OtherProgram() : ORVID_PROGRAM;
      if (program == nullptr) continue;
      benchmark::RegisterBenchmark(ProgramName(view, other).c_str(), BenchProgram, program,
                                   ProgramArguments(view), Setting{}, 1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    for (RenderPath path : fractal::kAllRenderPaths) {
      if (path == fractal::BestRenderPath() || !fractal::RenderPathSupported(path)) continue;
      benchmark::RegisterBenchmark(ProgramOnPathName(view, path).c_str(), BenchProgram, ORVID_PROGRAM,
                                   ProgramArguments(view), Setting{"", fractal::RenderPathName(path)}, 1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (const int threads : ThreadCounts()) {
    benchmark::RegisterBenchmark(SerialName(threads).c_str(), BenchProgram, ORVID_PROGRAM, ProgramArguments(0, 1),
                                 Setting{std::to_string(threads), ""}, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const int view : kThreadViews) {
    for (const int threads : ThreadCounts()) {
      for (const bool other : {false, true}) {
        const char* program = other ? OtherProgram() : ORVID_PROGRAM;
        if (program == nullptr) continue;
        benchmark::RegisterBenchmark(ThreadsName(view, threads, other).c_str(), BenchProgram, program,
                                     ProgramArguments(view), Setting{std::to_string(threads), ""}, 1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
      if (threads > 1) {
        benchmark::RegisterBenchmark(SeparateName(view, threads).c_str(), BenchProgram, ORVID_PROGRAM,
                                     ProgramArguments(view), Setting{"1", ""}, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  benchmark::RegisterBenchmark(kSafeWriterName, BenchProgram, ORVID_SAFE_WRITER,
                               std::vector<std::string>{"orvid_safe_writer", std::to_string(kPictureBytes)},
                               Setting{}, 1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  PrintGoals(reporter);
  benchmark::Shutdown();
}
