#include "fractal/render.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "fractal/escape.h"

namespace fractal {

namespace {

// Each path's name and what a processor needs for it.
struct PathNames {
  RenderPath path;
  const char* name;
  const char* feature;
};

constexpr PathNames kPathNames[] = {
    {RenderPath::kScalar, "scalar", "scalar"},
    {RenderPath::kAvx2, "avx2", "AVX2"},
    {RenderPath::kAvx512, "avx512", "AVX-512"},
};
static_assert(std::size(kPathNames) == std::size(kAllRenderPaths));


const PathNames& NamesOf(RenderPath path) {
  static constexpr PathNames kUnknown = {RenderPath::kScalar, "?", "?"};
  for (const PathNames& names : kPathNames) {
    if (names.path == path) return names;
  }
  return kUnknown;
}

}  // namespace

const char* RenderPathName(RenderPath path) { return NamesOf(path).name; }

const char* RenderPathFeature(RenderPath path) { return NamesOf(path).feature; }

std::optional<RenderPath> RenderPathNamed(std::string_view name) {
  for (const RenderPath path : kAllRenderPaths) {
    if (name == RenderPathName(path)) return path;
  }
  return std::nullopt;
}

bool RenderPathSupported(RenderPath path) {
  switch (path) {
    case RenderPath::kScalar: return true;
    case RenderPath::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case RenderPath::kAvx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt");
  }
  return false;
}

RenderPath BestRenderPath() {
  if (RenderPathSupported(RenderPath::kAvx512)) return RenderPath::kAvx512;
  if (RenderPathSupported(RenderPath::kAvx2)) return RenderPath::kAvx2;
  return RenderPath::kScalar;
}

LookPlan LookPlanFor(std::int32_t n) {
  // Below kCycleDetectionFrom tests detection costs more than it saves; from
  // there on the span grows by powers of two with n / kTestsPerLook looks,
  // from kFewestLooks to kMostLooks.
  constexpr std::int32_t kCycleDetectionFrom = 128;
  constexpr std::int32_t kTestsPerLook = 160;
  constexpr int kFewestLooks = 4;
  constexpr int kMostLooks = 64;
  constexpr int kPeriods[] = {5, 4, 6};
  LookPlan plan;
  int bestIdle = -1;
  for (const int period : kPeriods) {
    const int idle = (period - n % period) % period;
    if (bestIdle < 0 || idle < bestIdle) {
      plan.period = period;
      bestIdle = idle;
    }
  }
  if (n >= kCycleDetectionFrom) {
    plan.looksPerCheckpoint = kFewestLooks;
    while (plan.looksPerCheckpoint < kMostLooks && plan.looksPerCheckpoint * kTestsPerLook < n) {
      plan.looksPerCheckpoint *= 2;
    }
  }
  return plan;
}

int PeriodFor(const RowTally& tally, std::int32_t n, int longest) {
  // Without cycle detection a pixel that never escapes runs to test n: the
  // period from n alone ends it right at a look.
  const LookPlan fromN = LookPlanFor(n);
  if (tally.stayed > 0 && fromN.looksPerCheckpoint == 0) return fromN.period;
  // Measured: a look costs about as much as kLookCost steps of every lane,
  // and an escaping pixel waits half a period on average after its end, so
  // the best period for escaping orbits of m steps is near the square root
  // of 2 kLookCost m. A row where no pixel escaped takes the longest.
  constexpr double kLookCost = 4;
  constexpr int kShortest = 5;
  const std::int32_t escaped = tally.pixels - tally.stayed;
  const double steps =
      escaped > 0 ? static_cast<double>(tally.counts - static_cast<std::int64_t>(tally.stayed) * (n + 1)) / escaped - 1
                  : n;
  const double best = std::sqrt(2 * kLookCost * steps);
  int period = kShortest;
  for (const int candidate : kLookPeriods) {
    if (candidate > period && candidate <= longest && candidate <= best) period = candidate;
  }
  return period;
}

bool GroupsPay(const RowTally& tally, std::int32_t n, bool groups) {
  // Measured with AVX2: the lanes lose about a third of the steps they could
  // make to their looks and refills, more on short orbits; groups lose the
  // steps their pixels wait for the last of their neighbours. Groups go on
  // while they make at most kGroupWasteTenths / 10 times the steps the
  // counts need; lanes hand back to groups on a row of short escaping
  // orbits.
  constexpr std::int64_t kGroupWasteTenths = 13;
  constexpr std::int64_t kShortOrbit = 32;
  if (groups) return tally.laneSteps * 10 <= tally.counts * kGroupWasteTenths;
  const std::int32_t escaped = tally.pixels - tally.stayed;
  return escaped > 0 &&
         tally.counts - static_cast<std::int64_t>(tally.stayed) * (n + 1) <= (kShortOrbit + 1) * escaped;
}

void RowScratch::Reserve(std::int32_t width) {
  const std::size_t room = static_cast<std::size_t>(width < 0 ? 0 : width) + kRestPadding;
  if (rest.size() >= room) return;
  rest.resize(room);
  restColumn.resize(room);
  restZx.resize(room);
  restZy.resize(room);
}

namespace {

// The row by path into out: its counts, or its pixel bytes when
// out.colourOf is set.
RowTrail RenderInto(const RowJob& job, const RowOut& out, RenderPath path, RowScratch& scratch) {
  RowTrail trail;
  if (path == RenderPath::kScalar) {
    RowTally tally;
    for (std::int32_t i = 0; i < job.width; ++i) {
      const std::int32_t count = EscapeCount(job.cx[i], job.cy, job.th, job.n);
      if (out.colourOf) {
        out.pixels[i] = out.colourOf[count];
      } else {
        out.counts[i] = count;
      }
      tally.counts += count;
      tally.stayed += count > job.n;
    }
    tally.pixels = job.width;
    trail.stayed = tally.stayed > 0;
    if (job.n >= 1) trail.period = PeriodFor(tally, job.n, kLongestPeriodAvx512);
    return trail;
  }
  trail.stayed = job.n < 1;
  if (job.width <= 0) return trail;
  const bool wide = path == RenderPath::kAvx512;
  const int longest = wide ? kLongestPeriodAvx512 : kLongestPeriodAvx2;
  // With no test, or a threshold below 0 (test 1 finds 0 > th), every count
  // is 1; with one test and any other threshold (test 1 at z = 0 never
  // escapes), every count is 2. The vector renderers' idle lanes rely on
  // th >= 0 or NaN: their first test never escapes.
  const bool oneTest = job.n == 1 && !(job.th < 0);
  if (job.n < 1 || job.th < 0 || oneTest) {
    const std::int32_t count = oneTest ? 2 : 1;
    if (out.colourOf) {
      std::fill(out.pixels, out.pixels + job.width, out.colourOf[count]);
    } else {
      std::fill(out.counts, out.counts + job.width, count);
    }
    trail.stayed = job.n < 1 || oneTest;
    if (oneTest) {
      RowTally tally;
      tally.pixels = job.width;
      tally.stayed = job.width;
      tally.counts = std::int64_t{2} * job.width;
      trail.period = PeriodFor(tally, job.n, longest);
    }
    return trail;
  }
  LookPlan plan = LookPlanFor(job.n);
  if (job.previous.period != 0) {
    // Cycle checks come once a look: a longer period keeps positions for
    // fewer looks, so that the span in steps stays about the same.
    constexpr int kBasePeriod = 5;
    plan.period = std::min(job.previous.period, longest);
    if (plan.looksPerCheckpoint > 0 && plan.period > kBasePeriod) {
      plan.looksPerCheckpoint = (plan.looksPerCheckpoint * kBasePeriod + plan.period - 1) / plan.period;
    }
  }
  if (!job.previous.stayed) plan.looksPerCheckpoint = 0;
  // Groups of neighbours take the row where no cycle is looked for and the
  // row before says they pay.
  plan.groups = plan.looksPerCheckpoint == 0 && job.previous.groups;
  plan.quick = !plan.groups && job.previous.quick && job.n > kQuickTests;
  RowOut lanesOut = out;
  if (plan.quick) {
    scratch.Reserve(job.width);
    lanesOut.rest = scratch.rest.data();
    lanesOut.restColumn = scratch.restColumn.data();
    lanesOut.restZx = scratch.restZx.data();
    lanesOut.restZy = scratch.restZy.data();
  }
  const RowTally tally = wide ? RenderRowAvx512(job, plan, lanesOut) : RenderRowAvx2(job, plan, lanesOut);
  trail.stayed = tally.stayed > 0;
  trail.period = PeriodFor(tally, job.n, longest);
  // Measured on the full set: quick tests pay once a sixteenth of the pixels
  // end within them. A row without them judges by its escaping orbits.
  constexpr std::int32_t kQuickShare = 16;
  constexpr std::int64_t kQuickMeanSteps = 64;
  trail.groups = GroupsPay(tally, job.n, plan.groups);
  if (plan.quick) {
    trail.quick = static_cast<std::int64_t>(tally.quick) * kQuickShare >= tally.pixels;
  } else {
    const std::int32_t escaped = tally.pixels - tally.stayed;
    trail.quick = escaped > 0 && tally.counts - static_cast<std::int64_t>(tally.stayed) * (job.n + 1) <=
                                     (kQuickMeanSteps + 1) * escaped;
  }
  return trail;
}

}  // namespace

RowTrail RenderRow(const RowJob& job, std::int32_t* counts, RenderPath path, RowScratch& scratch) {
  RowOut out;
  out.counts = counts;
  return RenderInto(job, out, path, scratch);
}

RowTrail RenderPixelRow(const RowJob& job, const std::uint8_t* colourOf, std::uint8_t* pixels, RenderPath path,
                        RowScratch& scratch) {
  RowOut out;
  out.colourOf = colourOf;
  out.pixels = pixels;
  return RenderInto(job, out, path, scratch);
}

}  // namespace fractal
