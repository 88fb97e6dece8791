#include "fractal/orvid.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "common/end_run.h"
#include "common/help.h"
#include "common/reset_state.h"
#include "fractal/escape.h"

namespace fractal {

OrvidState orvid;
std::optional<RenderPath> chosenRenderPath;

namespace {

constexpr const char* kUsage = "Useage: Orvid x1 y1 wx wy th n vx vy col\n";
constexpr common::ProgramHelp kHelp = {
    "Orvid",
    "Usage: Orvid x1 y1 wx wy th n vx vy col\n"
    "Renders the Mandelbrot set into the 8-bit BMP file a.bmp in the current folder:\n"
    "  x1 y1   left and bottom edge of the view      wx wy  its width and height\n"
    "  th      escape threshold for x*x + y*y        n      tests per pixel\n"
    "  vx vy   picture size in pixels                col    colours in use (from 2)\n"
    "Prints y=r for each finished row.\n"};
constexpr const char* kOpenFailed = "File open err\n";
constexpr const char* kWriteFailed = "File write err\n";
constexpr long kInt16Low = -32768;
constexpr long kInt16High = 32767;
// Elsewhere than on a terminal, rows and then their progress lines go out
// together at most this long after the rows are complete, so that the rows
// reach the file in large writes.
constexpr std::chrono::milliseconds kProgressInterval{50};
constexpr std::size_t kProgressLineSize = 16;

// What each argument must be, in command-line order.
struct ArgumentRule {
  const char* name;
  bool whole;       // a 16-bit whole number, else a double
  long low, high;   // range of a whole number
};

constexpr ArgumentRule kArgumentRules[] = {
    {"x1", false, 0, 0},  {"y1", false, 0, 0},
    {"wx", false, 0, 0},  {"wy", false, 0, 0},
    {"th", false, 0, 0},  {"n", true, kInt16Low, kInt16High},
    {"vx", true, 1, kInt16High}, {"vy", true, 1, kInt16High},
    {"col", true, 2, kInt16High},
};
static_assert(sizeof kArgumentRules / sizeof kArgumentRules[0] == kOrvidArguments);

[[noreturn]] void fail(const char* message) {
  std::fputs(message, stdout);
  common::EndRun(1);
}

// True when only white space follows the number that ends at end.
bool onlyBlanksAfter(const char* end) {
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end == '\0';
}

// A double that fills the whole argument but for white space around it, as
// "%lf" reads it ("inf" and "nan" included).
double readReal(const char* text, const ArgumentRule& rule) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || !onlyBlanksAfter(end)) {
    std::printf("Orvid: %s is not a number\n", rule.name);
    common::EndRun(1);
  }
  return value;
}

// A decimal whole number that fills the whole argument but for white space
// around it and lies in the rule's range.
std::int16_t readWhole(const char* text, const ArgumentRule& rule) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || !onlyBlanksAfter(end) || errno == ERANGE || value < rule.low || value > rule.high) {
    std::printf("Orvid: %s must be a whole number from %ld to %ld\n", rule.name, rule.low,
                rule.high);
    common::EndRun(1);
  }
  return static_cast<std::int16_t>(value);
}

void readArguments(char** argv) {
  double* reals[] = {&orvid.x1, &orvid.y1, &orvid.wx, &orvid.wy, &orvid.th};
  std::int16_t* wholes[] = {&orvid.n, &orvid.vx, &orvid.vy, &orvid.col};
  int real = 0;
  int whole = 0;
  for (int i = 0; i < kOrvidArguments; ++i) {
    const ArgumentRule& rule = kArgumentRules[i];
    if (rule.whole) {
      *wholes[whole++] = readWhole(argv[i + 1], rule);
    } else {
      *reals[real++] = readReal(argv[i + 1], rule);
    }
  }
}

// Everything that depends only on the arguments, computed once per run.
void prepareRun() {
  orvid.stepX = orvid.wx / orvid.vx;
  orvid.stepY = orvid.wy / orvid.vy;
  orvid.columnX.resize(static_cast<std::size_t>(orvid.vx));
  for (int i = 0; i < orvid.vx; ++i) orvid.columnX[i] = i * orvid.stepX + orvid.x1;
  orvid.counts.assign(static_cast<std::size_t>(orvid.vx), 0);
  orvid.rowPixels.assign(static_cast<std::size_t>(orvid.vx), 0);
  const std::int32_t n = orvid.n;
  const std::int32_t lastCount = n > 0 ? n + 1 : 1;
  orvid.colourOf.assign(static_cast<std::size_t>(lastCount) + 1, 0);
  for (std::int32_t count = 1; count <= lastCount; ++count) {
    orvid.colourOf[count] = static_cast<std::uint8_t>(colourIndex(count, n, orvid.col));
  }
  startBmpRows(orvid.row, orvid.vx);
}

// Hands the rows written so far to the operating system, then their progress
// lines, so that a line never arrives before its row is in the file.
void showProgress() {
  if (!flushPixelRows(orvid.picture, orvid.row) || !orvid.picture.Flush()) fail(kWriteFailed);
  std::fwrite(orvid.progress.data(), 1, orvid.progress.size(), stdout);
  std::fflush(stdout);
  orvid.progress.clear();
  orvid.progressShown = std::chrono::steady_clock::now();
}

}  // namespace

void ResetOrvid() {
  common::ResetState(orvid);
  orvid.path = chosenRenderPath.value_or(bestRenderPath());
}

int RunOrvid(int argc, char** argv) {
  ResetOrvid();
  common::AnswerHelpOrVersion(argc, argv, kHelp);
  if (argc != kOrvidArguments + 1) fail(kUsage);
  readArguments(argv);
  prepareRun();
  if (!orvid.picture.Create(kPictureName)) fail(kOpenFailed);
  if (!writeBmpHeader(orvid.picture, orvid.vx, orvid.vy)) fail(kWriteFailed);

  orvid.progressEachRow = ::isatty(STDOUT_FILENO) == 1;
  orvid.progressShown = std::chrono::steady_clock::now();
  RowJob job;
  job.cx = orvid.columnX.data();
  job.width = orvid.vx;
  job.th = orvid.th;
  job.n = orvid.n;
  for (int r = 0; r < orvid.vy; ++r) {
    job.cy = r * orvid.stepY + orvid.y1;
    renderRow(job, orvid.counts.data(), orvid.path);
    const std::int32_t* const counts = orvid.counts.data();
    const std::uint8_t* const colourOf = orvid.colourOf.data();
    std::uint8_t* const pixels = orvid.rowPixels.data();
    for (int i = 0; i < orvid.vx; ++i) pixels[i] = colourOf[counts[i]];
    writePixels(orvid.row, pixels, static_cast<std::uint32_t>(orvid.vx));
    if (!endPixelRow(orvid.picture, orvid.row)) fail(kWriteFailed);
    char line[kProgressLineSize];
    std::snprintf(line, sizeof line, "y=%d\n", r);
    orvid.progress += line;
    if (orvid.progressEachRow || std::chrono::steady_clock::now() - orvid.progressShown >= kProgressInterval) {
      showProgress();
    }
  }
  showProgress();
  if (!orvid.picture.Close()) fail(kWriteFailed);
  common::EndRun(0);
}

}  // namespace fractal
