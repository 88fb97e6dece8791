#include "fractal/render.h"

#include "fractal/escape.h"

namespace fractal {

const char* renderPathName(RenderPath path) {
  switch (path) {
    case RenderPath::Scalar: return "scalar";
    case RenderPath::Avx2: return "avx2";
    case RenderPath::Avx512: return "avx512";
  }
  return "?";
}

bool renderPathSupported(RenderPath path) {
  switch (path) {
    case RenderPath::Scalar: return true;
    case RenderPath::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case RenderPath::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt");
  }
  return false;
}

RenderPath bestRenderPath() {
  if (renderPathSupported(RenderPath::Avx512)) return RenderPath::Avx512;
  if (renderPathSupported(RenderPath::Avx2)) return RenderPath::Avx2;
  return RenderPath::Scalar;
}

LookPlan lookPlanFor(std::int32_t n) {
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

namespace {

// The row by path into out: its counts, or its pixel bytes when
// out.colourOf is set.
bool renderInto(const RowJob& job, const RowOut& out, RenderPath path) {
  if (path == RenderPath::Scalar) {
    std::int32_t most = 0;
    for (std::int32_t i = 0; i < job.width; ++i) {
      const std::int32_t count = escapeCount(job.cx[i], job.cy, job.th, job.n);
      if (out.colourOf) {
        out.pixels[i] = out.colourOf[count];
      } else {
        out.counts[i] = count;
      }
      most = count > most ? count : most;
    }
    return most > job.n;
  }
  if (job.width <= 0) return false;
  // With no test, or a threshold below 0 (test 1 finds 0 > th), every count
  // is 1. The vector renderers' idle lanes rely on th >= 0 or NaN: their
  // first test never escapes.
  if (job.n < 1 || job.th < 0) {
    for (std::int32_t i = 0; i < job.width; ++i) {
      if (out.colourOf) {
        out.pixels[i] = out.colourOf[1];
      } else {
        out.counts[i] = 1;
      }
    }
    return job.n < 1;
  }
  LookPlan plan = lookPlanFor(job.n);
  if (!job.findCycles) plan.looksPerCheckpoint = 0;
  return path == RenderPath::Avx512 ? renderRowAvx512(job, plan, out) : renderRowAvx2(job, plan, out);
}

}  // namespace

bool renderRow(const RowJob& job, std::int32_t* counts, RenderPath path) {
  RowOut out;
  out.counts = counts;
  return renderInto(job, out, path);
}

bool renderPixelRow(const RowJob& job, const std::uint8_t* colourOf, std::uint8_t* pixels, RenderPath path) {
  RowOut out;
  out.colourOf = colourOf;
  out.pixels = pixels;
  return renderInto(job, out, path);
}

}  // namespace fractal
