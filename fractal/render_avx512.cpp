// Vector renderer for CPUs with AVX-512F: eight pixels of a row per vector,
// several independent vectors in flight to hide the latency of one step.
// A lane that finishes hands its count to the row and takes the next pixel
// at once, all with mask operations, so short orbits cost little.
// Built with -mavx512f and reached only through renderRow after the CPU
// check, so it uses intrinsics and plain code only: no inline library code
// that the linker could share with the rest of the program.
#include <immintrin.h>

// GCC 12 takes the deliberately undefined start values inside some
// AVX-512 intrinsics for uninitialised variables.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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
// The log of finished pixels is written out once it holds more than
// kLogFlush entries; one round of refills adds at most kVectors * kLanes.
constexpr int kLogFlush = 512;
constexpr int kLogCapacity = kLogFlush + kVectors * kLanes + kLanes;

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
  // Lanes past the end of the row hold NaN, which never escapes.
  const __m512d idle = _mm512_set1_pd(__builtin_nan(""));
  const __m512i laneNumber = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i widthV = _mm512_set1_epi64(width);
  const __m512i notEscaped = _mm512_set1_epi64(n + 1);

  __m512d x[kVectors], y[kVectors], cx[kVectors], sx[kVectors], sy[kVectors];
  __mmask8 live[kVectors];  // lanes that hold a pixel of the row
  // Column of each lane's pixel and the step at which it began at z = 0;
  // read only when lanes finish.
  __m512i pixel[kVectors], start[kVectors];
  int next = 0;
  long long step = 0;
  // Finished pixels wait here, (count << 32) | column, until written out.
  long long log[kLogCapacity];
  int logged = 0;
  auto flushLog = [&]() __attribute__((always_inline)) {
    for (int i = 0; i < logged; ++i) counts[log[i] & 0xFFFFFFFF] = static_cast<std::int32_t>(log[i] >> 32);
    logged = 0;
  };

  // Lanes in fin of vector v take the next pixels of the row at z = 0; those
  // past the end of the row fall idle.
  auto refill = [&](int v, __mmask8 fin) __attribute__((always_inline)) {
    const int left = width - next;
    const __mmask8 inRow = static_cast<__mmask8>(left >= kLanes ? 0xFF : (1u << (left > 0 ? left : 0)) - 1);
    const __m512d fresh = _mm512_mask_loadu_pd(idle, inRow, job.cx + (left > 0 ? next : 0));
    cx[v] = _mm512_mask_expand_pd(cx[v], fin, fresh);
    x[v] = _mm512_mask_mov_pd(x[v], fin, zero);
    y[v] = _mm512_mask_mov_pd(y[v], fin, zero);
    sx[v] = _mm512_mask_mov_pd(sx[v], fin, zero);
    sy[v] = _mm512_mask_mov_pd(sy[v], fin, zero);
    pixel[v] = _mm512_mask_expand_epi64(pixel[v], fin, _mm512_add_epi64(_mm512_set1_epi64(next), laneNumber));
    start[v] = _mm512_mask_mov_epi64(start[v], fin, _mm512_set1_epi64(step));
    live[v] = _mm512_cmplt_epi64_mask(pixel[v], widthV);
    next += __builtin_popcount(fin);
  };

#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    x[v] = y[v] = cx[v] = idle;
    sx[v] = sy[v] = zero;
    pixel[v] = start[v] = _mm512_setzero_si512();
    refill(v, 0xFF);
  }
  long long deadline = n;  // smallest start + n of the live lanes, or later

  for (;;) {
    __mmask8 escaped[kVectors];
    __mmask8 finished[kVectors];
    unsigned any = 0;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const __m512d xx = _mm512_mul_pd(x[v], x[v]);
      const __m512d yy = _mm512_mul_pd(y[v], y[v]);
      const __mmask8 goOn = _mm512_cmp_pd_mask(_mm512_add_pd(xx, yy), th, _CMP_NGT_UQ);
      const __m512d newX = _mm512_add_pd(_mm512_sub_pd(xx, yy), cx[v]);
      const __m512d newY = _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(two, x[v]), y[v]), cy);
      const __mmask8 same = _mm512_mask_cmpeq_epi64_mask(
          _mm512_mask_cmpeq_epi64_mask(goOn, _mm512_castpd_si512(newX), _mm512_castpd_si512(sx[v])),
          _mm512_castpd_si512(newY), _mm512_castpd_si512(sy[v]));
      x[v] = newX;
      y[v] = newY;
      escaped[v] = static_cast<__mmask8>(~goOn & live[v]);
      finished[v] = static_cast<__mmask8>((escaped[v] | same) & live[v]);
      any |= finished[v];
    }
    ++step;
    if (__builtin_expect(step == deadline, 0)) {
      // Lanes whose n tests are all done end with n + 1. The deadline may
      // be stale (its lanes finished early); the next one is the oldest
      // live lane's.
      const __m512i due = _mm512_set1_epi64(step - n);
      __m512i oldest = _mm512_set1_epi64(kNoDeadline - n);
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        const __mmask8 ends = _mm512_mask_cmpeq_epi64_mask(live[v], start[v], due);
        finished[v] |= ends;
        any |= finished[v];
        oldest = _mm512_mask_min_epi64(oldest, static_cast<__mmask8>(live[v] & ~ends), oldest, start[v]);
      }
      // Lanes refilled below start now, so they cannot end sooner.
      const long long first = _mm512_reduce_min_epi64(oldest);
      deadline = (first < step ? first : step) + n;
    }
    if (any != 0) {
      const __m512i stepV = _mm512_set1_epi64(step);
      __mmask8 anyLive = 0;
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        // (count << 32) | column of each finished lane, packed to the log.
        const __m512i count = _mm512_mask_sub_epi64(notEscaped, escaped[v], stepV, start[v]);
        const __m512i entry = _mm512_or_si512(_mm512_slli_epi64(count, 32), pixel[v]);
        _mm512_storeu_si512(log + logged, _mm512_maskz_compress_epi64(finished[v], entry));
        logged += __builtin_popcount(finished[v]);
        refill(v, finished[v]);
        anyLive |= live[v];
      }
      if (logged > kLogFlush) flushLog();
      if (anyLive == 0) break;
    }
    if ((step & (kCheckpointPeriod - 1)) == 0) {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        sx[v] = x[v];
        sy[v] = y[v];
      }
    }
  }
  flushLog();
}

}  // namespace fractal
