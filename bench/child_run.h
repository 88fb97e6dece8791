// Runs a built program as a child for a benchmark: in a given folder, with
// its standard output thrown away, and no shell in between; and the main of
// a benchmark that works in a scratch folder of its own.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// Runs args (args[0] looked up on PATH) in folder; answers the child's peak
// resident size in KiB, or -1 when it could not run or did not exit with 0.
inline long RunChild(const std::string& folder, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// Makes the folder /tmp/<prefix>.XXXXXX, lets prepare(folder) fill it, runs
// the benchmarks the command line selects through run() and removes the
// folder. Answers main's exit status: 1 when the folder could not be made or
// prepare answered false.
template <typename Prepare, typename Run>
int RunInScratchFolder(int argc, char** argv, const std::string& prefix, Prepare prepare, Run run) {
  std::string pattern = "/tmp/" + prefix + ".XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  if (!prepare(pattern)) {
    std::filesystem::remove_all(pattern);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  run();
  benchmark::Shutdown();
  std::filesystem::remove_all(pattern);
  return 0;
}

template <typename Prepare>
int RunInScratchFolder(int argc, char** argv, const std::string& prefix, Prepare prepare) {
  return RunInScratchFolder(argc, argv, prefix, prepare, [] { benchmark::RunSpecifiedBenchmarks(); });
}

}  // namespace bench
