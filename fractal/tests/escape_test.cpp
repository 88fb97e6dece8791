/*
 * Pins down the escape count and the colour made from it, with cases small enough to work out by
 * hand. EscapeCount gives the number of the first test whose squared distance exceeds th, counting
 * from 1, or n + 1 if none does. ColourIndex turns a count above n into 0 and folds the others
 * into 1 to col - 1. The first test feeds one function's result to the other, and the second gives
 * ColourIndex its counts directly.
 */
#include "fractal/escape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fractal {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Input point, threshold, test limit and number of colours, then the expected count and colour
// index. what names the case in a failure message.
struct EscapeCase {
  const char* what;
  double cx, cy, th;
  std::int32_t n, col;
  std::int32_t count, index;
};

TEST(EscapeCount, DefinitionCases) {
  // In the first case the squared distances are 0, 1, 4 and 25, so test 4 is the first above 4.
  // With n below 1 the count is 1, which exceeds n and so gets colour 0. Comparisons with NaN are
  // false, so such points run to n + 1.
  const EscapeCase cases[] = {
      {"z runs 0, 1, 2, 5; 4 is not greater than 4", 1, 0, 4, 10, 16, 4, 5},
      {"c = 0 never escapes", 0, 0, 4, 50, 16, 51, 0},
      {"n of 0 makes no test", 5, 5, 4, 0, 16, 1, 0},
      {"n below 0 makes no test", 5, 5, 4, -7, 16, 1, 0},
      {"th below 0 escapes at test 1", 0, 0, -1, 10, 16, 1, 2},
      {"th below 0 with col 2", 0, 0, -1, 10, 2, 1, 1},
      {"escape at the last test", 1, 0, 4, 4, 16, 4, 5},
      {"one test short of escaping", 1, 0, 4, 3, 16, 4, 0},
      {"largest n", 0, 0, 4, 32767, 16, 32768, 0},
      {"NaN threshold is never exceeded", 3, 3, kNaN, 20, 16, 21, 0},
      {"NaN point is never outside", kNaN, 0, 4, 20, 16, 21, 0},
      {"infinite threshold", 3, 3, kInf, 20, 16, 21, 0},
      {"overflow to NaN stays inside", 1e300, 0, kInf, 9, 16, 10, 0},
      // 1e-160 squared is the subnormal 1e-320, still greater than 0;
      // 1e-170 squared underflows to 0.
      {"subnormal square escapes", 1e-160, 0, 0, 10, 16, 2, 3},
      {"subnormal imaginary square escapes", 0, -1e-160, 0, 10, 16, 2, 3},
      {"square underflows to 0", 1e-170, 0, 0, 10, 16, 11, 0},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t count = EscapeCount(c.cx, c.cy, c.th, c.n);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(ColourIndex(count, c.n, c.col), c.index);
  }
}

TEST(ColourIndex, FoldsCountsIntoColours) {
  // The colour is count % (col - 1) + 1 when count is at most n. With 16 colours, 15 gives 15 % 15
  // + 1 = 1 and 16 gives 2. With 2 colours every escaped pixel gets 1.
  const struct {
    std::int32_t count, n, col, index;
  } cases[] = {{3, 50, 16, 4},  {15, 50, 16, 1},   {16, 50, 16, 2}, {51, 50, 16, 0},
               {1, 50, 2, 1},   {7, 50, 2, 1},     {255, 300, 256, 1}, {254, 300, 256, 255},
               {300, 300, 32767, 301}, {32767, 32767, 32767, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColourIndex(c.count, c.n, c.col), c.index) << c.count << " " << c.n << " " << c.col;
  }
}

}  // namespace
}  // namespace fractal
