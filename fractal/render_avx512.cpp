// Vector renderer for CPUs with AVX-512F: eight pixels of a row per vector,
// several independent vectors in flight to hide the latency of one step.
// Each lane keeps its own count, which stops at the lane's escaping test, so
// the lanes need to be looked at only every few steps; then finished lanes
// hand their counts to a log and take the next pixels of the row with mask
// operations, with no branch per lane. Rows of short orbits, where
// neighbours escape together, go in groups of forty-eight neighbours
// instead, stepped together until all have escaped.
// Built with -mavx512f -mpopcnt and reached only through RenderRow after the
// CPU check, so it uses intrinsics and plain code only: no inline library
// code that the linker could share with the rest of the program.
#include <immintrin.h>

// GCC 12 takes the deliberately undefined start values inside some
// AVX-512 intrinsics for uninitialised variables.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "fractal/render.h"
#include "fractal/render_lanes.h"
#include "fractal/step_avx512.h"

namespace fractal {
namespace {

constexpr int kLanes = 8;
// Vectors of lanes, and of the quick tests. Lanes that look for no cycle
// keep no positions and have registers for more: measured on the deep
// zoom, seven vectors take 0.85 of the time of four, six 0.87, five 0.92
// and eight 0.88; on the other views all come within the noise.
constexpr int kVectors = 4;
constexpr int kVectorsNoCycles = 7;
// Vectors of a group of neighbours, and the steps between two looks at a
// group: measured on the full set at n = 50, six and seven vectors beat
// four (by 6 %), five and eight; looks every two steps beat three and four.
constexpr int kGroupVectors = 6;
constexpr int kGroupLook = 2;

// A lane's tally: its count in the upper 32 bits, its pixel's column in the
// lower 32. A step that does not escape adds kOneTest.
constexpr long long kOneTest = 1LL << 32;
// Or-ed into the tally of a lane caught in a cycle: its count is then above
// any n and ends as n + 1.
constexpr long long kCycled = 1LL << 61;
// Tally of a lane with no pixel. Its point is NaN, which never escapes, and
// its tally stays negative, so it never finishes.
constexpr long long kIdle = -(1LL << 62);

// The log of finished pixels: a tally's count in its upper half.
template <int vectors>
using Log = PixelLog<vectors * kLanes, kLanes, 1>;

// The sum of the eight lanes of v.
inline long long SumOfLanes(__m512i v) {
  alignas(64) long long lanes[kLanes];
  _mm512_store_si512(lanes, v);
  long long sum = 0;
  for (const long long lane : lanes) sum += lane;
  return sum;
}

// The lanes of a vector whose pixels lie in the row, left pixels of it
// being left from the vector's first one.
inline __mmask8 LanesInRow(int left) {
  return static_cast<__mmask8>(left >= kLanes ? 0xFF : (1u << (left > 0 ? left : 0)) - 1);
}

// Vectors v of a run of neighbours from column at: lane j of vector v takes
// column at + 8 v + j, or none past the end of the row (not in lanes, point
// 0, not on); every lane starts at z = 0 with count 1.
template <int vectors>
__attribute__((always_inline)) inline void StartNeighbours(const double* columnX, int width, int at, __m512d* c,
                                                           __m512d* x, __m512d* y, __m512i* count, __mmask8* lanes,
                                                           __mmask8* on) {
#pragma GCC unroll 8
  for (int v = 0; v < vectors; ++v) {
    lanes[v] = LanesInRow(width - at - v * kLanes);
    c[v] = _mm512_maskz_loadu_pd(lanes[v], columnX + at + v * kLanes);
    x[v] = y[v] = _mm512_setzero_pd();
    count[v] = _mm512_set1_epi64(1);
    on[v] = lanes[v];
  }
}

// Pixel bytes of counts below kColoursInRegisters come from the colour table
// held in vectors: four permutes and three blends a vector of eight pixels
// in place of eight loads from the table and their shifts.
constexpr int kColoursInRegisters = 64;
constexpr int kColourParts = kColoursInRegisters / kLanes;

// The colour table of counts 0 to kColoursInRegisters - 1, eight 64-bit
// entries a vector.
struct ColourVectors {
  __m512i part[kColourParts];
};

// The table of colourOf's entries 0 to lastCount (below
// kColoursInRegisters); the entries after them are 0.
inline ColourVectors ColourVectorsOf(const std::uint8_t* colourOf, int lastCount) {
  alignas(64) long long table[kColoursInRegisters] = {};
  for (int count = 0; count <= lastCount; ++count) table[count] = colourOf[count];
  ColourVectors colours;
  for (int p = 0; p < kColourParts; ++p) colours.part[p] = _mm512_load_si512(table + p * kLanes);
  return colours;
}

// The pixel bytes of the counts of count, each below kColoursInRegisters, in
// the lanes' low bytes.
__attribute__((always_inline)) inline __m512i ColoursOf(const ColourVectors& colours, __m512i count) {
  static_assert(kColourParts == 8);
  const __m512i from0 = _mm512_permutex2var_epi64(colours.part[0], count, colours.part[1]);
  const __m512i from16 = _mm512_permutex2var_epi64(colours.part[2], count, colours.part[3]);
  const __m512i from32 = _mm512_permutex2var_epi64(colours.part[4], count, colours.part[5]);
  const __m512i from48 = _mm512_permutex2var_epi64(colours.part[6], count, colours.part[7]);
  const __mmask8 bit16 = _mm512_test_epi64_mask(count, _mm512_set1_epi64(16));
  const __mmask8 bit32 = _mm512_test_epi64_mask(count, _mm512_set1_epi64(32));
  return _mm512_mask_mov_epi64(_mm512_mask_mov_epi64(from0, bit16, from16), bit32,
                               _mm512_mask_mov_epi64(from32, bit16, from48));
}

// The quick tests of every pixel of the row (render_lanes.h); their counts
// are added to the upper halves of countSum.
int QuickTests(const RowJob& job, const RowOut& out, __m512d th, __m512d cy, __m512i& countSum, RowTally& rowTally) {
  const int width = job.width;
  const double* const columnX = job.cx;
  const auto [colourOf, pixels, counts, restX, restColumn, restZx, restZy] = QuickOutputOf(out);
  __m512i sum = _mm512_setzero_si512();
  int quickPixels = 0;
  const __m512d two = _mm512_set1_pd(2.0);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i laneNumber = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  // Pixel byte of each count the quick tests can give, 1 to kQuickTests + 1.
  __m512i colourTable = _mm512_setzero_si512();
  if (colourOf) {
    alignas(64) long long table[kLanes] = {};
    for (int count = 1; count <= kQuickTests + 1; ++count) table[count] = colourOf[count];
    colourTable = _mm512_load_si512(table);
  }
  static_assert(kQuickTests + 1 < kLanes);
  int rest = 0;
  for (int at = 0; at < width; at += kVectors * kLanes) {
    __m512d c[kVectors], x[kVectors], y[kVectors];
    __m512i count[kVectors];
    __mmask8 lanes[kVectors], on[kVectors];
    StartNeighbours<kVectors>(columnX, width, at, c, x, y, count, lanes, on);
#pragma GCC unroll 8
    for (int s = 0; s < kQuickTests; ++s) {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) StepAvx512(x[v], y[v], on[v], count[v], c[v], cy, th, two, one);
      unsigned left = 0;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) left |= on[v];
      if (left == 0) break;
    }
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const int from = at + v * kLanes;
      const __mmask8 escaped = static_cast<__mmask8>(lanes[v] & ~on[v]);
      quickPixels += __builtin_popcount(escaped);
      sum = _mm512_mask_add_epi64(sum, escaped, sum, _mm512_slli_epi64(count[v], 32));
      if (lanes[v] == 0xFF) {
        if (colourOf) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + from),
                           _mm512_cvtepi64_epi8(_mm512_permutexvar_epi64(count[v], colourTable)));
        } else {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + from), _mm512_cvtepi64_epi32(count[v]));
        }
      } else if (lanes[v] != 0) {
        alignas(64) long long laneCount[kLanes];
        _mm512_store_si512(laneCount, count[v]);
        StoreLanes<kLanes>(laneCount, from, width, out);
      }
      _mm512_storeu_pd(restX + rest, _mm512_maskz_compress_pd(on[v], c[v]));
      _mm512_storeu_pd(restZx + rest, _mm512_maskz_compress_pd(on[v], x[v]));
      _mm512_storeu_pd(restZy + rest, _mm512_maskz_compress_pd(on[v], y[v]));
      const __m512i column = _mm512_maskz_compress_epi64(on[v], _mm512_add_epi64(laneNumber, _mm512_set1_epi64(from)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(restColumn + rest), _mm512_cvtepi64_epi32(column));
      rest += __builtin_popcount(on[v]);
    }
  }
  rowTally.quick += quickPixels;
  countSum = _mm512_add_epi64(countSum, sum);
  return rest;
}

