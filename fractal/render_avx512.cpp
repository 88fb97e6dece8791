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
#include "fractal/step_avx512.h"

namespace fractal {
namespace {

constexpr int kLanes = 8;
constexpr int kVectors = 4;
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

// The log of finished pixels is written out once it holds more than
// kLogFlush tallies; one look adds at most kVectors * kLanes.
constexpr int kLogFlush = 512;
constexpr int kLogCapacity = kLogFlush + kVectors * kLanes + kLanes;

// The quick tests of every pixel of the row: stores the count or pixel byte
// of those that escape within kQuickTests tests (and, in their place, of
// the others too, which the lanes overwrite), adds them to countSum (counts
// in the upper halves) and rowTally.quick, and leaves the others' real
// parts, columns and positions in out.rest, out.restColumn, out.restZx and
// out.restZy. Answers how many it left.
int QuickTests(const RowJob& job, const RowOut& out, __m512d th, __m512d cy, __m512i& countSum, RowTally& rowTally) {
  const int width = job.width;
  const double* const columnX = job.cx;
  const std::uint8_t* const colourOf = out.colourOf;
  std::uint8_t* const pixels = out.pixels;
  std::int32_t* const counts = out.counts;
  double* const restX = out.rest;
  std::uint32_t* const restColumn = out.restColumn;
  double* const restZx = out.restZx;
  double* const restZy = out.restZy;
  __m512i sum = _mm512_setzero_si512();
  int quickPixels = 0;
  const __m512d two = _mm512_set1_pd(2.0);
  const __m512d zero = _mm512_setzero_pd();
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
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const int left = width - at - v * kLanes;
      lanes[v] = static_cast<__mmask8>(left >= kLanes ? 0xFF : (1u << (left > 0 ? left : 0)) - 1);
      c[v] = _mm512_maskz_loadu_pd(lanes[v], columnX + at + v * kLanes);
      x[v] = y[v] = zero;
      count[v] = one;
      on[v] = lanes[v];
    }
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
        for (int lane = 0; from + lane < width; ++lane) {
          if (colourOf) {
            pixels[from + lane] = colourOf[laneCount[lane]];
          } else {
            counts[from + lane] = static_cast<std::int32_t>(laneCount[lane]);
          }
        }
      }
      _mm512_storeu_pd(restX + rest, _mm512_maskz_compress_pd(on[v], c[v]));
      _mm512_storeu_pd(restZx + rest, _mm512_maskz_compress_pd(on[v], x[v]));
      _mm512_storeu_pd(restZy + rest, _mm512_maskz_compress_pd(on[v], y[v]));
      const __m512i column = _mm512_maskz_compress_epi64(on[v], _mm512_add_epi64(laneNumber, _mm512_set1_epi64(from)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(restColumn + rest), _mm512_cvtepi64_epi32(column));
      rest += __builtin_popcount(on[v]);
    }
  }
  countSum = _mm512_add_epi64(countSum, sum);
  rowTally.quick += quickPixels;
  return rest;
}

