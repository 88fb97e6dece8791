/*
 * Counts the threshold tests for a point and folds that count into a palette index.
 */
#include "fractal/escape.h"

namespace fractal {

std::int32_t EscapeCount(double cx, double cy, double th, std::int32_t n) {
  double x = 0;
  double y = 0;
  std::int32_t count = 1;
  while (count <= n) {
    const double xx = x * x;
    const double yy = y * y;
    if (xx + yy > th) break;
    // Kept apart from x because the next line still needs the old x.
    const double newX = (xx - yy) + cx;
    y = (2 * x) * y + cy;
    x = newX;
    ++count;
  }
  return count;
}

std::int32_t ColourIndex(std::int32_t count, std::int32_t n, std::int32_t col) {
  if (count > n) return 0;
  return count % (col - 1) + 1;
}

}  // namespace fractal
