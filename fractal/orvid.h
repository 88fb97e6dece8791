// Orvid: renders a view of the Mandelbrot set by the escape-time method into
// "a.bmp", one progress line per finished row.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/out_file.h"
#include "fractal/bmp.h"
#include "fractal/render.h"

namespace fractal {

inline constexpr int kOrvidArguments = 9;
inline constexpr const char* kPictureName = "a.bmp";

// The renderer's whole state, one per run.
struct OrvidState {
  double x1 = 0, y1 = 0, wx = 0, wy = 0, th = 0;
  std::int16_t n = 0, vx = 0, vy = 0, col = 0;
  double stepX = 0, stepY = 0;
  // The code path of the rows, set by ResetOrvid.
  RenderPath path = RenderPath::Scalar;
  common::OutFile picture;
  std::vector<double> columnX;          // real part of c for each column
  std::vector<std::int32_t> counts;     // escape counts of the current row
  std::vector<std::uint8_t> colourOf;   // pixel byte for each count 0 to n + 1
  std::vector<std::uint8_t> rowPixels;  // pixel bytes of the current row
  BmpRow row;
  // Progress lines of rows that are complete but not yet handed to the
  // operating system, and when the last ones were shown. On a terminal
  // every row is shown at once.
  std::string progress;
  bool progressEachRow = false;
  std::chrono::steady_clock::time_point progressShown;
};

extern OrvidState orvid;
// The code path the runs take: the fastest the CPU has when unset; a test
// may choose another supported one.
extern std::optional<RenderPath> chosenRenderPath;

// Puts the state back to a default-built one (closing a picture left open)
// with the chosen code path.
void ResetOrvid();

// The whole run on the argument vector (argv[0] is the program), after
// ResetOrvid; ends through common::EndRun, with 0 once the picture is
// complete and closed, and 1 after any error, with its message.
[[noreturn]] int RunOrvid(int argc, char** argv);

}  // namespace fractal
