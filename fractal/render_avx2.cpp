// Vector renderer for CPUs with AVX2: four pixels of a row per vector,
// several independent vectors in flight to hide the latency of one step.
// Each lane keeps its own count, which stops at the lane's escaping test, so
// the lanes need to be looked at only every few steps; finished lanes hand
// their counts to a log and take the next pixels of the row through
// permutations looked up by the mask of finished lanes, with no branch per
// lane. Rows of short orbits, where neighbours escape together, go in groups
// of sixteen neighbours instead, stepped together until all have escaped.
// Built with -mavx2 -mpopcnt and reached only through RenderRow after the
// CPU check, so it uses intrinsics and plain code only: no inline library
// code that the linker could share with the rest of the program.
#include <immintrin.h>

#include "fractal/render.h"
#include "fractal/render_lanes.h"
#include "fractal/step_avx2.h"

namespace fractal {
namespace {

constexpr int kLanes = 4;
constexpr int kVectors = 5;
constexpr int kMasks = 1 << kLanes;
// Vectors in flight in the quick tests: measured, three beat two, four and
// five, whose state no longer fits the sixteen registers.
constexpr int kQuickVectors = 3;
// Vectors of a group of neighbours, and the steps between two looks at a
// group: measured on the full set at n = 50, four vectors beat three and
// two, and looks every one to four steps come within the noise.
constexpr int kGroupVectors = 4;
constexpr int kGroupLook = 2;

// A lane's tally: its pixel's column in the upper 32 bits, its count in the
// lower 32. A step that does not escape adds 1 (subtracts the all-ones mask).
constexpr long long kColumn = 1LL << 32;
// Or-ed into the tally of a lane caught in a cycle: its count is then above
// any n and ends as n + 1.
constexpr long long kCycled = 1LL << 30;
// Tally of a lane with no pixel. Its point is NaN, which never escapes, and
// its count stays negative, so it never finishes.
constexpr long long kIdle = static_cast<long long>(0x80000000u);

// The log of finished pixels: a tally's count in its lower half.
using Log = PixelLog<kVectors * kLanes, kLanes, 0>;

// Lane j's place among the set lanes of mask: how many set lanes precede it.
constexpr int RankOf(int mask, int lane) { return __builtin_popcount(mask & ((1 << lane) - 1)); }

// For each mask of finished lanes, 32-bit indices for _mm256_permutevar8x32:
// spread moves the first values of a vector to the set lanes in order,
// gather moves the values of the set lanes to the front in order.
struct Permutations {
  alignas(32) int spread[kMasks][2 * kLanes];
  alignas(32) int gather[kMasks][2 * kLanes];
  alignas(32) long long rankColumn[kMasks][kLanes];  // rank << 32 in the set lanes
  alignas(16) int setLanes[kMasks][kLanes];            // the set lanes in order
};

constexpr Permutations MakePermutations() {
  Permutations p{};
  for (int mask = 0; mask < kMasks; ++mask) {
    int out = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
      const bool set = (mask >> lane) & 1;
      const int from = set ? RankOf(mask, lane) : lane;
      p.spread[mask][2 * lane] = 2 * from;
      p.spread[mask][2 * lane + 1] = 2 * from + 1;
      p.rankColumn[mask][lane] = set ? RankOf(mask, lane) * kColumn : 0;
      p.gather[mask][2 * lane] = 2 * lane;
      p.gather[mask][2 * lane + 1] = 2 * lane + 1;
    }
    for (int lane = 0; lane < kLanes; ++lane) {
      if ((mask >> lane) & 1) {
        p.gather[mask][2 * out] = 2 * lane;
        p.gather[mask][2 * out + 1] = 2 * lane + 1;
        p.setLanes[mask][out] = lane;
        ++out;
      }
    }
  }
  return p;
}

constexpr Permutations kPermutations = MakePermutations();

inline __m256i LoadIndices(const int* indices) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(indices));
}

inline __m256d Permute(__m256d v, __m256i indices) {
  return _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(v), indices));
}