// The row in vectors vectors of eight lanes, looked at every lookPeriod
// steps (render_lanes.h).
template <int lookPeriod, bool quick, int vectors>
RowTally RenderRowEvery(const RowJob& job, int looksPerCheckpoint, const RowOut& out) {
  const int width = job.width;
  const int n = job.n;
  // Plain locals, which the refills' lambda can take.
  const LaneInput input = LaneInputOf<quick>(job, out);
  const double* const columnX = input.columnX;
  const std::uint32_t* const restColumn = input.restColumn;
  const double* const restZx = input.restZx;
  const double* const restZy = input.restZy;
  const __m512d th = _mm512_set1_pd(job.th);
  const __m512d cy = _mm512_set1_pd(job.cy);
  const __m512d two = _mm512_set1_pd(2.0);
  const __m512d zero = _mm512_setzero_pd();
  const __m512d idlePoint = _mm512_set1_pd(__builtin_nan(""));
  const __m512i laneNumber = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i oneTest = _mm512_set1_epi64(kOneTest);
  // Tally of a pixel that passed the quick tests, but for its column.
  const __m512i survivorTally = _mm512_set1_epi64(kOneTest * (kQuickTests + 1));
  const __m512i cycled = _mm512_set1_epi64(kCycled);
  const __m512i idleTally = _mm512_set1_epi64(kIdle);
  // A tally above lastTally has a count above n; capCount, in the upper
  // halves, is the count such a lane reports.
  const __m512i lastTally = _mm512_set1_epi64((static_cast<long long>(n) << 32) | 0xFFFFFFFFLL);
  const __m512i capCount = _mm512_set1_epi64(static_cast<long long>(n + 1) << 32);
  constexpr __mmask16 kUpperHalves = 0xAAAA;
  const bool detectCycles = looksPerCheckpoint > 0;

  __m512d x[vectors], y[vectors], cx[vectors], sx[vectors], sy[vectors];
  __m512i tally[vectors];
  __mmask8 active[vectors];  // lanes that have not escaped
  int lanePixels = width;     // pixels the lanes render
  int next = 0;               // first column not yet in a lane
  int done = 0;               // columns whose count is known
  Log<vectors> log;
  RowTally rowTally;
  __m512i countSum = _mm512_setzero_si512();  // of the finished lanes' capped tallies

  // Lanes in fin of vector v take the pixels of the row from column at on;
  // those past the end of the row fall idle.
  auto refill = [&](int v, __mmask8 fin, int at, bool inRow) __attribute__((always_inline)) {
    __m512d fresh, freshX = zero, freshY = zero;
    __m512i freshTally;
    if (inRow) {
      fresh = _mm512_loadu_pd(columnX + at);
      if constexpr (quick) {
        freshX = _mm512_loadu_pd(restZx + at);
        freshY = _mm512_loadu_pd(restZy + at);
        freshTally = _mm512_add_epi64(
            _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(restColumn + at))),
            survivorTally);
      } else {
        freshTally = _mm512_add_epi64(laneNumber, _mm512_set1_epi64(kOneTest + at));
      }
    } else {
      const int left = lanePixels - at;
      const __mmask8 lanes = LanesInRow(left);
      const int from = left > 0 ? at : 0;
      fresh = _mm512_mask_loadu_pd(idlePoint, lanes, columnX + from);
      if constexpr (quick) {
        freshX = _mm512_maskz_loadu_pd(lanes, restZx + from);
        freshY = _mm512_maskz_loadu_pd(lanes, restZy + from);
        const __m512i column =
            _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(restColumn + from)));
        freshTally = _mm512_mask_add_epi64(idleTally, lanes, column, survivorTally);
      } else {
        freshTally = _mm512_mask_add_epi64(idleTally, lanes, laneNumber, _mm512_set1_epi64(kOneTest + from));
      }
    }
    cx[v] = _mm512_mask_expand_pd(cx[v], fin, fresh);
    tally[v] = _mm512_mask_expand_epi64(tally[v], fin, freshTally);
    if constexpr (quick) {
      x[v] = _mm512_mask_expand_pd(x[v], fin, freshX);
      y[v] = _mm512_mask_expand_pd(y[v], fin, freshY);
    } else {
      x[v] = _mm512_mask_mov_pd(x[v], fin, zero);
      y[v] = _mm512_mask_mov_pd(y[v], fin, zero);
    }
    if (detectCycles) {
      sx[v] = _mm512_mask_mov_pd(sx[v], fin, zero);
      sy[v] = _mm512_mask_mov_pd(sy[v], fin, zero);
    }
    active[v] = static_cast<__mmask8>(active[v] | fin);
  };

  if constexpr (quick) lanePixels = QuickTests(job, out, th, cy, countSum, rowTally);

