// Escape counts of a whole picture row at once, by the scalar definition or
// by a vector renderer chosen for the CPU. Every path gives the counts of
// EscapeCount exactly, for every input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace fractal {

enum class RenderPath { kScalar, kAvx2, kAvx512 };

inline constexpr RenderPath kAllRenderPaths[] = {RenderPath::kScalar, RenderPath::kAvx2,
                                                 RenderPath::kAvx512};

// What a renderer saw in a row, for planning the next row of the same
// picture: whether some pixel never escaped (count n + 1), and the look
// period that suits rows like it. The default plans from n alone.
struct RowTrail {
  bool stayed = true;
  int period = 0;  // 0: from n alone
  // Whether rows like it pay for quick tests first, and for groups of
  // neighbours (see LookPlan).
  bool quick = true;
  bool groups = true;
};

// One row of the picture: the points (cx[i], cy) for i from 0 to width - 1.
struct RowJob {
  const double* cx = nullptr;
  std::int32_t width = 0;
  double cy = 0;
  double th = 0;
  std::int32_t n = 0;
  // The trail of the row rendered before this one, if any. The counts are
  // the same whatever it says; only the time differs. The vector renderers
  // look for cycles (where n makes it pay) only when that row had a pixel
  // that never escaped: where every pixel escapes, the looking never pays.
  RowTrail previous;
};

// Room a vector renderer keeps the pixels of a row in between its quick
// tests and its lanes. Whoever renders rows keeps one from row to row, one
// for each thread rendering at once, so that rendering a row allocates
// nothing once Reserve has made room for its width; a wider row grows it
// first (by std::vector, so a failure goes to the new-handler or throws).
struct RowScratch {
  std::vector<double> rest;
  std::vector<std::uint32_t> restColumn;
  std::vector<double> restZx, restZy;
  // Makes room for rows of up to width pixels.
  void Reserve(std::int32_t width);
};

// Short lower-case name of path, for test and benchmark labels and for
// ORVID_ISA.
const char* RenderPathName(RenderPath path);

// The path whose RenderPathName is name, or nothing for no path's name.
std::optional<RenderPath> RenderPathNamed(std::string_view name);

// What a processor needs for path, as its makers name it ("AVX-512").
const char* RenderPathFeature(RenderPath path);

// True when this CPU (and its operating system) can run path.
bool RenderPathSupported(RenderPath path);

// The fastest path this CPU can run.
RenderPath BestRenderPath();

// Stores EscapeCount(cx[i], cy, th, n) into counts[i] for the whole row, by
// path, which must be supported, with scratch as the renderer's room. Answers
// the row's trail: callers rendering rows one after another hand it to the
// next row as job.previous.
RowTrail RenderRow(const RowJob& job, std::int32_t* counts, RenderPath path, RowScratch& scratch);

// As RenderRow, but stores the pixel byte colourOf[count] of each pixel
// into pixels[i] instead of its count; colourOf has an entry for every
// count from 0 to n + 1 (to 1 when n is below 1).
RowTrail RenderPixelRow(const RowJob& job, const std::uint8_t* colourOf, std::uint8_t* pixels, RenderPath path,
                        RowScratch& scratch);

// How a vector renderer watches its lanes for n tests (n at least 1).
struct LookPlan {
  // Steps between two looks at the lanes, one of kLookPeriods. From n
  // alone: the period from 4 to 6 that lets a pixel that never escapes end
  // closest to a look, which it reaches at the first multiple of the period
  // that is not below n; ties go to 5, then 4.
  int period = 5;
  // Looks between two positions kept for cycle detection, or 0 for none when
  // orbits are too short for it to pay; longer orbits get a longer span, so
  // that longer cycles are caught.
  int looksPerCheckpoint = 0;
  // Every pixel of the row first gets up to kQuickTests tests, a vector of
  // neighbours at a time with no lane bookkeeping; only the pixels that
  // have not escaped by then go to the lanes, where they go on from where
  // they are. Pays where many pixels escape early, costs a little where few
  // do. Only for n above kQuickTests.
  bool quick = false;
  // Groups of neighbours instead of lanes: the vector renderer then steps
  // four vectors of neighbouring pixels together until all of them have
  // escaped or made n steps, with no lane bookkeeping. Pays where
  // neighbours escape at about the same test and no cycle is looked for.
  bool groups = false;
};

inline constexpr int kLookPeriods[] = {4, 5, 6, 8, 12, 16, 24};

LookPlan LookPlanFor(std::int32_t n);

// What a vector renderer counted in a row: its pixels, the sum of their
// counts (n + 1 for a pixel that never escaped) and the pixels that never
// escaped.
struct RowTally {
  std::int64_t counts = 0;
  std::int32_t pixels = 0;
  std::int32_t stayed = 0;
  // Pixels that escaped within the quick tests, when the row had them.
  std::int32_t quick = 0;
  // Steps made per pixel of the row, summed, when groups of neighbours
  // rendered it.
  std::int64_t laneSteps = 0;
};

inline constexpr std::int32_t kQuickTests = 6;

// The look period, up to longest, that should render a row like the one
// tallied fastest: the period from n alone for rows of short orbits, longer
// periods for rows of longer ones, where fewer looks save more than the
// pixels lose waiting in their lanes for the look after their end.
int PeriodFor(const RowTally& tally, std::int32_t n, int longest);

// Whether the row after the one tallied should be rendered in groups of
// neighbours, judged by the steps its groups made when groups rendered it,
// else by the length of its escaping orbits.
bool GroupsPay(const RowTally& tally, std::int32_t n, bool groups);

// The longest period of each vector renderer: longer ones measure slower
// with AVX2.
inline constexpr int kLongestPeriodAvx2 = 8;
inline constexpr int kLongestPeriodAvx512 = 24;

// The vector renderers' output: counts, or pixel bytes when colourOf is set.
// With quick tests, the renderer keeps the real parts, columns and positions
// of the pixels left for the lanes in rest, restColumn, restZx and restZy,
// each with room for the row's width + kRestPadding entries.
struct RowOut {
  std::int32_t* counts = nullptr;
  const std::uint8_t* colourOf = nullptr;
  std::uint8_t* pixels = nullptr;
  double* rest = nullptr;
  std::uint32_t* restColumn = nullptr;
  double* restZx = nullptr;  // z after the quick tests
  double* restZy = nullptr;
};

inline constexpr std::int32_t kRestPadding = 16;

// The vector renderers, each built for its own instruction set; callers go
// through RenderRow, which hands them only rows of at least one pixel with n
// at least 1 and th not below 0 (or NaN), and a plan whose period is one of
// kLookPeriods up to their longest. They store the row into out and answer
// its tally.
RowTally RenderRowAvx2(const RowJob& job, const LookPlan& plan, const RowOut& out);
RowTally RenderRowAvx512(const RowJob& job, const LookPlan& plan, const RowOut& out);

}  // namespace fractal
