// One step of the AVX-512 renderer on a vector of eight points: the two
// squares, the escape test into a mask register, the new point and the
// masked count. The renderer's quick tests, its lanes and the ceiling kernel
// all take this one step, so they cannot drift apart. Include it only from a
// file built with -mavx512f and without floating-point contraction.
#pragma once

#include <immintrin.h>

namespace fractal {

// on keeps the lanes that have not escaped; count gains oneTest in them.
__attribute__((always_inline)) inline void StepAvx512(__m512d& x, __m512d& y, __mmask8& on, __m512i& count,
                                                      __m512d cx, __m512d cy, __m512d th, __m512d two,
                                                      __m512i oneTest) {
  const __m512d xx = _mm512_mul_pd(x, x);
  const __m512d yy = _mm512_mul_pd(y, y);
  on = _mm512_mask_cmp_pd_mask(on, _mm512_add_pd(xx, yy), th, _CMP_NGT_UQ);
  const __m512d newX = _mm512_add_pd(_mm512_sub_pd(xx, yy), cx);
  y = _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(two, x), y), cy);
  x = newX;
  count = _mm512_mask_add_epi64(count, on, count, oneTest);
}

}  // namespace fractal