// The row with the lanes looked at every lookPeriod steps. Every
// looksPerCheckpoint looks (0: never) each lane keeps its position; a lane
// whose position at a later look equals the kept one bit for bit runs in a
// cycle and can never escape: it ends with count n + 1.
//
// With quick, every pixel first gets kQuickTests tests, kVectors vectors of
// neighbours at a time; the lanes then take only the pixels left, from
// out.rest, out.restColumn, out.restZx and out.restZy.
template <int lookPeriod, bool quick>
RowTally RenderRowEvery(const RowJob& job, int looksPerCheckpoint, const RowOut& out) {
  const int width = job.width;
  const int n = job.n;
  const double* const columnX = quick ? out.rest : job.cx;  // the lanes' points
  const std::uint32_t* const restColumn = out.restColumn;
  const double* const restZx = out.restZx;
  const double* const restZy = out.restZy;
  std::int32_t* const counts = out.counts;
  const std::uint8_t* const colourOf = out.colourOf;
  std::uint8_t* const pixels = out.pixels;
  const bool detectCycles = looksPerCheckpoint > 0;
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

  __m512d x[kVectors], y[kVectors], cx[kVectors], sx[kVectors], sy[kVectors];
  __m512i tally[kVectors];
  __mmask8 active[kVectors];  // lanes that have not escaped
  int lanePixels = width;     // pixels the lanes render
  int next = 0;               // first column not yet in a lane
  int done = 0;               // columns whose count is known
  // Finished pixels wait here as tallies, counts capped, until written out:
  // tally i is its column at 2 i and its count at 2 i + 1.
  std::uint32_t log[2 * kLogCapacity];
  int logged = 0;
  RowTally rowTally;
  __m512i countSum = _mm512_setzero_si512();  // of the finished lanes' capped tallies
  auto flushLog = [&]() __attribute__((always_inline)) {
    if (colourOf) {
#pragma GCC unroll 4
      for (int i = 0; i < logged; ++i) pixels[log[2 * i]] = colourOf[log[2 * i + 1]];
    } else {
#pragma GCC unroll 4
      for (int i = 0; i < logged; ++i) counts[log[2 * i]] = static_cast<std::int32_t>(log[2 * i + 1]);
    }
    logged = 0;
  };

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
      const __mmask8 lanes = static_cast<__mmask8>(left >= kLanes ? 0xFF : (1u << (left > 0 ? left : 0)) - 1);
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
  for (int v = 0; v < kVectors; ++v) {
    x[v] = y[v] = cx[v] = sx[v] = sy[v] = zero;
    tally[v] = idleTally;
    active[v] = 0;
    refill(v, 0xFF, next, false);
    next += kLanes;
  }

  int looks = 0;
  while (done < lanePixels) {
#pragma GCC unroll 8
    for (int s = 0; s < lookPeriod; ++s) {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) StepAvx512(x[v], y[v], active[v], tally[v], cx[v], cy, th, two, oneTest);
    }
    if (detectCycles) {
      // Every lane has made at least lookPeriod steps since it kept its
      // position, so an equal position is a true cycle.
      const bool checkpoint = ++looks == looksPerCheckpoint;
      if (checkpoint) looks = 0;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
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
    __mmask8 finished[kVectors], over[kVectors];  // over: count above n
    unsigned any = 0;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      over[v] = _mm512_cmpgt_epi64_mask(tally[v], lastTally);
      finished[v] = static_cast<__mmask8>(~active[v] | over[v]);
      any |= finished[v];
    }
    if (any == 0) continue;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) rowTally.stayed += __builtin_popcount(over[v]);
    int first[kVectors + 1];  // where each vector's new pixels begin
    first[0] = 0;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) first[v + 1] = first[v] + __builtin_popcount(finished[v]);
    const bool inRow = next + kVectors * kLanes <= lanePixels;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const __m512i capped = _mm512_mask_min_epi32(tally[v], kUpperHalves, tally[v], capCount);
      countSum = _mm512_mask_add_epi64(countSum, finished[v], countSum, capped);
      _mm512_storeu_si512(log + 2 * (logged + first[v]), _mm512_maskz_compress_epi64(finished[v], capped));
      refill(v, finished[v], next + first[v], inRow);
    }
    logged += first[kVectors];
    done += first[kVectors];
    next += first[kVectors];
    if (logged > kLogFlush) flushLog();
  }
  flushLog();
  // The counts sit in the upper halves of the tallies, the columns in the
  // lower ones, whose sum stays below 2^32.
  alignas(64) long long sums[kLanes];
  _mm512_store_si512(sums, countSum);
  for (const long long sum : sums) rowTally.counts += sum >> 32;
  rowTally.pixels = width;
  return rowTally;
}

