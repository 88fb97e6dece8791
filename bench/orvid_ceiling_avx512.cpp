// The AVX-512 ceiling kernel: the AVX-512 renderer's own step (StepAvx512),
// built like it with -mavx512f and without contraction.
#include <immintrin.h>

// GCC 12 takes the deliberately undefined start values inside some
// AVX-512 intrinsics for uninitialised variables.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "bench/orvid_ceiling.h"
#include "fractal/step_avx512.h"

namespace orvidbench {
namespace {

template <int kVectors>
std::int64_t RunSteps(std::int64_t steps) {
  const __m512d th = _mm512_set1_pd(4.0);
  const __m512d cy = _mm512_set1_pd(0.125);
  const __m512d two = _mm512_set1_pd(2.0);
  const __m512i oneTest = _mm512_set1_epi64(1);
  __m512d x[kVectors], y[kVectors], cx[kVectors];
  __m512i tally[kVectors];
  __mmask8 active[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    // Points inside the main cardioid: their orbits settle and never escape.
    cx[v] = _mm512_set_pd(-0.1 - 0.01 * v, -0.2, 0.1, -0.3 + 0.01 * v, -0.15, 0.05, -0.25, 0.2);
    x[v] = y[v] = _mm512_setzero_pd();
    active[v] = 0xFF;
    tally[v] = _mm512_setzero_si512();
  }
  for (std::int64_t s = 0; s < steps; ++s) {
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      fractal::StepAvx512(x[v], y[v], active[v], tally[v], cx[v], cy, th, two, oneTest);
    }
  }
  std::int64_t sum = 0;
  for (int v = 0; v < kVectors; ++v) sum += _mm512_reduce_add_epi64(tally[v]);
  return sum;
}

}  // namespace

std::int64_t CeilingAvx512(int vectors, std::int64_t steps) {
  switch (vectors) {
    case 1: return RunSteps<1>(steps);
    case 2: return RunSteps<2>(steps);
    case 3: return RunSteps<3>(steps);
    case 4: return RunSteps<4>(steps);
    case 5: return RunSteps<5>(steps);
    case 6: return RunSteps<6>(steps);
    case 7: return RunSteps<7>(steps);
    default: return RunSteps<8>(steps);
  }
}

}  // namespace orvidbench
