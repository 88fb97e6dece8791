// Escape counts of a whole picture row at once, by the scalar definition or
// by a vector renderer chosen for the CPU. Every path gives the counts of
// escapeCount exactly, for every input.
#pragma once

#include <cstdint>

namespace fractal {

enum class RenderPath { Scalar, Avx2, Avx512 };

inline constexpr RenderPath kAllRenderPaths[] = {RenderPath::Scalar, RenderPath::Avx2,
                                                 RenderPath::Avx512};

// One row of the picture: the points (cx[i], cy) for i from 0 to width - 1.
struct RowJob {
  const double* cx = nullptr;
  std::int32_t width = 0;
  double cy = 0;
  double th = 0;
  std::int32_t n = 0;
  // Whether the vector renderers look for cycles, where n makes it pay
  // (see LookPlan). The counts are the same either way; only the time
  // differs: a pixel that never escapes ends at once when its cycle is
  // found, but the looking costs in a row where every pixel escapes.
  bool findCycles = true;
};

// Short lower-case name of path, for test and benchmark labels.
const char* renderPathName(RenderPath path);

// True when this CPU (and its operating system) can run path.
bool renderPathSupported(RenderPath path);

// The fastest path this CPU can run.
RenderPath bestRenderPath();

// Stores escapeCount(cx[i], cy, th, n) into counts[i] for the whole row, by
// path, which must be supported. Answers whether some pixel of the row
// never escaped (count n + 1): callers rendering rows one after another
// look for cycles in a row only after such a row (and in the first one).
bool renderRow(const RowJob& job, std::int32_t* counts, RenderPath path);

// As renderRow, but stores the pixel byte colourOf[count] of each pixel
// into pixels[i] instead of its count; colourOf has an entry for every
// count from 0 to n + 1 (to 1 when n is below 1).
bool renderPixelRow(const RowJob& job, const std::uint8_t* colourOf, std::uint8_t* pixels, RenderPath path);

// How a vector renderer watches its lanes for n tests (n at least 1).
struct LookPlan {
  // Steps between two looks at the lanes: the period from 4 to 6 that lets a
  // pixel that never escapes end closest to a look, which it reaches at the
  // first multiple of the period that is not below n. Ties go to 5, then 4.
  int period = 5;
  // Looks between two positions kept for cycle detection, or 0 for none when
  // orbits are too short for it to pay; longer orbits get a longer span, so
  // that longer cycles are caught.
  int looksPerCheckpoint = 0;
};

LookPlan lookPlanFor(std::int32_t n);

// The vector renderers, each built for its own instruction set; callers go
// through renderRow, which hands them only rows of at least one pixel with n
// at least 1 and th not below 0 (or NaN), and plan = lookPlanFor(n) or that
// plan without cycle detection. They store counts, or pixel bytes when
// out.colourOf is set, and answer as renderRow does.
struct RowOut {
  std::int32_t* counts = nullptr;
  const std::uint8_t* colourOf = nullptr;
  std::uint8_t* pixels = nullptr;
};
bool renderRowAvx2(const RowJob& job, const LookPlan& plan, const RowOut& out);
bool renderRowAvx512(const RowJob& job, const LookPlan& plan, const RowOut& out);

}  // namespace fractal
