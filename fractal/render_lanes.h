// What the two vector renderers (render_avx2.cpp, render_avx512.cpp) share
// but for their instruction sets: the ways a row goes, told once here, the
// log of finished pixels, the writing of a vector's counts and the choice of
// the look period. Each renderer file has these procedures, each built on
// its own vectors:
//
//   - QuickTests: every pixel of the row gets up to kQuickTests tests,
//     kVectors vectors of neighbours at a time with no lane bookkeeping. It
//     stores the count or pixel byte of those that escape (and, in their
//     place, of the others too, which the lanes overwrite), adds them to the
//     sum of counts and to rowTally.quick, and leaves the others' real
//     parts, columns and positions in out.rest, out.restColumn, out.restZx
//     and out.restZy. Answers how many it left.
//   - RenderRowEvery<lookPeriod, quick>: the row with the lanes looked at
//     every lookPeriod steps. Every looksPerCheckpoint looks (0: never) each
//     lane keeps its position; a lane whose position at a later look equals
//     the kept one bit for bit runs in a cycle and can never escape: it ends
//     with count n + 1. With quick, QuickTests come first and the lanes take
//     only the pixels left, from out.rest, out.restColumn, out.restZx and
//     out.restZy.
//   - RenderRowGroups<groupVectors>: the row in groups of groupVectors
//     vectors of neighbours, each group stepped until all its lanes have
//     escaped or it has made n steps, looked at every kGroupLook steps; a
//     step past the n-th only finds counts above n, which end as n + 1. The
//     tally's laneSteps are the steps the groups made, per pixel of the row.
//     Where neighbours escape at about the same test, as on views of short
//     orbits, this wastes fewer steps than the lanes lose waiting for their
//     look and taking their refills.
//
// Everything here has internal linkage and is inlined into each renderer
// file, built there for that file's instruction set, so the linker cannot
// hand one file's copy to the other, nor to code that runs on any processor.
// Include it only from the renderer files.
#pragma once

#include <cstdint>

#include "fractal/render.h"

namespace fractal {
namespace {  // one copy for each renderer file: see above

// The log of finished pixels is written out once it holds more than
// kLogFlush tallies.
constexpr int kLogFlush = 512;

// Finished pixels wait here as tallies, counts capped, until Flush writes
// them: tally i holds its count at 2 i + countAt and its column at the other
// place. A look adds at most perLook tallies, storing whole vectors of lanes
// tallies each. The tallies are left uninitialised.
template <int perLook, int lanes, int countAt>
struct PixelLog {
  std::uint32_t tallies[2 * (kLogFlush + perLook + lanes)];
  int logged = 0;

  // Where the i-th tally of this look goes.
  std::uint32_t* At(int i) { return tallies + 2 * (logged + i); }

  // Writes the logged pixels out, as counts or as pixel bytes.
  __attribute__((always_inline)) void Flush(const RowOut& out) {
    std::uint8_t* const pixels = out.pixels;
    const std::uint8_t* const colourOf = out.colourOf;
    std::int32_t* const counts = out.counts;
    if (colourOf) {
#pragma GCC unroll 4
      for (int i = 0; i < logged; ++i) pixels[tallies[2 * i + 1 - countAt]] = colourOf[tallies[2 * i + countAt]];
    } else {
#pragma GCC unroll 4
      for (int i = 0; i < logged; ++i) {
        counts[tallies[2 * i + 1 - countAt]] = static_cast<std::int32_t>(tallies[2 * i + countAt]);
      }
    }
    logged = 0;
  }