// The sum of the four lanes of v.
inline long long SumOfLanes(__m256i v) {
  alignas(32) long long lanes[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// Vectors v of a run of neighbours from column at: lane j of vector v takes
// column at + 4 v + j, or none past the end of the row (inRow clear, point
// 0, not on); every lane starts at z = 0 with count 1.
template <int vectors>
__attribute__((always_inline)) inline void StartNeighbours(const double* columnX, int width, int at, __m256d* c,
                                                           __m256d* x, __m256d* y, __m256d* on, __m256i* count,
                                                           __m256i* inRow) {
  const __m256i laneNumber = _mm256_set_epi64x(3, 2, 1, 0);
#pragma GCC unroll 8
  for (int v = 0; v < vectors; ++v) {
    const int left = width - at - v * kLanes;
    inRow[v] = _mm256_cmpgt_epi64(_mm256_set1_epi64x(left), laneNumber);
    c[v] = _mm256_maskload_pd(columnX + (left > 0 ? at + v * kLanes : 0), inRow[v]);
    x[v] = y[v] = _mm256_setzero_pd();
    count[v] = _mm256_set1_epi64x(1);
    on[v] = _mm256_castsi256_pd(inRow[v]);
  }
}

// True when no lane of the vectors is still on.
template <int vectors>
__attribute__((always_inline)) inline bool AllEscaped(const __m256d* on) {
  __m256d left = on[0];
#pragma GCC unroll 8
  for (int v = 1; v < vectors; ++v) left = _mm256_or_pd(left, on[v]);
  return _mm256_testz_pd(left, left);
}

// The quick tests of every pixel of the row (render_lanes.h), kQuickVectors
// vectors at a time; their counts are added to countSum.
int QuickTests(const RowJob& job, const RowOut& out, __m256d th, __m256d cy, __m256i& countSum, RowTally& rowTally) {
  const int width = job.width;
  const double* const columnX = job.cx;
  const auto [colourOf, pixels, counts, restX, restColumn, restZx, restZy] = QuickOutputOf(out);
  __m256i sum = _mm256_setzero_si256();
  int quickPixels = 0;
  const __m256d two = _mm256_set1_pd(2.0);
  // The lower halves of the four lanes, to the lower 128 bits.
  const __m256i lowerHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
  // Bytes 0, 4, 8 and 12 to the front.
  const __m128i firstBytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  // Pixel byte of each count the quick tests can give, 1 to kQuickTests + 1.
  __m128i colourTable = _mm_setzero_si128();
  if (colourOf) {
    alignas(16) std::uint8_t table[16] = {};
    for (int count = 1; count <= kQuickTests + 1; ++count) table[count] = colourOf[count];
    colourTable = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
  }
  static_assert(kQuickTests + 1 < 16);
  int rest = 0;
  for (int at = 0; at < width; at += kQuickVectors * kLanes) {
    __m256d c[kQuickVectors], x[kQuickVectors], y[kQuickVectors], on[kQuickVectors];
    __m256i count[kQuickVectors];
    __m256i inRow[kQuickVectors];
    int lanes[kQuickVectors];
    StartNeighbours<kQuickVectors>(columnX, width, at, c, x, y, on, count, inRow);
#pragma GCC unroll 8
    for (int v = 0; v < kQuickVectors; ++v) lanes[v] = _mm256_movemask_pd(on[v]);
#pragma GCC unroll 8
    for (int s = 0; s < kQuickTests; ++s) {
#pragma GCC unroll 8
      for (int v = 0; v < kQuickVectors; ++v) StepAvx2(x[v], y[v], on[v], count[v], c[v], cy, th, two);
      if (AllEscaped<kQuickVectors>(on)) break;
    }
#pragma GCC unroll 8
    for (int v = 0; v < kQuickVectors; ++v) {
      const int from = at + v * kLanes;
      const int stillOn = _mm256_movemask_pd(on[v]);
      const __m256i escaped = _mm256_andnot_si256(_mm256_castpd_si256(on[v]), inRow[v]);
      quickPixels += __builtin_popcount(lanes[v] & ~stillOn);
      if (lanes[v] == kMasks - 1) {
        const __m128i lower = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(count[v], lowerHalves));
        if (colourOf) {
          const int bytes = _mm_cvtsi128_si32(_mm_shuffle_epi8(colourTable, _mm_shuffle_epi8(lower, firstBytes)));
          __builtin_memcpy(pixels + from, &bytes, sizeof bytes);
        } else {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + from), lower);
        }
      } else if (lanes[v] != 0) {
        alignas(32) long long laneCount[kLanes];
        _mm256_store_si256(reinterpret_cast<__m256i*>(laneCount), count[v]);
        StoreLanes<kLanes>(laneCount, from, width, out);
      }
      sum = _mm256_add_epi64(sum, _mm256_and_si256(count[v], escaped));
      const __m256i gather = LoadIndices(kPermutations.gather[stillOn]);
      _mm256_storeu_pd(restX + rest, Permute(c[v], gather));
      _mm256_storeu_pd(restZx + rest, Permute(x[v], gather));
      _mm256_storeu_pd(restZy + rest, Permute(y[v], gather));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(restColumn + rest),
                       _mm_add_epi32(_mm_set1_epi32(from),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(kPermutations.setLanes[stillOn]))));
      rest += __builtin_popcount(stillOn);
    }
  }
  countSum = _mm256_add_epi64(countSum, sum);
  rowTally.quick += quickPixels;
  return rest;
}