#pragma GCC unroll 8
  for (int v = 0; v < vectors; ++v) {
    x[v] = y[v] = cx[v] = sx[v] = sy[v] = zero;
    tally[v] = idleTally;
    active[v] = 0;
    refill(v, 0xFF, next, false);
    next += kLanes;
  }

  Checkpoints checkpoints{looksPerCheckpoint};
  while (done < lanePixels) {
#pragma GCC unroll 8
    for (int s = 0; s < lookPeriod; ++s) {
#pragma GCC unroll 8
      for (int v = 0; v < vectors; ++v) StepAvx512(x[v], y[v], active[v], tally[v], cx[v], cy, th, two, oneTest);
    }
    if (detectCycles) {
      const bool checkpoint = checkpoints.KeepAtThisLook();
#pragma GCC unroll 8
      for (int v = 0; v < vectors; ++v) {
        const __mmask8 same = _mm512_mask_cmpeq_epi64_mask(
            _mm512_mask_cmpeq_epi64_mask(active[v], _mm512_castpd_si512(x[v]), _mm512_castpd_si512(sx[v])),
            _mm512_castpd_si512(y[v]), _mm512_castpd_si512(sy[v]));
        tally[v] = _mm512_mask_or_epi64(tally[v], same, tally[v], cycled);
        if (checkpoint) {
          sx[v] = x[v];
          sy[v] = y[v];
        }
      }
    }
    __mmask8 finished[vectors], over[vectors];  // over: count above n
    unsigned any = 0;
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) {
      over[v] = _mm512_cmpgt_epi64_mask(tally[v], lastTally);
      finished[v] = static_cast<__mmask8>(~active[v] | over[v]);
      any |= finished[v];
    }
    if (any == 0) continue;
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) rowTally.stayed += __builtin_popcount(over[v]);
    int first[vectors + 1];  // where each vector's new pixels begin
    PlaceNewPixels<vectors>(finished, first);
    const bool inRow = next + vectors * kLanes <= lanePixels;
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) {
      const __m512i capped = _mm512_mask_min_epi32(tally[v], kUpperHalves, tally[v], capCount);
      countSum = _mm512_mask_add_epi64(countSum, finished[v], countSum, capped);
      _mm512_storeu_si512(log.At(first[v]), _mm512_maskz_compress_epi64(finished[v], capped));
      refill(v, finished[v], next + first[v], inRow);
    }
    done += first[vectors];
    next += first[vectors];
    log.Take(first[vectors], out);
  }
  log.Flush(out);
  // The counts sit in the upper halves of the tallies, the columns in the
  // lower ones, whose sum stays below 2^32.
  rowTally.counts += SumOfLanes(_mm512_maskz_srli_epi64(0xFF, countSum, 32));
  return rowTally;
}

