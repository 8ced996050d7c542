// Laplacian-of-Gaussian edges: the difference between a pixel and a
// Gaussian-weighted picture of its surroundings, with the Laplacian clean-up
// modes. The first form weighs the neighbours with a two-dimensional
// Gaussian; the "2" form blurs the picture separably and compares each raw
// pixel with the box-window sum of the blurred picture.
#pragma once

#include <cstdint>
#include <vector>

#include <tessera/abi.h>

#include "edge/frame.hpp"
#include "host/pixels.hpp"

namespace tessera::edge {

// The weights of the two-dimensional form, r in 1..16: with G the shape-only
// Gaussian of each offset and S₀ the sum of G over the offsets other than
// (0, 0) (rows dy = −r..r outer, columns inner), K = (a × G) / S₀; when S₀ is
// 0 (every off-centre weight underflowed), a / 4 on the four edge neighbours
// and 0 elsewhere. k[(dy + r) × (2r + 1) + (dx + r)]; the centre is 0.
inline constexpr int kMaxLogRadius = 16;
inline constexpr int kMaxLogSide = 2 * kMaxLogRadius + 1;
struct LogWeights {
  int radius = 1;
  double k[kMaxLogSide * kMaxLogSide];
};
void log_weights(double sigma, int r, std::int32_t gain, LogWeights& out);

// The channel combination of the RGB form: combine_channels, except mode 7,
// which is √(Σ c² / m) over the m channels above 0 only (0 when none is).
double log_combine(int mode, double r, double g, double b);

struct LogSettings {
  double h = 4;  // 9 − b
  double o = 0;  // the offset
  int mode = 0;  // combination mode of the RGB form
};

// The value of the pixel (x, y) of one plane (samples `step` bytes apart in
// rows `stride` bytes apart): Σ K pᵢ − (h + Σ K) × p − o over the off-centre
// offsets inside the picture, rows outer and columns inner, ascending.
double log_value_at(const std::uint8_t* data, std::ptrdiff_t stride, std::ptrdiff_t step, int width, int height, int x,
                    int y, const LogWeights& w, const LogSettings& s);

// The gray form's values into map (clamped, truncated) from a packed W × H
// gray plane; row holds W + 1 doubles of working room.
void log_gray_map(const std::uint8_t* gray, const LogWeights& w, const LogSettings& s, const EdgeMap& map, double* row);

// The RGB form: the three channel values combined into map. src is read as
// the map is made; row holds 3 × (W + 1) doubles.
void log_rgb_map(ConstPixelView src, const LogWeights& w, const LogSettings& s, const EdgeMap& map, double* row);

// The RGB form painted pixel by pixel, each as soon as its value is known
// (clean-up mode 0 with the source the active screen: later pixels read the
// paint of earlier ones).
void log_rgb_paint_at_once(PixelView screen, const LogWeights& w, const LogSettings& s, const EdgeRamp& ramp);

// The blur radius of the "2" form: r for r >= 1, r + 1 for r = 0 and −1, 0
// below.
inline std::int64_t log2_blur_radius(std::int32_t r) { return r >= 1 ? r : r >= -1 ? r + 1 : 0; }

}  // namespace tessera::edge

namespace tessera {

inline constexpr ParamDesc kEdgeLogRadiusParam{
    Fetch::IntOr, Role::Radius, 1, "radius", "radius r of the Gaussian square; clamped to 1..16", {1, 16}};
inline constexpr ParamDesc kEdgeLog2RadiusParam{
    Fetch::IntOr, Role::Radius, 1, "radius",
    "radius r: blur radius and the (2r + 1) x (2r + 1) window; 0 blurs with 3 taps and -1 or less with one, both "
    "over the 4-neighbour cross"};
inline constexpr ParamDesc kEdgeSigmaParam{Fetch::IntOr, Role::Amount, 1000, "sigma",
                                           "Gaussian standard deviation in thousandths; 0 acts as 1"};

inline constexpr ParamDesc kEdgeLogParams[] = {
    kEdgeSourceParam,  kEdgeBackgroundParam, kEdgeColourParam, kEdgeBalanceParam, kEdgeLogRadiusParam,
    kEdgeCleanupParam, kEdgeGainParam,       kEdgeOffsetParam, kEdgeSigmaParam,   kGrayModeParam,
};
inline constexpr ParamDesc kEdgeLogRgbParams[] = {
    kEdgeSourceParam,  kEdgeBackgroundParam, kEdgeColourParam, kEdgeBalanceParam, kEdgeLogRadiusParam,
    kEdgeCleanupParam, kEdgeGainParam,       kEdgeOffsetParam, kEdgeSigmaParam,   kEdgeCombineParam,
};
inline constexpr ParamDesc kEdgeLog2Params[] = {
    kEdgeSourceParam,  kEdgeBackgroundParam, kEdgeColourParam, kEdgeBalanceParam, kEdgeLog2RadiusParam,
    kEdgeCleanupParam, kEdgeGainParam,       kEdgeOffsetParam, kEdgeSigmaParam,   kGrayModeParam,
};
inline constexpr ParamDesc kEdgeLog2RgbParams[] = {
    {Fetch::IntOr, Role::SourceScreen, 3, "source",
     "source screen id; may be the active screen: its blur is taken first, its pixels are then read cleared"},
    kEdgeBackgroundParam,
    kEdgeColourParam,
    kEdgeBalanceParam,
    kEdgeLog2RadiusParam,
    kEdgeCleanupParam,
    kEdgeGainParam,
    kEdgeOffsetParam,
    kEdgeSigmaParam,
    kEdgeCombineParam,
};

// Gray difference to a two-dimensional Gaussian weighting of the neighbours.
std::int32_t Edge_Laplacian_of_Gaussian(HostInfo* host);
// The same per colour channel, combined.
std::int32_t Edge_Laplacian_of_Gaussian_RGB(HostInfo* host);
// Raw gray level against the window sum of a separably blurred picture.
std::int32_t Edge_Laplacian_of_Gaussian2(HostInfo* host);
// The same per colour channel, combined.
std::int32_t Edge_Laplacian_of_Gaussian2_RGB(HostInfo* host);

}  // namespace tessera
