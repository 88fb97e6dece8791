// Vector renderer for CPUs with AVX2: four pixels of a row per vector,
// several independent vectors in flight to hide the latency of one step.
// Each lane keeps its own count, which stops at the lane's escaping test, so
// the lanes need to be looked at only every few steps; finished lanes hand
// their counts to a log and take the next pixels of the row through
// permutations looked up by the mask of finished lanes, with no branch per
// lane.
// Built with -mavx2 -mpopcnt and reached only through RenderRow after the
// CPU check, so it uses intrinsics and plain code only: no inline library
// code that the linker could share with the rest of the program.
#include <immintrin.h>

#include "fractal/render.h"

namespace fractal {
namespace {

constexpr int kLanes = 4;
constexpr int kVectors = 5;
constexpr int kMasks = 1 << kLanes;

// A lane's tally: its pixel's column in the upper 32 bits, its count in the
// lower 32. A step that does not escape adds 1 (subtracts the all-ones mask).
constexpr long long kColumn = 1LL << 32;
// Or-ed into the tally of a lane caught in a cycle: its count is then above
// any n and ends as n + 1.
constexpr long long kCycled = 1LL << 30;
// Tally of a lane with no pixel. Its point is NaN, which never escapes, and
// its count stays negative, so it never finishes.
constexpr long long kIdle = static_cast<long long>(0x80000000u);

// The log of finished pixels is written out once it holds more than
// kLogFlush tallies; one look adds at most kVectors * kLanes.
constexpr int kLogFlush = 512;
constexpr int kLogCapacity = kLogFlush + kVectors * kLanes + kLanes;

// Lane j's place among the set lanes of mask: how many set lanes precede it.
constexpr int RankOf(int mask, int lane) { return __builtin_popcount(mask & ((1 << lane) - 1)); }

// For each mask of finished lanes, 32-bit indices for _mm256_permutevar8x32:
// spread moves the first values of a vector to the set lanes in order,
// gather moves the values of the set lanes to the front in order.
struct Permutations {
  alignas(32) int spread[kMasks][2 * kLanes];
  alignas(32) int gather[kMasks][2 * kLanes];
  alignas(32) long long rankColumn[kMasks][kLanes];  // rank << 32 in the set lanes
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

// The row with the lanes looked at every lookPeriod steps. Every
// looksPerCheckpoint looks (0: never) each lane keeps its position; a lane
// whose position at a later look equals the kept one bit for bit runs in a
// cycle and can never escape: it ends with count n + 1.
template <int lookPeriod>
RowTally RenderRowEvery(const RowJob& job, int looksPerCheckpoint, const RowOut& out) {
  const int width = job.width;
  const int n = job.n;
  const double* const columnX = job.cx;
  std::int32_t* const counts = out.counts;
  const std::uint8_t* const colourOf = out.colourOf;
  std::uint8_t* const pixels = out.pixels;
  const bool detectCycles = looksPerCheckpoint > 0;
  const __m256d th = _mm256_set1_pd(job.th);
  const __m256d cy = _mm256_set1_pd(job.cy);
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d idlePoint = _mm256_set1_pd(__builtin_nan(""));
  const __m256i cycled = _mm256_set1_epi64x(kCycled);
  const __m256i idleTally = _mm256_set1_epi64x(kIdle);
  const __m256i laneNumber = _mm256_set_epi64x(3, 2, 1, 0);
  // Per 32-bit half: the largest count that has not finished, and the count
  // a finished lane reports at most; the column halves never reach these.
  const __m256i lastCount = _mm256_set1_epi64x((0x7FFFFFFFLL << 32) | static_cast<unsigned>(n));
  const __m256i capCount = _mm256_set1_epi64x((0x7FFFFFFFLL << 32) | static_cast<unsigned>(n + 1));

  __m256d x[kVectors], y[kVectors], cx[kVectors], sx[kVectors], sy[kVectors];
  __m256d active[kVectors];  // all ones in the lanes that have not escaped
  __m256i tally[kVectors];
  int next = 0;  // first column not yet in a lane
  int done = 0;  // columns whose count is known
  // Finished pixels wait here as tallies until written out: tally i is its
  // count at 2 i and its column at 2 i + 1.
  std::uint32_t log[2 * kLogCapacity];
  int logged = 0;
  RowTally rowTally;
  __m256i countSum = _mm256_setzero_si256();  // of the finished lanes' capped tallies
  auto flushLog = [&]() __attribute__((always_inline)) {
    if (colourOf) {
#pragma GCC unroll 4
      for (int i = 0; i < logged; ++i) pixels[log[2 * i + 1]] = colourOf[log[2 * i]];
    } else {
#pragma GCC unroll 4
      for (int i = 0; i < logged; ++i) counts[log[2 * i + 1]] = static_cast<std::int32_t>(log[2 * i]);
    }
    logged = 0;
  };

  // Lanes in fin (as bits and as a lane mask) of vector v take the pixels of
  // the row from column at on; those past the end of the row fall idle.
  auto refill = [&](int v, int fin, __m256d finLanes, int at) __attribute__((always_inline)) {
    const __m256i spread = LoadIndices(kPermutations.spread[fin]);
    const __m256i column = _mm256_set1_epi64x(static_cast<long long>(at) * kColumn + 1);
    __m256d fresh;
    __m256i newTally;
    if (at + kLanes <= width) {
      fresh = _mm256_loadu_pd(columnX + at);
      newTally = _mm256_add_epi64(
          column, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPermutations.rankColumn[fin])));
    } else {
      // The row ends within these lanes.
      const int left = width - at;
      const __m256i inRow = _mm256_cmpgt_epi64(_mm256_set1_epi64x(left), laneNumber);
      fresh = _mm256_blendv_pd(idlePoint, _mm256_maskload_pd(columnX + (left > 0 ? at : 0), inRow),
                               _mm256_castsi256_pd(inRow));
      const __m256i freshTally =
          _mm256_blendv_epi8(idleTally, _mm256_add_epi64(column, _mm256_slli_epi64(laneNumber, 32)), inRow);
      newTally = _mm256_castpd_si256(Permute(_mm256_castsi256_pd(freshTally), spread));
    }
    cx[v] = _mm256_blendv_pd(cx[v], Permute(fresh, spread), finLanes);
    tally[v] = _mm256_blendv_epi8(tally[v], newTally, _mm256_castpd_si256(finLanes));
    x[v] = _mm256_andnot_pd(finLanes, x[v]);
    y[v] = _mm256_andnot_pd(finLanes, y[v]);
    if (detectCycles) {
      sx[v] = _mm256_andnot_pd(finLanes, sx[v]);
      sy[v] = _mm256_andnot_pd(finLanes, sy[v]);
    }
    active[v] = _mm256_or_pd(active[v], finLanes);
  };

