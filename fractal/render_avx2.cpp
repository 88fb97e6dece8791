// Vector renderer for CPUs with AVX2: four pixels of a row per vector,
// several independent vectors in flight to hide the latency of one step.
// Built with -mavx2 and reached only through renderRow after the CPU check,
// so it uses intrinsics and plain code only: no inline library code that
// the linker could share with the rest of the program.
#include <immintrin.h>

#include "fractal/render.h"

namespace fractal {
namespace {

constexpr int kLanes = 4;
constexpr int kVectors = 2;
constexpr unsigned kAllLanes = (1u << kLanes) - 1;
// Every kCheckpointPeriod steps each lane keeps its position. A lane whose
// position later equals the kept one bit for bit runs in a cycle and can
// never escape: it ends at once with count n + 1.
constexpr long long kCheckpointPeriod = 32;
constexpr long long kNoDeadline = 0x7FFFFFFFFFFFFFFFLL;

// Bookkeeping of the lanes of one vector, read only when lanes finish.
struct LaneBook {
  long long start[kLanes];  // step at which the lane's pixel began at z = 0
  int pixel[kLanes];        // column of the lane's pixel
};

// All-ones in the lanes whose bit is set in bits.
inline __m256d laneMask(unsigned bits) {
  const __m256i lane = _mm256_set_epi64x(8, 4, 2, 1);
  const __m256i set = _mm256_and_si256(_mm256_set1_epi64x(bits), lane);
  return _mm256_castsi256_pd(_mm256_cmpeq_epi64(set, lane));
}

}  // namespace

void renderRowAvx2(const RowJob& job, std::int32_t* counts) {
  const int width = job.width;
  const int n = job.n;
  if (width <= 0) return;
  if (n < 1) {
    for (int i = 0; i < width; ++i) counts[i] = 1;
    return;
  }
  const __m256d th = _mm256_set1_pd(job.th);
  const __m256d cy = _mm256_set1_pd(job.cy);
  const __m256d two = _mm256_set1_pd(2.0);
  const double nan = __builtin_nan("");

  __m256d x[kVectors], y[kVectors], cx[kVectors], sx[kVectors], sy[kVectors];
  unsigned live[kVectors];
  LaneBook book[kVectors];
  int next = 0;
  long long step = 0;

  // Lanes in fin of vector v take the next pixels of the row at z = 0; when
  // the row runs out, the rest fall idle.
  auto refill = [&](int v, unsigned fin) __attribute__((always_inline)) {
    alignas(32) double c[kLanes];
    alignas(32) double px[kLanes];
    alignas(32) double py[kLanes];
    _mm256_store_pd(c, cx[v]);
    _mm256_store_pd(px, x[v]);
    _mm256_store_pd(py, y[v]);
    for (unsigned bits = fin; bits != 0; bits &= bits - 1) {
      const int lane = __builtin_ctz(bits);
      if (next < width) {
        c[lane] = job.cx[next];
        px[lane] = py[lane] = 0;
        book[v].pixel[lane] = next++;
        book[v].start[lane] = step;
      } else {
        c[lane] = px[lane] = py[lane] = nan;
        live[v] &= ~(1u << lane);
      }
    }
    cx[v] = _mm256_load_pd(c);
    x[v] = _mm256_load_pd(px);
    y[v] = _mm256_load_pd(py);
    const __m256d keep = laneMask(kAllLanes & ~fin);
    sx[v] = _mm256_and_pd(sx[v], keep);
    sy[v] = _mm256_and_pd(sy[v], keep);
  };

#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    x[v] = y[v] = cx[v] = _mm256_set1_pd(nan);
    sx[v] = sy[v] = _mm256_setzero_pd();
    live[v] = kAllLanes;
    refill(v, kAllLanes);
  }
  long long deadline = n;  // smallest start + n of the live lanes

  for (;;) {
    unsigned escaped[kVectors];
    unsigned cycled[kVectors];
    unsigned finished = 0;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const __m256d xx = _mm256_mul_pd(x[v], x[v]);
      const __m256d yy = _mm256_mul_pd(y[v], y[v]);
      const __m256d goOn = _mm256_cmp_pd(_mm256_add_pd(xx, yy), th, _CMP_NGT_UQ);
      const __m256d newX = _mm256_add_pd(_mm256_sub_pd(xx, yy), cx[v]);
      const __m256d newY = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(two, x[v]), y[v]), cy);
      const __m256i same = _mm256_and_si256(
          _mm256_cmpeq_epi64(_mm256_castpd_si256(newX), _mm256_castpd_si256(sx[v])),
          _mm256_cmpeq_epi64(_mm256_castpd_si256(newY), _mm256_castpd_si256(sy[v])));
      x[v] = newX;
      y[v] = newY;
      const unsigned goBits = static_cast<unsigned>(_mm256_movemask_pd(goOn));
      const unsigned sameBits = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same)));
      escaped[v] = ~goBits & live[v];
      cycled[v] = goBits & sameBits & live[v];
      finished |= escaped[v] | cycled[v];
    }
    ++step;
    if (__builtin_expect(finished != 0 || step == deadline, 0)) {
      bool oldestGone = false;
      bool anyLive = false;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        unsigned fin = escaped[v] | cycled[v];
        if (step == deadline) {
          for (unsigned bits = live[v] & ~fin; bits != 0; bits &= bits - 1) {
            const int lane = __builtin_ctz(bits);
            if (book[v].start[lane] + n == step) fin |= 1u << lane;
          }
        }
        if (fin != 0) {
          for (unsigned bits = fin; bits != 0; bits &= bits - 1) {
            const int lane = __builtin_ctz(bits);
            const long long start = book[v].start[lane];
            counts[book[v].pixel[lane]] =
                (escaped[v] >> lane) & 1u ? static_cast<int>(step - start) : n + 1;
            if (start + n == deadline) oldestGone = true;
          }
          refill(v, fin);
        }
        if (live[v] != 0) anyLive = true;
      }
      if (!anyLive) break;
      if (oldestGone) {
        deadline = kNoDeadline;
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
          for (unsigned bits = live[v]; bits != 0; bits &= bits - 1) {
            const long long end = book[v].start[__builtin_ctz(bits)] + n;
            if (end < deadline) deadline = end;
          }
        }
      }
    }
    if ((step & (kCheckpointPeriod - 1)) == 0) {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        sx[v] = x[v];
        sy[v] = y[v];
      }
    }
  }
}

}  // namespace fractal
