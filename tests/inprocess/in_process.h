// A program run in-process, as the unit tests and the fuzz harnesses run it:
// the end of the run turned into an exception that carries the exit status,
// a scratch folder to run in, and whole files written and read. Header only
// and plain C++, so both the main build and the fuzz build use it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/end_run.h"

namespace inprocess {

// Thrown by ThrowOnEnd; carries the exit status.
struct RunEnded {
  int status;
};

// The end-of-run hook that stays in the process: standard output flushed,
// as a real end would, then RunEnded thrown.
[[noreturn]] inline void ThrowOnEnd(int status) {
  std::fflush(stdout);
  throw RunEnded{status};
}

// ThrowOnEnd is the hook while the object lives; the previous one afterwards.
class ThrowingEndRun {
 public:
  ThrowingEndRun() : previous_(common::SetEndRunHook(ThrowOnEnd)) {}
  ~ThrowingEndRun() { common::SetEndRunHook(previous_); }
  ThrowingEndRun(const ThrowingEndRun&) = delete;
  ThrowingEndRun& operator=(const ThrowingEndRun&) = delete;

 private:
  common::EndRunHook previous_;
};

// What EndStatus answers when f returned instead of ending the run: no
// program's run does (each ends through common::EndRun), pieces of one may.
inline constexpr int kReturned = -1;

// Runs f with ThrowOnEnd as the hook and answers the status the run ended
// with, or kReturned.
template <typename F>
int EndStatus(F&& f) {
  ThrowingEndRun hook;
  try {
    f();
  } catch (const RunEnded& e) {
    return e.status;
  }
  return kReturned;
}

// A program's run as main runs it, on args (args[0] the program's name):
// the status it ended with, or kReturned.
template <typename Run, typename Args>
int RunProgram(Run run, const Args& args) {
  std::vector<std::string> copies(args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  return EndStatus([&] { run(static_cast<int>(copies.size()), argv.data()); });
}

// Makes a fresh folder "<prefix>-XXXXXX" below $TMPDIR (or /tmp) and moves
// into it; answers its path, empty when either step failed.
inline std::string EnterScratchFolder(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  std::error_code failed;
  if (mkdtemp(folder.data()) == nullptr) return {};
  std::filesystem::current_path(folder, failed);
  return failed ? std::string() : folder;
}

// A scratch folder for one test: the working folder from Enter on; when the
// object goes, the previous working folder again and the scratch folder
// removed with everything in it.
class ScratchFolder {
 public:
  // False when the folder could not be made or entered.
  bool Enter(const char* prefix) {
    std::error_code failed;
    previous_ = std::filesystem::current_path(failed);
    if (failed) return false;
    path_ = EnterScratchFolder(prefix);
    return !path_.empty();
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder() = default;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

 private:
  std::filesystem::path previous_;
  std::string path_;
};

// Writes text to name, replacing it; false when it could not be written.
inline bool WriteFile(const char* name, std::string_view text) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) return false;
  const bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

// The whole of a file; empty when it cannot be read.
inline std::string ReadFile(const char* name) {
  std::string text;
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Standard output and standard error, the descriptors themselves, caught in
// a file each while the object lives (what the streams held is flushed
// first), so that a test sees every byte a piece of a program writes there.
class CaughtStreams {
 public:
  CaughtStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
      files_[i] = std::tmpfile();
      saved_[i] = dup(kFds[i]);
      if (files_[i] != nullptr) dup2(fileno(files_[i]), kFds[i]);
    }
  }
  // The descriptors given back; what each received (output, then error).
  std::pair<std::string, std::string> Take() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::string caught[2];
    for (int i = 0; i < 2; ++i) {
      if (saved_[i] >= 0) {
        dup2(saved_[i], kFds[i]);
        close(saved_[i]);
        saved_[i] = -1;
      }
      if (files_[i] == nullptr) continue;
      std::rewind(files_[i]);
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, files_[i])) > 0) caught[i].append(buffer, n);
      std::fclose(files_[i]);
      files_[i] = nullptr;
    }
    return {caught[0], caught[1]};
  }
  ~CaughtStreams() { Take(); }
  CaughtStreams(const CaughtStreams&) = delete;
  CaughtStreams& operator=(const CaughtStreams&) = delete;

 private:
  static constexpr int kFds[2] = {1, 2};
  std::FILE* files_[2] = {};
  int saved_[2] = {-1, -1};
};

}  // namespace inprocess