  // Takes the added tallies of this look, and writes the log out once it
  // holds more than kLogFlush.
  __attribute__((always_inline)) void Take(int added, const RowOut& out) {
    logged += added;
    if (logged > kLogFlush) Flush(out);
  }
};

// What the lanes read of a row: the real parts of their points and, after
// quick tests, the columns and the positions of the pixels the tests left.
struct LaneInput {
  const double* columnX;
  const std::uint32_t* restColumn;
  const double* restZx;
  const double* restZy;
};

template <bool quick>
LaneInput LaneInputOf(const RowJob& job, const RowOut& out) {
  return {quick ? out.rest : job.cx, out.restColumn, out.restZx, out.restZy};
}

// Where the quick tests write: the counts or the pixel bytes of the row,
// and the real parts, columns and positions of the pixels they leave.
struct QuickOutput {
  const std::uint8_t* colourOf;
  std::uint8_t* pixels;
  std::int32_t* counts;
  double* restX;
  std::uint32_t* restColumn;
  double* restZx;
  double* restZy;
};

inline QuickOutput QuickOutputOf(const RowOut& out) {
  return {out.colourOf, out.pixels, out.counts, out.rest, out.restColumn, out.restZx, out.restZy};
}

// The looks at the lanes, for cycle detection: each lane keeps its position
// every looksPerCheckpoint looks. At a look every lane has made at least a
// look period of steps since it kept its position, so an equal position is
// a true cycle.
struct Checkpoints {
  int looksPerCheckpoint = 0;
  int looks = 0;
  // Counts a look; true when the lanes keep their positions at it.
  bool KeepAtThisLook() {
    if (++looks < looksPerCheckpoint) return false;
    looks = 0;
    return true;
  }
};

// Stores the counts of lanes lanes of neighbours, laneCount, from column from
// up to the row's end (width) into out, as counts or as pixel bytes.
template <int lanes>
__attribute__((always_inline)) inline void StoreLanes(const long long* laneCount, int from, int width,
                                                      const RowOut& out) {
  for (int lane = 0; lane < lanes && from + lane < width; ++lane) {
    if (out.colourOf) {
      out.pixels[from + lane] = out.colourOf[laneCount[lane]];
    } else {
      out.counts[from + lane] = static_cast<std::int32_t>(laneCount[lane]);
    }
  }
}

// Stores the pixel bytes of lanes counts, laneCount, at pixels in one write.
template <int lanes, typename Bytes>
__attribute__((always_inline)) inline void StorePixelBytes(const long long* laneCount, const std::uint8_t* colourOf,
                                                           std::uint8_t* pixels) {
  static_assert(sizeof(Bytes) == lanes);
  Bytes bytes = 0;
#pragma GCC unroll 8
  for (int lane = 0; lane < lanes; ++lane) bytes |= static_cast<Bytes>(colourOf[laneCount[lane]]) << 8 * lane;
  __builtin_memcpy(pixels, &bytes, sizeof bytes);
}

// Where each of vectors vectors' new pixels begin among those of this look:
// first[v] is the sum of the finished lanes of the vectors before v, and
// first[vectors] of them all.
template <int vectors, typename Mask>
__attribute__((always_inline)) inline void PlaceNewPixels(const Mask* finished, int* first) {
  first[0] = 0;
#pragma GCC unroll 8
  for (int v = 0; v < vectors; ++v) first[v + 1] = first[v] + __builtin_popcount(finished[v]);
}

// Renders with render, a generic lambda, called with the look period as a
// constant: render.template operator()<period>() for period one of
// kLookPeriods up to longest, 5 for any other.
template <int longest, typename Render>
__attribute__((always_inline)) inline RowTally ForLookPeriod(int period, const Render& render) {
  switch (period) {
    case 4: return render.template operator()<4>();
    case 6: return render.template operator()<6>();
    case 8: return render.template operator()<8>();
    default: break;
  }
  if constexpr (longest >= 24) {
    switch (period) {
      case 12: return render.template operator()<12>();
      case 16: return render.template operator()<16>();
      case 24: return render.template operator()<24>();
      default: break;
    }
  }
  return render.template operator()<5>();
}

// The row of job by plan: in groups by groups(), else in lanes by
// lanes.template operator()<period, quick>() for the plan's period (one of
// kLookPeriods up to longest) and quick tests. The tally's pixels are the
// row's.
template <int longest, typename Groups, typename Lanes>
__attribute__((always_inline)) inline RowTally RenderByPlan(const RowJob& job, const LookPlan& plan,
                                                            const Groups& groups, const Lanes& lanes) {
  RowTally tally = plan.groups ? groups() : ForLookPeriod<longest>(plan.period, [&]<int period>() {
    return plan.quick ? lanes.template operator()<period, true>() : lanes.template operator()<period, false>();
  });
  tally.pixels = job.width;
  return tally;
}

}  // namespace
}  // namespace fractal
