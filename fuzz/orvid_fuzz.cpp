// Orvid's argument handling in-process: the input, cut at line ends, is the
// argument list. Runs whose picture would be more than a few pixels or
// tests are left out, so every execution stays tiny. The run must end with
// status 0 or 1, and a complete run must leave "a.bmp" of exactly the size
// its header announces. Each input runs on one thread and again on three
// (ORVID_THREADS=3): both runs must end alike and leave the same picture.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fractal/orvid.h"
#include "fuzz/harness.h"

namespace {

constexpr long kPixelsMax = 64;
constexpr long kTestsMax = 64;
constexpr std::size_t kArgumentsMax = 12;

// The value a whole-number argument would get, or 0 when it is not one.
long WholeValue(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  const char* rest = end;
  while (std::isspace(static_cast<unsigned char>(*rest))) ++rest;
  return end == text.c_str() || *rest != '\0' || errno == ERANGE ? 0 : value;
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

}  // namespace

TARVEX_FUZZ_SET_UP(fuzz::Setup)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"Orvid"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      arguments.push_back(current);
      current.clear();
    } else if (data[i] != '\0') {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (!current.empty()) arguments.push_back(current);
  if (arguments.size() > kArgumentsMax) return -1;
  if (arguments.size() == fractal::kOrvidArguments + 1) {
    const long n = WholeValue(arguments[6]), vx = WholeValue(arguments[7]), vy = WholeValue(arguments[8]);
    // A width or height below 1 is refused before any pixel, whatever the other.
    if (vx > kPixelsMax || vy > kPixelsMax || (vx > 0 && vy > 0 && vx * vy > kPixelsMax)) return -1;
    if (n > kTestsMax) return -1;
  }
  const bool answered = arguments.size() > 1 && (arguments[1] == "--help" || arguments[1] == "--version");
  auto run = [&](const char* threads, std::string& picture) {
    if (threads) {
      setenv(fractal::kThreadsVariable, threads, 1);
    } else {
      unsetenv(fractal::kThreadsVariable);
    }
    std::remove(fractal::kPictureName);
    const int status = fuzz::RunProgram(fractal::RunOrvid, arguments);
    fractal::ResetOrvid();
    picture = status == 0 && !answered ? fuzz::ReadFile(fractal::kPictureName) : std::string();
    return status;
  };
  std::string picture, threadedPicture;
  const int status = run(nullptr, picture);
  if (status == 0 && !answered) {
    if (picture.size() < 1078 || picture[0] != 'B' || picture[1] != 'M') fuzz::Broken("picture without its header");
    if (Le32(picture, 2) != picture.size()) fuzz::Broken("picture size differs from its header");
  }
  if (run("3", threadedPicture) != status) fuzz::Broken("three threads end differently from one");
  if (threadedPicture != picture) fuzz::Broken("three threads write another picture");
  unsetenv(fractal::kThreadsVariable);
  return 0;
}
