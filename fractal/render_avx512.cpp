// Vector renderer for CPUs with AVX-512F: eight pixels of a row per vector,
// several independent vectors in flight to hide the latency of one step.
// Built with -mavx512f and reached only through renderRow after the CPU
// check, so it uses intrinsics and plain code only: no inline library code
// that the linker could share with the rest of the program.
#include <immintrin.h>

#include "fractal/render.h"

namespace fractal {
namespace {

constexpr int kLanes = 8;
constexpr int kVectors = 4;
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

}  // namespace

void renderRowAvx512(const RowJob& job, std::int32_t* counts) {
  const int width = job.width;
  const int n = job.n;
  if (width <= 0) return;
  if (n < 1) {
    for (int i = 0; i < width; ++i) counts[i] = 1;
    return;
  }
  const __m512d th = _mm512_set1_pd(job.th);
  const __m512d cy = _mm512_set1_pd(job.cy);
  const __m512d two = _mm512_set1_pd(2.0);
  const __m512d zero = _mm512_setzero_pd();
  const __m512d idle = _mm512_set1_pd(__builtin_nan(""));

  __m512d x[kVectors], y[kVectors], cx[kVectors], sx[kVectors], sy[kVectors];
  __mmask8 live[kVectors];
  LaneBook book[kVectors];
  int next = 0;
  long long step = 0;

  // Lanes in fin of vector v take the next pixels of the row at z = 0; when
  // the row runs out, the rest fall idle.
  auto refill = [&](int v, unsigned fin) __attribute__((always_inline)) {
    unsigned take = fin;
    const unsigned remaining = static_cast<unsigned>(width - next);
    if (static_cast<unsigned>(__builtin_popcount(fin)) > remaining) {
      take = 0;
      unsigned rest = fin;
      for (unsigned i = 0; i < remaining; ++i) {
        take |= rest & (0u - rest);
        rest &= rest - 1;
      }
    }
    const __mmask8 takeMask = static_cast<__mmask8>(take);
    cx[v] = _mm512_mask_expandloadu_pd(cx[v], takeMask, job.cx + next);
    x[v] = _mm512_mask_mov_pd(x[v], takeMask, zero);
    y[v] = _mm512_mask_mov_pd(y[v], takeMask, zero);
    sx[v] = _mm512_mask_mov_pd(sx[v], takeMask, zero);
    sy[v] = _mm512_mask_mov_pd(sy[v], takeMask, zero);
    for (unsigned bits = take; bits != 0; bits &= bits - 1) {
      const int lane = __builtin_ctz(bits);
      book[v].pixel[lane] = next++;
      book[v].start[lane] = step;
    }
    const __mmask8 drop = static_cast<__mmask8>(fin & ~take);
    if (drop != 0) {
      cx[v] = _mm512_mask_mov_pd(cx[v], drop, idle);
      x[v] = _mm512_mask_mov_pd(x[v], drop, idle);
      y[v] = _mm512_mask_mov_pd(y[v], drop, idle);
      live[v] = static_cast<__mmask8>(live[v] & ~drop);
    }
  };

#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    x[v] = y[v] = cx[v] = idle;
    sx[v] = sy[v] = zero;
    live[v] = 0xFF;
    refill(v, 0xFF);
  }
  long long deadline = n;  // smallest start + n of the live lanes

  for (;;) {
    __mmask8 escaped[kVectors];
    __mmask8 cycled[kVectors];
    unsigned finished = 0;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const __m512d xx = _mm512_mul_pd(x[v], x[v]);
      const __m512d yy = _mm512_mul_pd(y[v], y[v]);
      const __mmask8 goOn = _mm512_cmp_pd_mask(_mm512_add_pd(xx, yy), th, _CMP_NGT_UQ);
      const __m512d newX = _mm512_add_pd(_mm512_sub_pd(xx, yy), cx[v]);
      const __m512d newY = _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(two, x[v]), y[v]), cy);
      const __mmask8 same = _mm512_mask_cmpeq_epi64_mask(
          _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(newX), _mm512_castpd_si512(sx[v])),
          _mm512_castpd_si512(newY), _mm512_castpd_si512(sy[v]));
      x[v] = newX;
      y[v] = newY;
      escaped[v] = static_cast<__mmask8>(~goOn & live[v]);
      cycled[v] = static_cast<__mmask8>(goOn & same & live[v]);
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
