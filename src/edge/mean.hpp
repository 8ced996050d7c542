// Local-mean and unsharp edges: the pixels darker than the mean of their
// neighbourhood, or than a Gaussian blur of the picture, drawn with a
// contrast stretched so that the strongest value takes the full edge colour.
#pragma once

#include <cstdint>
#include <span>

#include <tessera/abi.h>

#include "edge/frame.hpp"
#include "filter/gauss.hpp"
#include "host/pixels.hpp"

namespace tessera::edge {

// The stretch table of a largest raw strength and a contrast k >= 1: with
// A = vmax / k (1 when that is 0), entry i = min(255, 255 × i / A).
struct Stretch {
  std::uint8_t t[256];
};
Stretch stretch_table(std::int32_t vmax, std::int32_t contrast);

// Edge_Average_Move's raw strengths into map, returning vmax: M the floor of
// the mean over the pixel's window (the whole picture when r >= W − 1 and
// r >= H − 1, or on a one-pixel picture; the clipped (2r + 1)² square with the
// pixel for r >= 1; the cross neighbours inside the picture without it for
// r <= 0); v = (M − o) − p when p is below it, at most 255, else 0 (64-bit).
// columns: window_columns(W, 1) cells, or empty.
std::int32_t average_move_map(const std::uint8_t* gray, std::int32_t r, std::int32_t offset, const EdgeMap& map,
                              std::span<std::int64_t> columns);

// The raw strength of Edge_UnsharpMask from the channel differences (each at
// least 0) by mode: 1 blue, 2 green, 3 red, 4 the largest, 5 the integer mean,
// 6 the smallest, 7 √((dR² + dG² + dB²) × 0.3333333333333333) truncated,
// other (306 dR + 601 dG + 117 dB) >> 10.
int unsharp_strength(int mode, int dr, int dg, int db);

// Edge_UnsharpMask's second pass: for every pixel in memory order, the
// vertical blur Bc of each channel of intermediate (the mean of the rows
// inside the picture as filter::gauss_pass_vertical takes it, truncated),
// dc = Bc − Sc when positive (Sc the source's channel), the raw strength into
// map; then the screen's pixel there is set to the background colour (src
// may be the screen: it is read first). sums: window_weight_sums over the
// height. Returns vmax.
std::int32_t unsharp_map(ConstPixelView intermediate, ConstPixelView src, PixelView screen, const filter::GaussTable& t,
                         const double* sums, int mode, std::uint32_t background, const EdgeMap& map);

}  // namespace tessera::edge

namespace tessera {

inline constexpr ParamDesc kEdgeAverageMoveParams[] = {
    kEdgeSourceParam,
    kEdgeBackgroundParam,
    kEdgeColourParam,
    {Fetch::IntOr, Role::Amount, 1, "contrast",
     "contrast k: raw strengths of the largest / k and above take the full edge colour; below 1 taken as 1",
     kAtLeastOne},
    {Fetch::IntOr, Role::Level, 0, "offset", "offset o, subtracted from the local mean"},
    {Fetch::IntOr, Role::Radius, 1, "radius",
     "radius r: the (2r + 1) x (2r + 1) window with the pixel; 0 or less the 4-neighbour cross without it"},
    kEdgeCleanupParam,
    kGrayModeParam,
};

inline constexpr ParamDesc kEdgeUnsharpMaskParams[] = {
    {Fetch::IntOr, Role::SourceScreen, 3, "source",
     "source screen id; may be the active screen: each pixel is read before it is written"},
    kEdgeBackgroundParam,
    kEdgeColourParam,
    {Fetch::IntOr, Role::Amount, 5, "contrast",
     "contrast k: raw strengths of the largest / k and above take the full edge colour; below 1 taken as 1",
     kAtLeastOne},
    {Fetch::IntOr, Role::Amount, 1000, "sigma", "blur standard deviation in thousandths; 0 acts as 1"},
    {Fetch::IntOr, Role::Radius, 1, "radius", "blur radius r (taps -r..r); below 1 taken as 1", kAtLeastOne},
    kEdgeCleanupParam,
    {Fetch::IntOr, Role::GrayMode, 0, "mode",
     "channel combination: 0 weighted, 1 blue, 2 green, 3 red, 4 largest, 5 mean, 6 smallest, 7 root mean square; "
     "other values 0"},
};

// Edges where a pixel is darker than the mean of its neighbourhood.
std::int32_t Edge_Average_Move(HostInfo* host);
// Edges where a pixel is darker than a Gaussian blur of the picture.
std::int32_t Edge_UnsharpMask(HostInfo* host);

}  // namespace tessera
