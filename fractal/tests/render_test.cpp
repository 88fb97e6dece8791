/*
 * Holds the fast row renderers to the plain definition of the escape count. For each view the
 * expected counts come from EscapeCount, and RenderRow and RenderPixelRow must reproduce them on
 * each supported path. What a renderer learns from one row reaches the next as a RowTrail, which
 * may change the speed but not the result, so each row is repeated after many trails. The LookPlan
 * tests then check with small tables the functions that make these choices.
 */
#include "fractal/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fractal/escape.h"
#include "fractal/tests/views.h"

namespace fractal {
namespace {

using testviews::View;
using testviews::Describe;
using testviews::TestViews;

// Runs its tests once per render path. A skip in SetUp also skips the test body, so a path the CPU
// lacks is never called.
class RenderPaths : public testing::TestWithParam<RenderPath> {
 protected:
  void SetUp() override {
    if (!RenderPathSupported(GetParam())) GTEST_SKIP() << "this CPU lacks " << RenderPathName(GetParam());
  }
};

TEST_P(RenderPaths, EveryPixelMatchesTheDefinition) {
  // One room for every view, grown by the wider ones as they come.
  RowScratch scratch;
  for (const View& view : TestViews()) {
    SCOPED_TRACE(Describe(view));
    const double stepX = view.wx / view.vx;
    const double stepY = view.wy / view.vy;
    std::vector<double> cx(view.vx);
    for (std::int32_t i = 0; i < view.vx; ++i) cx[i] = i * stepX + view.x1;
    // One element more than the row: the last keeps its -99 and shows a write past the end. No
    // real count is negative.
    std::vector<std::int32_t> counts(view.vx + 1, -99);
    std::vector<std::uint8_t> pixels(view.vx + 1);
    // The largest count a row can hold: n + 1 for a pixel that stayed, or 1 when n allows no test.
    // For n = 300 it is 301, and for n = -32768 it is 1.
    const std::int32_t lastCount = view.n > 0 ? view.n + 1 : 1;
    std::vector<std::uint8_t> colourOf(static_cast<std::size_t>(lastCount) + 1);
    // Since 37 is odd, any 256 consecutive counts get different bytes, so a count that is off by
    // one shows in the pixels. Count 1 gives 48 and count 2 gives 85.
    for (std::size_t c = 0; c < colourOf.size(); ++c) colourOf[c] = static_cast<std::uint8_t>(c * 37 + 11);
    // Every plan a row can get from the row before it.
    std::vector<RowTrail> trails = {RowTrail{}, RowTrail{true, 0, false, false}, RowTrail{false, 0, false, true}};
    // Adds the eight combinations of the three flags for each look period, including ones that a
    // real previous row might seldom produce.
    for (const int period : kLookPeriods) {
      for (const bool stayed : {true, false}) {
        for (const bool quick : {true, false}) {
          for (const bool groups : {true, false}) trails.push_back(RowTrail{stayed, period, quick, groups});
        }
      }
    }
    for (std::int32_t r = 0; r < view.vy; ++r) {
      const double cy = r * stepY + view.y1;
      RowTally expectTally;
      expectTally.pixels = view.vx;
      std::vector<std::int32_t> expected(view.vx);
      for (std::int32_t i = 0; i < view.vx; ++i) {
        expected[i] = EscapeCount(cx[i], cy, view.th, view.n);
        expectTally.counts += expected[i];
        // A pixel stayed if its count is above n. With n below 1 the count is 1, so that holds for
        // the whole row.
        expectTally.stayed += expected[i] > view.n;
      }
      for (const RowTrail& previous : trails) {
        SCOPED_TRACE("row " + std::to_string(r) + " after a row of period " + std::to_string(previous.period) +
                     (previous.stayed ? " with" : " without") + " pixels that stayed" +
                     (previous.quick ? ", quick tests" : "") + (previous.groups ? ", groups" : ""));
        RowJob job;
        job.cx = cx.data();
        job.width = view.vx;
        job.cy = cy;
        job.th = view.th;
        job.n = view.n;
        job.previous = previous;
        // Clears the results of the previous trail, or a renderer that skipped a column would pass
        // on the old value. The guard element is left out so that damage to it remains visible.
        std::fill(counts.begin(), counts.end() - 1, -99);
        const RowTrail trail = RenderRow(job, counts.data(), GetParam(), scratch);
        for (std::int32_t i = 0; i < view.vx; ++i) ASSERT_EQ(counts[i], expected[i]) << "column " << i;
        ASSERT_EQ(counts[view.vx], -99) << "wrote past the row";
        EXPECT_EQ(trail.stayed, expectTally.stayed > 0 || view.n < 1);
        // Written as a negation so that a NaN threshold is still checked: NaN < 0 is false. With a
        // threshold below 0 every pixel escapes at test 1, and the period is not checked.
        if (view.n >= 1 && !(view.th < 0)) {
          // Only the AVX2 path has the shorter limit; the scalar path is held to the AVX-512 one.
          const int longest = GetParam() == RenderPath::kAvx2 ? kLongestPeriodAvx2 : kLongestPeriodAvx512;
          EXPECT_EQ(trail.period, PeriodFor(expectTally, view.n, longest));
        }

        // The same row as pixel bytes, through a table that tells counts apart.
        std::fill(pixels.begin(), pixels.end(), 0xEE);
        // Gets the same job and trail as RenderRow, so both must report the same stayed and period
        // for the next row.
        const RowTrail pixelTrail = RenderPixelRow(job, colourOf.data(), pixels.data(), GetParam(), scratch);
        for (std::int32_t i = 0; i < view.vx; ++i) ASSERT_EQ(pixels[i], colourOf[expected[i]]) << "column " << i;
        ASSERT_EQ(pixels[view.vx], 0xEE) << "wrote past the row";
        EXPECT_EQ(pixelTrail.stayed, trail.stayed);
        EXPECT_EQ(pixelTrail.period, trail.period);
      }
    }
  }
}

// With width 0 the sentinel must survive, even for renderers that work on whole vectors.
TEST_P(RenderPaths, EmptyRowWritesNothing) {
  std::int32_t sentinel = -99;
  const double cx = 0;
  RowJob job;
  job.cx = &cx;
  job.width = 0;
  job.th = 4;
  job.n = 10;
  RowScratch scratch;
  RenderRow(job, &sentinel, GetParam(), scratch);
  EXPECT_EQ(sentinel, -99);
}

// A renderer thread allocates nothing: rows up to the reserved width, quick
// tests and all, render in the room made before.
TEST_P(RenderPaths, ReservedRoomIsNotGrown) {
  constexpr std::int32_t kWidth = 300;
  std::vector<double> cx(kWidth);
  for (std::int32_t i = 0; i < kWidth; ++i) cx[i] = -2 + i * 3.0 / kWidth;
  std::vector<std::int32_t> counts(kWidth);
  RowScratch scratch;
  scratch.Reserve(kWidth);
  // Growing a vector past its capacity moves its data, so unchanged pointers show that nothing was
  // allocated. The size is kept as well, because a resize within the capacity would leave the
  // pointer alone.
  const std::size_t room = scratch.rest.size();
  const double* rest = scratch.rest.data();
  const std::uint32_t* restColumn = scratch.restColumn.data();
  const double* restZx = scratch.restZx.data();
  const double* restZy = scratch.restZy.data();
  RowJob job;
  job.cx = cx.data();
  job.th = 4;
  job.n = 50;
  // The full reserved width comes first, then half of it, which must neither shrink the room nor
  // replace it.
  for (const std::int32_t width : {kWidth, kWidth / 2}) {
    job.width = width;
    job.cy = 0.1;
    RenderRow(job, counts.data(), GetParam(), scratch);
  }
  EXPECT_EQ(scratch.rest.data(), rest);
  EXPECT_EQ(scratch.restColumn.data(), restColumn);
  EXPECT_EQ(scratch.restZx.data(), restZx);
  EXPECT_EQ(scratch.restZy.data(), restZy);
  EXPECT_EQ(scratch.rest.size(), room);
}

INSTANTIATE_TEST_SUITE_P(, RenderPaths, testing::ValuesIn(kAllRenderPaths),
                         [](const testing::TestParamInfo<RenderPath>& info) {
                           // GoogleTest builds the test names from this, so the names must be
                           // unique and hold only letters, digits and underscores.
                           return std::string(RenderPathName(info.param));
                         });

TEST(LookPlan, PeriodEndsNonEscapingPixelsAtALookAndSpanGrowsWithN) {
  struct Case {
    std::int32_t n;
    int period, looksPerCheckpoint;
  };
  // Neighbouring values of n mark where the plan changes. looksPerCheckpoint is 0 up to 127 and
  // becomes 4 at 128; it is still 4 at 640 and doubles at 641.
  const Case cases[] = {
      {1, 4, 0},    {2, 4, 0},    {3, 4, 0},     {4, 4, 0},    {5, 5, 0},     {6, 6, 0},
      {7, 4, 0},    {50, 5, 0},   {51, 4, 0},    {53, 6, 0},   {60, 5, 0},    {127, 4, 0},
      {128, 4, 4},  {640, 5, 4},  {641, 6, 8},   {1000, 5, 8}, {5000, 5, 32}, {32767, 4, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const LookPlan plan = LookPlanFor(c.n);
    EXPECT_EQ(plan.period, c.period);
    EXPECT_EQ(plan.looksPerCheckpoint, c.looksPerCheckpoint);
  }
}

TEST(LookPlan, PeriodFollowsTheOrbitsOfTheRowBefore) {
  struct Case {
    const char* what;
    RowTally tally;  // counts, pixels, stayed
    std::int32_t n;
    int period, periodUpTo8;
  };
  // A pixel that stayed adds n + 1 to counts. In the fifth case, taking 1000 * 5001 off leaves 133
  // for each of the 1000 escaped pixels, so the period is 24, as in the case before. For n = 50
  // and 51 the mixed and unescaped rows get the period of LookPlanFor instead, 5 and 4.
  const Case cases[] = {
      {"orbits of 4 steps", {2000 * 5, 2000, 0}, 1000, 5, 5},
      {"orbits of 17 steps", {2000 * 18, 2000, 0}, 1000, 8, 8},
      {"orbits of 40 steps", {2000 * 41, 2000, 0}, 1000, 16, 8},
      {"orbits of 132 steps", {2000 * 133, 2000, 0}, 5000, 24, 8},
      {"long orbits and pixels that stay, cycles looked for", {1000 * 133 + 1000 * 5001, 2000, 1000}, 5000, 24, 8},
      {"long orbits and pixels that stay, no cycle detection", {1000 * 41 + 1000 * 52, 2000, 1000}, 51, 4, 4},
      {"no pixel escaped, cycles looked for", {2000 * 4801, 2000, 2000}, 4800, 24, 8},
      {"no pixel escaped, no cycle detection", {2000 * 51, 2000, 2000}, 50, 5, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeriodFor(c.tally, c.n, kLongestPeriodAvx512), c.period) << c.what;
    // The same tally under the lower limit: the expected 16 and 24 become 8, and shorter periods
    // are unchanged.
    EXPECT_EQ(PeriodFor(c.tally, c.n, kLongestPeriodAvx2), c.periodUpTo8) << c.what;
  }
}

TEST(LookPlan, GroupsFollowTheRowBefore) {
  struct Case {
    const char* what;
    RowTally tally;  // counts, pixels, stayed, quick, laneSteps
    bool groups;     // the row was rendered in groups
    bool pay;
  };
  // After a row in groups, laneSteps is weighed against counts: 12 steps for 10 counted still pay,
  // 15 do not. After a row in lanes laneSteps is 0, so the counts decide: a mean of 21 favours
  // groups, while 101 or a row without escapes does not.
  const Case cases[] = {
      {"groups that wasted a fifth", {2000 * 10, 2000, 0, 0, 2000 * 12}, true, true},
      {"groups that wasted half", {2000 * 10, 2000, 0, 0, 2000 * 15}, true, false},
      {"groups of pixels that stayed", {2000 * 51, 2000, 2000, 0, 2000 * 52}, true, true},
      {"lanes on orbits of 20 steps", {2000 * 21, 2000, 0, 0, 0}, false, true},
      {"lanes on orbits of 100 steps", {2000 * 101, 2000, 0, 0, 0}, false, false},
      {"lanes where no pixel escaped", {2000 * 51, 2000, 2000, 0, 0}, false, false},
  };
  // n is 50 throughout, so a pixel that stayed counts 51.
  for (const Case& c : cases) EXPECT_EQ(GroupsPay(c.tally, 50, c.groups), c.pay) << c.what;
}

TEST(RenderPath, BestPathIsSupported) {
  EXPECT_TRUE(RenderPathSupported(RenderPath::kScalar));
  EXPECT_TRUE(RenderPathSupported(BestRenderPath()));
}

}  // namespace
}  // namespace fractal