// The row in groups of groupVectors vectors of eight neighbours, each group
// stepped until all its lanes have escaped or it has made n steps, looked at
// every kGroupLook steps; a step past the n-th only finds counts above n,
// which end as n + 1. The tally's laneSteps are the steps the groups made,
// per pixel of the row. Where neighbours escape at about the same test, as
// on views of short orbits, this wastes fewer steps than the lanes lose
// waiting for their look and taking their refills.
template <int groupVectors>
RowTally RenderRowGroups(const RowJob& job, const RowOut& out) {
  const int width = job.width;
  const int n = job.n;
  const double* const columnX = job.cx;
  std::int32_t* const counts = out.counts;
  const std::uint8_t* const colourOf = out.colourOf;
  std::uint8_t* const pixels = out.pixels;
  const __m512d th = _mm512_set1_pd(job.th);
  const __m512d cy = _mm512_set1_pd(job.cy);
  const __m512d two = _mm512_set1_pd(2.0);
  const __m512d zero = _mm512_setzero_pd();
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i lastCount = _mm512_set1_epi64(n + 1);
  RowTally rowTally;
  __m512i countSum = _mm512_setzero_si512();
  std::int64_t laneSteps = 0;
  for (int at = 0; at < width; at += groupVectors * kLanes) {
    __m512d c[groupVectors], x[groupVectors], y[groupVectors];
    __m512i count[groupVectors];
    __mmask8 lanes[groupVectors], on[groupVectors];
#pragma GCC unroll 8
    for (int v = 0; v < groupVectors; ++v) {
      const int left = width - at - v * kLanes;
      lanes[v] = static_cast<__mmask8>(left >= kLanes ? 0xFF : (1u << (left > 0 ? left : 0)) - 1);
      c[v] = _mm512_maskz_loadu_pd(lanes[v], columnX + at + v * kLanes);
      x[v] = y[v] = zero;
      count[v] = one;
      on[v] = lanes[v];
    }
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
    laneSteps += static_cast<std::int64_t>(steps) * inRow;
#pragma GCC unroll 8
    for (int v = 0; v < groupVectors; ++v) {
      const int from = at + v * kLanes;
      const __m512i capped = _mm512_maskz_min_epi64(lanes[v], count[v], lastCount);
      countSum = _mm512_add_epi64(countSum, capped);
      rowTally.stayed += __builtin_popcount(_mm512_cmpeq_epi64_mask(capped, lastCount));
      if (lanes[v] == 0xFF && !colourOf) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + from), _mm512_cvtepi64_epi32(capped));
      } else if (lanes[v] != 0) {
        alignas(64) long long laneCount[kLanes];
        _mm512_store_si512(laneCount, capped);
        if (lanes[v] == 0xFF) {
          std::uint64_t bytes = 0;
#pragma GCC unroll 8
          for (int lane = 0; lane < kLanes; ++lane) bytes |= std::uint64_t{colourOf[laneCount[lane]]} << 8 * lane;
          __builtin_memcpy(pixels + from, &bytes, sizeof bytes);
        } else {
          for (int lane = 0; from + lane < width; ++lane) {
            if (colourOf) {
              pixels[from + lane] = colourOf[laneCount[lane]];
            } else {
              counts[from + lane] = static_cast<std::int32_t>(laneCount[lane]);
            }
          }
        }
      }
    }
  }
  alignas(64) long long sums[kLanes];
  _mm512_store_si512(sums, countSum);
  for (const long long sum : sums) rowTally.counts += sum;
  rowTally.pixels = width;
  rowTally.laneSteps = laneSteps;
  return rowTally;
}

template <bool quick>
RowTally RenderRowQuick(const RowJob& job, const LookPlan& plan, const RowOut& out) {
  switch (plan.period) {
    case 4: return RenderRowEvery<4, quick>(job, plan.looksPerCheckpoint, out);
    case 6: return RenderRowEvery<6, quick>(job, plan.looksPerCheckpoint, out);
    case 8: return RenderRowEvery<8, quick>(job, plan.looksPerCheckpoint, out);
    case 12: return RenderRowEvery<12, quick>(job, plan.looksPerCheckpoint, out);
    case 16: return RenderRowEvery<16, quick>(job, plan.looksPerCheckpoint, out);
    case 24: return RenderRowEvery<24, quick>(job, plan.looksPerCheckpoint, out);
    default: return RenderRowEvery<5, quick>(job, plan.looksPerCheckpoint, out);
  }
}

}  // namespace

RowTally RenderRowAvx512(const RowJob& job, const LookPlan& plan, const RowOut& out) {
  if (plan.groups) return RenderRowGroups<kGroupVectors>(job, out);
  return plan.quick ? RenderRowQuick<true>(job, plan, out) : RenderRowQuick<false>(job, plan, out);
}

}  // namespace fractal
