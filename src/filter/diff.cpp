/*
 * Smooths each pixel with the similar pixels met along rays that start from it, as a plain mean or
 * with weights from tables, then optionally passes the result through edge_blend with the source
 * pixel and its Sobel strength. Both commands fetch parameters, run the shared prologue, filter
 * from source to target and repaint last.
 */
#include "filter/diff.hpp"

#include <algorithm>
#include <cstdlib>

#include "filter/gauss.hpp"
#include "host/frame.hpp"

namespace tessera::filter {
namespace {

// Strict on each channel: with h = 10 a difference of 9 passes and 10 does not. With h at 0 or
// below not even an equal pixel passes, so diff_mean then copies the source.
struct Similar {
  std::int32_t h;
  bool operator()(const std::uint8_t* c, const std::uint8_t* q) const {
    return std::abs(q[0] - c[0]) < h && std::abs(q[1] - c[1]) < h && std::abs(q[2] - c[2]) < h;
  }
};

}  // namespace

void diff_mean(ConstPixelView src, PixelView dst, std::int32_t threshold, std::int64_t r, bool restore) {
  const Similar similar{threshold};
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const std::uint8_t* c = src.at(x, y);
      std::uint64_t sum[3] = {c[0], c[1], c[2]}, count = 1;
      for (const RayStep& ray : kRays)
        for (std::int64_t k = 1; k <= r; ++k) {
          const std::int64_t xx = x + k * ray.dx, yy = y + k * ray.dy;
          if (!inside(src, xx, yy)) break;
          const std::uint8_t* q = src.at(static_cast<int>(xx), static_cast<int>(yy));
          // The first unlike pixel ends the ray, so similar pixels beyond an edge stay out of the
          // mean.
          if (!similar(c, q)) break;
          for (int ch = 0; ch < 3; ++ch) sum[ch] += q[ch];
          ++count;
        }
      std::uint8_t* out = dst.at(x, y);
      // The centre is counted from the start, so count is at least 1; the division truncates, 34 /
      // 3 giving 11.
      for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<std::uint8_t>(sum[ch] / count);
      if (restore && count > 1) edge_blend(sobel_strength(src, x, y), c, out);
    }
}

void diff_gauss(ConstPixelView src, PixelView dst, const RayTables& t, std::int32_t threshold, std::int64_t r,
                bool restore) {
  const Similar similar{threshold};
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      std::uint8_t* out = dst.at(x, y);
      const bool took = ray_smooth(
          src, x, y, t, r, similar, [](int, int, const std::uint8_t*, const std::uint8_t*) {}, out);
      if (restore && took) edge_blend(sobel_strength(src, x, y), src.at(x, y), out);
    }
}

}  // namespace tessera::filter

namespace tessera {

std::int32_t Filter_Diff_Mean_Easy(HostInfo* host) {
  const auto a = fetch_params<kFilterDiffMeanEasyParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  // Tested after the prologue, whose own refusal therefore wins over a reach below 1.
  if (a.i<"reach">() < 1) return kSizeBelowOne;
  filter::diff_mean(as_const(f.src()), f.dst(), a.i<"threshold">(), a.i<"reach">(), a.i<"restore">() != 0);
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Filter_Diff_Gauss_Easy(HostInfo* host) {
  const auto a = fetch_params<kFilterDiffGaussEasyParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const std::int64_t r = a.clamped<"reach">();
  filter::RayTables t;
  // The tables are built before any pixel is filtered, so kNoMemory comes back with the filter not
  // started.
  if (!filter::ray_tables(filter::gauss_sigma(a.i<"sigma">()), r, std::max(dst.width, dst.height) - 1, t))
    return kNoMemory;
  filter::diff_gauss(as_const(f.src()), dst, t, a.i<"threshold">(), r, a.i<"restore">() != 0);
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