// The row in lanes of four looked at every lookPeriod steps
// (render_lanes.h).
template <int lookPeriod, bool quick>
RowTally RenderRowEvery(const RowJob& job, int looksPerCheckpoint, const RowOut& out) {
  const int width = job.width;
  const int n = job.n;
  // Plain locals, which the refills' lambda can take.
  const LaneInput input = LaneInputOf<quick>(job, out);
  const double* const columnX = input.columnX;
  const std::uint32_t* const restColumn = input.restColumn;
  const double* const restZx = input.restZx;
  const double* const restZy = input.restZy;
  const bool detectCycles = looksPerCheckpoint > 0;
  const __m256d th = _mm256_set1_pd(job.th);
  const __m256d cy = _mm256_set1_pd(job.cy);
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d idlePoint = _mm256_set1_pd(__builtin_nan(""));
  const __m256i cycled = _mm256_set1_epi64x(kCycled);
  const __m256i idleTally = _mm256_set1_epi64x(kIdle);
  const __m256i laneNumber = _mm256_set_epi64x(3, 2, 1, 0);
  // Tally of a pixel that passed the quick tests, but for its column.
  const __m256i survivorCount = _mm256_set1_epi64x(kQuickTests + 1);
  // Per 32-bit half: the largest count that has not finished, and the count
  // a finished lane reports at most; the column halves never reach these.
  const __m256i lastCount = _mm256_set1_epi64x((0x7FFFFFFFLL << 32) | static_cast<unsigned>(n));
  const __m256i capCount = _mm256_set1_epi64x((0x7FFFFFFFLL << 32) | static_cast<unsigned>(n + 1));

  __m256d x[kVectors], y[kVectors], cx[kVectors], sx[kVectors], sy[kVectors];
  __m256d active[kVectors];  // all ones in the lanes that have not escaped
  __m256i tally[kVectors];
  int lanePixels = width;  // pixels the lanes render
  int next = 0;  // first column not yet in a lane
  int done = 0;  // columns whose count is known
  Log log;
  RowTally rowTally;
  __m256i countSum = _mm256_setzero_si256();  // of the finished lanes' capped tallies

  // Lanes in fin (as bits and as a lane mask) of vector v take the pixels of
  // the row from column at on; those past the end of the row fall idle.
  auto refill = [&](int v, int fin, __m256d finLanes, int at) __attribute__((always_inline)) {
    const __m256i spread = LoadIndices(kPermutations.spread[fin]);
    __m256d fresh, freshX, freshY;
    __m256i newTally;
    if (at + kLanes <= lanePixels) {
      fresh = _mm256_loadu_pd(columnX + at);
      if constexpr (quick) {
        freshX = _mm256_loadu_pd(restZx + at);
        freshY = _mm256_loadu_pd(restZy + at);
        const __m256i column = _mm256_slli_epi64(
            _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(restColumn + at))), 32);
        newTally = _mm256_castpd_si256(Permute(_mm256_castsi256_pd(_mm256_add_epi64(column, survivorCount)), spread));
      } else {
        const __m256i column = _mm256_set1_epi64x(static_cast<long long>(at) * kColumn + 1);
        newTally = _mm256_add_epi64(
            column, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPermutations.rankColumn[fin])));
      }
    } else {
      // The row ends within these lanes.
      const int left = lanePixels - at;
      const int from = left > 0 ? at : 0;
      const __m256i inRow = _mm256_cmpgt_epi64(_mm256_set1_epi64x(left), laneNumber);
      fresh = _mm256_blendv_pd(idlePoint, _mm256_maskload_pd(columnX + from, inRow), _mm256_castsi256_pd(inRow));
      __m256i freshTally;
      if constexpr (quick) {
        // Idle lanes start at 0, where their first test cannot escape.
        freshX = _mm256_maskload_pd(restZx + from, inRow);
        freshY = _mm256_maskload_pd(restZy + from, inRow);
        const __m256i column = _mm256_slli_epi64(
            _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(restColumn + from))), 32);
        freshTally = _mm256_blendv_epi8(idleTally, _mm256_add_epi64(column, survivorCount), inRow);
      } else {
        const __m256i column = _mm256_set1_epi64x(static_cast<long long>(at) * kColumn + 1);
        freshTally =
            _mm256_blendv_epi8(idleTally, _mm256_add_epi64(column, _mm256_slli_epi64(laneNumber, 32)), inRow);
      }
      newTally = _mm256_castpd_si256(Permute(_mm256_castsi256_pd(freshTally), spread));
    }
    cx[v] = _mm256_blendv_pd(cx[v], Permute(fresh, spread), finLanes);
    tally[v] = _mm256_blendv_epi8(tally[v], newTally, _mm256_castpd_si256(finLanes));
    if constexpr (quick) {
      x[v] = _mm256_blendv_pd(x[v], Permute(freshX, spread), finLanes);
      y[v] = _mm256_blendv_pd(y[v], Permute(freshY, spread), finLanes);
    } else {
      x[v] = _mm256_andnot_pd(finLanes, x[v]);
      y[v] = _mm256_andnot_pd(finLanes, y[v]);
    }
    if (detectCycles) {
      sx[v] = _mm256_andnot_pd(finLanes, sx[v]);
      sy[v] = _mm256_andnot_pd(finLanes, sy[v]);
    }
    active[v] = _mm256_or_pd(active[v], finLanes);
  };

  if constexpr (quick) lanePixels = QuickTests(job, out, th, cy, countSum, rowTally);

  const __m256d allLanes = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    x[v] = y[v] = cx[v] = sx[v] = sy[v] = _mm256_setzero_pd();
    active[v] = _mm256_setzero_pd();
    tally[v] = idleTally;
    refill(v, kMasks - 1, allLanes, next);
    next += kLanes;
  }

  Checkpoints checkpoints{looksPerCheckpoint};
  while (done < lanePixels) {
#pragma GCC unroll 8
    for (int s = 0; s < lookPeriod; ++s) {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) StepAvx2(x[v], y[v], active[v], tally[v], cx[v], cy, th, two);
    }
    if (detectCycles) {
      const bool checkpoint = checkpoints.KeepAtThisLook();
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        const __m256i same = _mm256_and_si256(
            _mm256_and_si256(_mm256_castpd_si256(active[v]),
                             _mm256_cmpeq_epi64(_mm256_castpd_si256(x[v]), _mm256_castpd_si256(sx[v]))),
            _mm256_cmpeq_epi64(_mm256_castpd_si256(y[v]), _mm256_castpd_si256(sy[v])));
        tally[v] = _mm256_or_si256(tally[v], _mm256_and_si256(same, cycled));
        if (checkpoint) {
          sx[v] = x[v];
          sy[v] = y[v];
        }
      }
    }
    __m256d finLanes[kVectors];
    int fin[kVectors];
    int stayed[kVectors];  // lanes whose count is above n
    int any = 0;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      // Count halves above n, copied to the whole lane.
      const __m256i over = _mm256_shuffle_epi32(_mm256_cmpgt_epi32(tally[v], lastCount), 0xA0);
      finLanes[v] = _mm256_or_pd(_mm256_andnot_pd(active[v], allLanes), _mm256_castsi256_pd(over));
      stayed[v] = _mm256_movemask_pd(_mm256_castsi256_pd(over));
      fin[v] = _mm256_movemask_pd(finLanes[v]);
      any |= fin[v];
    }
    if (any == 0) continue;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) rowTally.stayed += __builtin_popcount(stayed[v]);
    int first[kVectors + 1];  // where each vector's new pixels begin
    PlaceNewPixels<kVectors>(fin, first);
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const __m256i capped = _mm256_min_epi32(tally[v], capCount);
      countSum = _mm256_add_epi64(countSum, _mm256_and_si256(capped, _mm256_castpd_si256(finLanes[v])));
      const __m256i packed = _mm256_castpd_si256(
          Permute(_mm256_castsi256_pd(capped), LoadIndices(kPermutations.gather[fin[v]])));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(log.At(first[v])), packed);
      refill(v, fin[v], finLanes[v], next + first[v]);
    }
    done += first[kVectors];
    next += first[kVectors];
    log.Take(first[kVectors], out);
  }
  log.Flush(out);
  // The counts sit in the lower halves of the tallies, the columns in the
  // upper ones; their sum stays below 2^32.
  rowTally.counts += SumOfLanes(_mm256_and_si256(countSum, _mm256_set1_epi64x(0xFFFFFFFFLL)));
  return rowTally;
}

