// Views of the Mandelbrot set chosen for their traps, then random ones of
// every kind, shared by the renderer and run tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fractal::testviews {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct View {
  std::string what;
  double x1, y1, wx, wy, th;
  std::int32_t n, vx, vy;
};

inline std::string Describe(const View& v) {
  char text[300];
  std::snprintf(text, sizeof text, "%s: %.17g %.17g %.17g %.17g %.17g %d %d %d", v.what.c_str(),
                v.x1, v.y1, v.wx, v.wy, v.th, v.n, v.vx, v.vy);
  return text;
}

// Views chosen for their traps, then random ones of every kind.
inline std::vector<View> TestViews() {
  std::vector<View> views = {
      {"whole set", -2, -1.5, 3, 3, 4, 300, 61, 23},
      {"whole set, long runs", -2, -1.5, 3, 3, 4, 5000, 19, 7},
      {"deep zoom on the boundary", -0.743643887037151, 0.13182590420533, 3e-13, 2e-13, 4, 3000, 29, 5},
      {"deep zoom in a bulb", -1.7548776662466927, 0, 1e-14, 1e-14, 4, 800, 17, 4},
      {"threshold 0", -2, -1.5, 3, 3, 0, 100, 33, 9},
      {"threshold below 0", -2, -1.5, 3, 3, -1, 100, 13, 3},
      {"negative widths", 1, 1.5, -3, -3, 4, 200, 41, 11},
      {"huge threshold", -2, -1.5, 3, 3, 1e300, 400, 23, 7},
      {"infinite threshold", -2, -1.5, 3, 3, kInf, 60, 23, 5},
      {"NaN threshold", -2, -1.5, 3, 3, kNaN, 30, 9, 2},
      {"overflowing view", -1e200, -1e200, 2e200, 2e200, kInf, 40, 21, 5},
      {"view of infinities", -1e308, -1e308, kInf, 1e308, 1e300, 40, 9, 3},
      {"subnormal squares", 0, 0, 4e-160, 4e-160, 0, 10, 11, 4},
      {"subnormal products", -1e-162, 1e-155, 2e-162, 1e-160, 0, 12, 13, 3},
      // Subnormal imaginary parts grow along a chaotic real orbit: the count
      // depends on every rounding of the subnormal products.
      {"subnormal orbits", -1.95, 0, 1e-9, 5e-322, 4, 3000, 23, 5},
      {"single test", -2, -1.5, 3, 3, 4, 1, 19, 3},
      {"two tests", -2, -1.5, 3, 3, 4, 2, 19, 3},
      {"no test", -2, -1.5, 3, 3, 4, 0, 7, 2},
      {"negative n", -2, -1.5, 3, 3, 4, -32768, 7, 2},
      {"largest n", -0.5, -0.1, 0.3, 0.2, 4, 32767, 6, 2},
      {"one column", -2, -1.5, 3, 3, 4, 100, 1, 5},
      // Rows long enough for refills inside the row and at its end, with
      // widths off the vector sizes, for each look period (n = 50, 51, 53,
      // 137, 131) and for short and long cycle checkpoint spans.
      {"long rows, period 5", -2, -1.5, 3, 3, 4, 50, 1003, 3},
      {"long rows, period 4", -2, -1.5, 3, 3, 4, 51, 997, 3},
      {"long rows, period 6", -2, -1.5, 3, 3, 4, 53, 205, 5},
      // The largest n whose counts all take their pixel bytes from the colour
      // table in registers, and the first past it.
      {"long rows, colours in registers", -2, -1.5, 3, 3, 4, 62, 301, 5},
      {"long rows, colours past the registers", -2, -1.5, 3, 3, 4, 63, 301, 5},
      {"long rows, period 4, three tests", -2, -1.5, 3, 3, 4, 3, 203, 3},
      {"long rows, one test after the quick ones", -2, -1.5, 3, 3, 4, 7, 203, 3},
      {"long rows, short cycle span, period 6", -1.5, -1, 2, 2, 4, 137, 299, 4},
      {"long rows, short cycle span, period 4", -1.9, -0.2, 0.6, 0.4, 4, 131, 211, 3},
      {"long rows, long cycle span", -1.5, -1, 2, 2, 4, 2000, 301, 3},
      {"long rows, all inside", -0.4, -0.3, 0.5, 0.6, 4, 700, 150, 3},
      // Every column holds the same point, which escapes (test 198) within
      // the span between two kept positions at this n: a position kept for a
      // lane's earlier pixel must not pass for a cycle of the next one.
      {"one point repeated", -0.75, 0.016, 1e-300, 1e-300, 4, 32767, 203, 2},
  };
  for (std::int32_t width = 2; width <= 17; ++width) {
    views.push_back({"narrow row", -2, -1.5, 3, 3, 4, 150, width, 2});
  }
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> unit(0, 1);
  const double thresholds[] = {4, 4, 0, 100, -1, 1e-300, 2.5, kInf};
  for (int i = 0; i < 40; ++i) {
    const double zoom = std::pow(10.0, -14 * unit(random));
    const double wx = (unit(random) < 0.2 ? -3 : 3) * zoom;
    const double wy = (unit(random) < 0.2 ? -3 : 3) * zoom;
    const std::int32_t n = 1 + static_cast<std::int32_t>(std::pow(2000.0, unit(random)));
    const std::int32_t vx = 1 + static_cast<std::int32_t>(unit(random) * 40);
    views.push_back({"random", -2.2 + 2.8 * unit(random), -1.3 + 2.6 * unit(random), wx, wy,
                     thresholds[random() % 8], n, vx, 3});
  }
  return views;
}

}  // namespace fractal::testviews
