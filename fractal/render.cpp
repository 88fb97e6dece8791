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

void renderRow(const RowJob& job, std::int32_t* counts, RenderPath path) {
  switch (path) {
    case RenderPath::Avx512: renderRowAvx512(job, counts); return;
    case RenderPath::Avx2: renderRowAvx2(job, counts); return;
    case RenderPath::Scalar: break;
  }
  for (std::int32_t i = 0; i < job.width; ++i) counts[i] = escapeCount(job.cx[i], job.cy, job.th, job.n);
}

}  // namespace fractal
