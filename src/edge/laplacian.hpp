// Laplacian edges: the difference between a pixel and the sum of its
// neighbourhood, on a gray picture or per colour channel, into an edge map.
// The Laplacian-of-Gaussian "2" commands use the same window kernels over a
// blurred picture.
#pragma once

#include <cstdint>
#include <span>

#include <tessera/abi.h>

#include "edge/frame.hpp"
#include "host/pixels.hpp"

namespace tessera::edge {

// The constants of one call.
//   N = 4 for r <= 0 (the 4-neighbour cross); otherwise (2r + 1)² − 1, or
//     W × H − 1 when that is greater than W × H (64-bit);
//   A = a / N in double, 0 when N is 0 (a one-pixel picture);
//   h = 9 − b in double; o the offset in double.
// whole: r >= 1, r >= W − 1 and r >= H − 1, so every window is the whole
// picture.
struct LaplacianConstants {
  double a = 0, h = 0, o = 0;
  std::int32_t radius = 0;
  bool cross = false;
  bool whole = false;
};
LaplacianConstants laplacian_constants(std::int32_t radius, std::int32_t balance, std::int32_t gain,
                                       std::int32_t offset, int width, int height);

// The value of a pixel of level p whose window holds n samples summing to S:
// A × S − (A × n + h) × p − o, in this order.
inline double laplacian_value(const LaplacianConstants& c, std::int64_t sum, std::int64_t count, int p) {
  return c.a * static_cast<double>(sum) - (c.a * static_cast<double>(count) + c.h) * p - c.o;
}

// The gray edge map: for every pixel, p its level in `levels` and S, n the
// sum and count of `window` (a plane of the same size: the levels themselves,
// or a blurred picture) over the pixel's window: the cross neighbours inside
// the picture (centre excluded) for r <= 0, the clipped (2r + 1)² square
// (centre included) otherwise, running sums over columns (window_columns(W, 1)
// cells, or empty), or when every window is the whole picture, one 256-entry
// table over p. map gets the value clamped to 0..255 and truncated.
void laplacian_gray_map(const std::uint8_t* window, const std::uint8_t* levels, const LaplacianConstants& c,
                        const EdgeMap& map, std::span<std::int64_t> columns);

// The colour edge map: the same per channel of `window` (a 24-bit picture)
// against the channel values p of `raw`, the three values combined unclamped
// by combine_channels(mode) and then clamped; when every window is the whole
// picture, each channel's value is clamped through its own 256-entry table
// and the three clamped values combined by the integer gray conversion of
// mode. columns: window_columns(W, 3) cells, or empty.
void laplacian_rgb_map(ConstPixelView window, ConstPixelView raw, int mode, const LaplacianConstants& c,
                       const EdgeMap& map, std::span<std::int64_t> columns);

}  // namespace tessera::edge

namespace tessera {

inline constexpr ParamDesc kEdgeLaplacianRadiusParam{
    Fetch::IntOr, Role::Radius, 1, "radius",
    "radius r: the (2r + 1) x (2r + 1) square around the pixel; 0 or less the 4-neighbour cross"};

inline constexpr ParamDesc kEdgeLaplacianExParams[] = {
    kEdgeSourceParam,  kEdgeBackgroundParam, kEdgeColourParam, kEdgeBalanceParam, kEdgeLaplacianRadiusParam,
    kEdgeCleanupParam, kEdgeGainParam,       kEdgeOffsetParam, kGrayModeParam,
};

inline constexpr ParamDesc kEdgeLaplacianRgbExParams[] = {
    kEdgeSourceParam,  kEdgeBackgroundParam, kEdgeColourParam, kEdgeBalanceParam, kEdgeLaplacianRadiusParam,
    kEdgeCleanupParam, kEdgeGainParam,       kEdgeOffsetParam, kEdgeCombineParam,
};

// Gray difference between each pixel and the mean of its neighbourhood.
std::int32_t Edge_Laplacian_EX(HostInfo* host);
// The same difference per colour channel, combined into one strength.
std::int32_t Edge_Laplacian_RGB_EX(HostInfo* host);

}  // namespace tessera