// The row in groups of groupVectors vectors of eight neighbours
// (render_lanes.h); with coloursInRegisters, which needs out.colourOf and
// n + 1 below kColoursInRegisters, the pixel bytes come from ColoursOf.
template <int groupVectors, bool coloursInRegisters>
RowTally RenderRowGroups(const RowJob& job, const RowOut& out) {
  const __m512d th = _mm512_set1_pd(job.th);
  const __m512d cy = _mm512_set1_pd(job.cy);
  const __m512d two = _mm512_set1_pd(2.0);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i lastCount = _mm512_set1_epi64(job.n + 1);
  const int width = job.width;
  const int n = job.n;
  std::int32_t* const counts = out.counts;
  const std::uint8_t* const colourOf = out.colourOf;
  std::uint8_t* const pixels = out.pixels;
  RowTally rowTally;
  __m512i countSum = _mm512_setzero_si512();
  ColourVectors colours;
  if constexpr (coloursInRegisters) colours = ColourVectorsOf(colourOf, n + 1);
  for (int at = 0; at < width; at += groupVectors * kLanes) {
    __m512d c[groupVectors], x[groupVectors], y[groupVectors];
    __m512i count[groupVectors];
    __mmask8 lanes[groupVectors], on[groupVectors];
    StartNeighbours<groupVectors>(job.cx, width, at, c, x, y, count, lanes, on);
    int steps = 0;
    unsigned left = 0;
    do {
#pragma GCC unroll 8
      for (int s = 0; s < kGroupLook; ++s) {
#pragma GCC unroll 8
        for (int v = 0; v < groupVectors; ++v) StepAvx512(x[v], y[v], on[v], count[v], c[v], cy, th, two, one);
      }
      steps += kGroupLook;
      left = 0;
#pragma GCC unroll 8
      for (int v = 0; v < groupVectors; ++v) left |= on[v];
    } while (left != 0 && steps < n);
    const int inRow = width - at < groupVectors * kLanes ? width - at : groupVectors * kLanes;
    rowTally.laneSteps += static_cast<std::int64_t>(steps) * inRow;
#pragma GCC unroll 8
    for (int v = 0; v < groupVectors; ++v) {
      const int from = at + v * kLanes;
      const __m512i capped = _mm512_maskz_min_epi64(lanes[v], count[v], lastCount);
      countSum = _mm512_add_epi64(countSum, capped);
      rowTally.stayed += __builtin_popcount(_mm512_cmpeq_epi64_mask(capped, lastCount));
      if constexpr (coloursInRegisters) {
        if (lanes[v] == 0xFF) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + from),
                           _mm512_cvtepi64_epi8(ColoursOf(colours, capped)));
          continue;
        }
      }
      if (lanes[v] == 0xFF && !colourOf) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + from), _mm512_cvtepi64_epi32(capped));
      } else if (lanes[v] != 0) {
        alignas(64) long long laneCount[kLanes];
        _mm512_store_si512(laneCount, capped);
        if (lanes[v] == 0xFF) {
          StorePixelBytes<kLanes, std::uint64_t>(laneCount, colourOf, pixels + from);
        } else {
          StoreLanes<kLanes>(laneCount, from, width, out);
        }
      }
    }
  }
  rowTally.counts += SumOfLanes(countSum);
  return rowTally;
}

}  // namespace

RowTally RenderRowAvx512(const RowJob& job, const LookPlan& plan, const RowOut& out) {
  return RenderByPlan<kLongestPeriodAvx512>(
      job, plan,
      [&] {
        return out.colourOf && job.n + 1 < kColoursInRegisters ? RenderRowGroups<kGroupVectors, true>(job, out)
                                                                : RenderRowGroups<kGroupVectors, false>(job, out);
      },
      [&]<int period, bool quick>() {
        return plan.looksPerCheckpoint == 0 ? RenderRowEvery<period, quick, kVectorsNoCycles>(job, 0, out)
                                            : RenderRowEvery<period, quick, kVectors>(job, plan.looksPerCheckpoint, out);
      });
}

}  // namespace fractal