// The row in groups of groupVectors vectors of four neighbours
// (render_lanes.h).
template <int groupVectors>
RowTally RenderRowGroups(const RowJob& job, const RowOut& out) {
  const int width = job.width;
  const int n = job.n;
  const double* const columnX = job.cx;
  std::int32_t* const counts = out.counts;
  const std::uint8_t* const colourOf = out.colourOf;
  std::uint8_t* const pixels = out.pixels;
  const __m256d th = _mm256_set1_pd(job.th);
  const __m256d cy = _mm256_set1_pd(job.cy);
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256i lastCount = _mm256_set1_epi64x(n + 1);
  RowTally rowTally;
  __m256i countSum = _mm256_setzero_si256();
  for (int at = 0; at < width; at += groupVectors * kLanes) {
    __m256d c[groupVectors], x[groupVectors], y[groupVectors], on[groupVectors];
    __m256i count[groupVectors], inRow[groupVectors];
    StartNeighbours<groupVectors>(columnX, width, at, c, x, y, on, count, inRow);
    int steps = 0;
    do {
#pragma GCC unroll 8
      for (int s = 0; s < kGroupLook; ++s) {
#pragma GCC unroll 8
        for (int v = 0; v < groupVectors; ++v) StepAvx2(x[v], y[v], on[v], count[v], c[v], cy, th, two);
      }
      steps += kGroupLook;
    } while (!AllEscaped<groupVectors>(on) && steps < n);
    const int lanes = width - at < groupVectors * kLanes ? width - at : groupVectors * kLanes;
    rowTally.laneSteps += static_cast<std::int64_t>(steps) * lanes;
#pragma GCC unroll 8
    for (int v = 0; v < groupVectors; ++v) {
      const int from = at + v * kLanes;
      const __m256i capped = _mm256_and_si256(_mm256_min_epi32(count[v], lastCount), inRow[v]);
      countSum = _mm256_add_epi64(countSum, capped);
      const __m256i stayed = _mm256_cmpeq_epi64(capped, lastCount);
      rowTally.stayed += __builtin_popcount(_mm256_movemask_pd(_mm256_castsi256_pd(stayed)));
      alignas(32) long long laneCount[kLanes];
      _mm256_store_si256(reinterpret_cast<__m256i*>(laneCount), capped);
      if (from + kLanes <= width) {
        if (colourOf) {
          StorePixelBytes<kLanes, std::uint32_t>(laneCount, colourOf, pixels + from);
        } else {
          const __m256i lowerHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + from),
                           _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(capped, lowerHalves)));
        }
      } else {
        StoreLanes<kLanes>(laneCount, from, width, out);
      }
    }
  }
  rowTally.counts += SumOfLanes(countSum);
  return rowTally;
}

}  // namespace

RowTally RenderRowAvx2(const RowJob& job, const LookPlan& plan, const RowOut& out) {
  return RenderByPlan<kLongestPeriodAvx2>(
      job, plan, [&] { return RenderRowGroups<kGroupVectors>(job, out); },
      [&]<int period, bool quick>() { return RenderRowEvery<period, quick>(job, plan.looksPerCheckpoint, out); });
}

}  // namespace fractal
