// One step of the AVX2 renderer on a vector of four points: the two
// squares, the escape test kept in a lane mask, the new point and the
// count. The renderer's quick tests, its lanes and the ceiling kernel all
// take this one step, so they cannot drift apart. Include it only from a
// file built with -mavx2 and without floating-point contraction.
#pragma once

#include <immintrin.h>

namespace fractal {

// on keeps all ones in the lanes that have not escaped; count gains 1 in
// them (the all-ones mask subtracted).
__attribute__((always_inline)) inline void StepAvx2(__m256d& x, __m256d& y, __m256d& on, __m256i& count, __m256d cx,
                                                    __m256d cy, __m256d th, __m256d two) {
  const __m256d xx = _mm256_mul_pd(x, x);
  const __m256d yy = _mm256_mul_pd(y, y);
  on = _mm256_and_pd(on, _mm256_cmp_pd(_mm256_add_pd(xx, yy), th, _CMP_NGT_UQ));
  const __m256d newX = _mm256_add_pd(_mm256_sub_pd(xx, yy), cx);
  y = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(two, x), y), cy);
  x = newX;
  count = _mm256_sub_epi64(count, _mm256_castpd_si256(on));
}

}  // namespace fractal