  const __m256d allLanes = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    x[v] = y[v] = cx[v] = sx[v] = sy[v] = _mm256_setzero_pd();
    active[v] = _mm256_setzero_pd();
    tally[v] = idleTally;
    refill(v, kMasks - 1, allLanes, next);
    next += kLanes;
  }

  int looks = 0;
  while (done < width) {
#pragma GCC unroll 8
    for (int s = 0; s < lookPeriod; ++s) {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        const __m256d xx = _mm256_mul_pd(x[v], x[v]);
        const __m256d yy = _mm256_mul_pd(y[v], y[v]);
        active[v] = _mm256_and_pd(active[v], _mm256_cmp_pd(_mm256_add_pd(xx, yy), th, _CMP_NGT_UQ));
        const __m256d newX = _mm256_add_pd(_mm256_sub_pd(xx, yy), cx[v]);
        y[v] = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(two, x[v]), y[v]), cy);
        x[v] = newX;
        tally[v] = _mm256_sub_epi64(tally[v], _mm256_castpd_si256(active[v]));
      }
    }
    if (detectCycles) {
      // Every lane has made at least lookPeriod steps since it kept its
      // position, so an equal position is a true cycle.
      const bool checkpoint = ++looks == looksPerCheckpoint;
      if (checkpoint) looks = 0;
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
    first[0] = 0;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) first[v + 1] = first[v] + __builtin_popcount(fin[v]);
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const __m256i capped = _mm256_min_epi32(tally[v], capCount);
      countSum = _mm256_add_epi64(countSum, _mm256_and_si256(capped, _mm256_castpd_si256(finLanes[v])));
      const __m256i packed = _mm256_castpd_si256(
          Permute(_mm256_castsi256_pd(capped), LoadIndices(kPermutations.gather[fin[v]])));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(log + 2 * (logged + first[v])), packed);
      refill(v, fin[v], finLanes[v], next + first[v]);
    }
    logged += first[kVectors];
    done += first[kVectors];
    next += first[kVectors];
    if (logged > kLogFlush) flushLog();
  }
  flushLog();
  // The counts sit in the lower halves of the tallies, the columns in the
  // upper ones; their sum stays below 2^32.
  alignas(32) long long sums[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums), countSum);
  for (const long long sum : sums) rowTally.counts += static_cast<std::uint32_t>(sum);
  rowTally.pixels = width;
  return rowTally;
}

}  // namespace

RowTally RenderRowAvx2(const RowJob& job, const LookPlan& plan, const RowOut& out) {
  switch (plan.period) {
    case 4: return RenderRowEvery<4>(job, plan.looksPerCheckpoint, out);
    case 6: return RenderRowEvery<6>(job, plan.looksPerCheckpoint, out);
    case 8: return RenderRowEvery<8>(job, plan.looksPerCheckpoint, out);
    default: return RenderRowEvery<5>(job, plan.looksPerCheckpoint, out);
  }
}

}  // namespace fractal
