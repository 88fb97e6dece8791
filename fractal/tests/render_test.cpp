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
using testviews::describe;
using testviews::testViews;

class RenderPaths : public testing::TestWithParam<RenderPath> {
 protected:
  void SetUp() override {
    if (!renderPathSupported(GetParam())) GTEST_SKIP() << "this CPU lacks " << renderPathName(GetParam());
  }
};

TEST_P(RenderPaths, EveryPixelMatchesTheDefinition) {
  for (const View& view : testViews()) {
    SCOPED_TRACE(describe(view));
    const double stepX = view.wx / view.vx;
    const double stepY = view.wy / view.vy;
    std::vector<double> cx(view.vx);
    for (std::int32_t i = 0; i < view.vx; ++i) cx[i] = i * stepX + view.x1;
    std::vector<std::int32_t> counts(view.vx + 1, -99);
    std::vector<std::uint8_t> pixels(view.vx + 1);
    const std::int32_t lastCount = view.n > 0 ? view.n + 1 : 1;
    std::vector<std::uint8_t> colourOf(static_cast<std::size_t>(lastCount) + 1);
    for (std::size_t c = 0; c < colourOf.size(); ++c) colourOf[c] = static_cast<std::uint8_t>(c * 37 + 11);
    for (std::int32_t r = 0; r < view.vy; ++r) {
      for (const bool findCycles : {true, false}) {
        RowJob job;
        job.cx = cx.data();
        job.width = view.vx;
        job.cy = r * stepY + view.y1;
        job.th = view.th;
        job.n = view.n;
        job.findCycles = findCycles;
        std::fill(counts.begin(), counts.end() - 1, -99);
        const bool stayed = renderRow(job, counts.data(), GetParam());
        bool expectStayed = false;
        for (std::int32_t i = 0; i < view.vx; ++i) {
          const std::int32_t count = escapeCount(cx[i], job.cy, view.th, view.n);
          expectStayed |= count > view.n;
          ASSERT_EQ(counts[i], count) << "row " << r << " column " << i << (findCycles ? "" : " not finding cycles");
        }
        ASSERT_EQ(counts[view.vx], -99) << "wrote past the row";
        ASSERT_EQ(stayed, expectStayed) << "row " << r;

        // The same row as pixel bytes, through a table that tells counts apart.
        std::fill(pixels.begin(), pixels.end(), 0xEE);
        ASSERT_EQ(renderPixelRow(job, colourOf.data(), pixels.data(), GetParam()), expectStayed);
        for (std::int32_t i = 0; i < view.vx; ++i) {
          ASSERT_EQ(pixels[i], colourOf[counts[i]]) << "row " << r << " column " << i;
        }
        ASSERT_EQ(pixels[view.vx], 0xEE) << "wrote past the row";
      }
    }
  }
}

TEST_P(RenderPaths, EmptyRowWritesNothing) {
  std::int32_t sentinel = -99;
  const double cx = 0;
  RowJob job;
  job.cx = &cx;
  job.width = 0;
  job.th = 4;
  job.n = 10;
  renderRow(job, &sentinel, GetParam());
  EXPECT_EQ(sentinel, -99);
}

INSTANTIATE_TEST_SUITE_P(, RenderPaths, testing::ValuesIn(kAllRenderPaths),
                         [](const testing::TestParamInfo<RenderPath>& info) {
                           return std::string(renderPathName(info.param));
                         });

TEST(LookPlan, PeriodEndsNonEscapingPixelsAtALookAndSpanGrowsWithN) {
  struct Case {
    std::int32_t n;
    int period, looksPerCheckpoint;
  };
  const Case cases[] = {
      {1, 4, 0},    {2, 4, 0},    {3, 4, 0},     {4, 4, 0},    {5, 5, 0},     {6, 6, 0},
      {7, 4, 0},    {50, 5, 0},   {51, 4, 0},    {53, 6, 0},   {60, 5, 0},    {127, 4, 0},
      {128, 4, 4},  {640, 5, 4},  {641, 6, 8},   {1000, 5, 8}, {5000, 5, 32}, {32767, 4, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const LookPlan plan = lookPlanFor(c.n);
    EXPECT_EQ(plan.period, c.period);
    EXPECT_EQ(plan.looksPerCheckpoint, c.looksPerCheckpoint);
  }
}

TEST(RenderPath, BestPathIsSupported) {
  EXPECT_TRUE(renderPathSupported(RenderPath::Scalar));
  EXPECT_TRUE(renderPathSupported(bestRenderPath()));
}

}  // namespace
}  // namespace fractal
