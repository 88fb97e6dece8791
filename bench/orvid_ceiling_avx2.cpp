// The AVX2 ceiling kernel: the AVX2 renderer's own step (StepAvx2), built
// like it with -mavx2 and without contraction.
#include <immintrin.h>

#include "bench/orvid_ceiling.h"
#include "fractal/step_avx2.h"

namespace orvidbench {
namespace {

template <int kVectors>
std::int64_t RunSteps(std::int64_t steps) {
  const __m256d th = _mm256_set1_pd(4.0);
  const __m256d cy = _mm256_set1_pd(0.125);
  const __m256d two = _mm256_set1_pd(2.0);
  __m256d x[kVectors], y[kVectors], cx[kVectors], active[kVectors];
  __m256i tally[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    // Points inside the main cardioid: their orbits settle and never escape.
    cx[v] = _mm256_set_pd(-0.1 - 0.01 * v, -0.2, 0.1, -0.3 + 0.01 * v);
    x[v] = y[v] = _mm256_setzero_pd();
    active[v] = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    tally[v] = _mm256_setzero_si256();
  }
  for (std::int64_t s = 0; s < steps; ++s) {
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) fractal::StepAvx2(x[v], y[v], active[v], tally[v], cx[v], cy, th, two);
  }
  alignas(32) std::int64_t lanes[kAvx2Lanes];
  std::int64_t sum = 0;
  for (int v = 0; v < kVectors; ++v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), tally[v]);
    for (std::int64_t lane : lanes) sum += lane;
  }
  return sum;
}

}  // namespace

std::int64_t CeilingAvx2(int vectors, std::int64_t steps) {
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
