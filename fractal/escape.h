// The escape-time definition of one pixel and its palette index. These are
// the reference every faster renderer must match bit for bit.
#pragma once

#include <cstdint>

namespace fractal {

// Iterates z <- z^2 + c from z = 0 and returns the number of the first test
// that found x^2 + y^2 > th (1 to n), or n + 1 when none of the n tests did.
// A comparison with NaN counts as not greater; n of 0 or less gives 1.
std::int32_t EscapeCount(double cx, double cy, double th, std::int32_t n);

// Palette index of a pixel: 0 when count > n (the point did not escape),
// else (count modulo (col - 1)) + 1. col is at least 2, count at least 1.
std::int32_t ColourIndex(std::int32_t count, std::int32_t n, std::int32_t col);

}  // namespace fractal
