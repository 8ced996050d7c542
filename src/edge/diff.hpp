// Neighbour-difference edges: brighter neighbours beyond a threshold, the
// range of a neighbourhood, and how far the brightest neighbour exceeds the
// pixel (gray or per channel). Neighbours outside the picture are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include <tessera/abi.h>

#include "edge/frame.hpp"
#include "host/pixels.hpp"

namespace tessera::edge {

// Edge_Diff's test of pixel (x, y) of px: one of the cross neighbours inside
// the picture, tried in the order (1, 0), (0, 1), (−1, 0), (0, −1), is
// brighter than it by more than d in some channel (signed differences).
bool diff_is_edge(ConstPixelView px, int x, int y, std::int32_t d);

// Clean-up 0: every edge pixel of screen is set to the edge colour as soon as
// it is found, so later tests read earlier paint (the source may be the
// screen itself). Otherwise every edge pixel of src is marked in flags
// (W × H bytes), the marks are cleaned up (isolated pixels; with cleanup >= 2
// also isolated pairs) and the marked pixels of dst set to the edge colour.
void diff_paint_at_once(ConstPixelView src, PixelView dst, std::int32_t d, std::uint32_t edge);
void diff_marked(ConstPixelView src, PixelView dst, std::int32_t d, std::int32_t cleanup, std::uint32_t edge,
                 std::uint8_t* flags);

// The largest and smallest level over a pixel and its neighbours (the cross
// for r <= 0, the clipped (2r + 1)² square otherwise) of a packed W × H
// plane, the straightforward way.
struct Extremes {
  int hi = 0, lo = 0;
};
Extremes extremes_at(const std::uint8_t* gray, int width, int height, int x, int y, std::int32_t r);

// Edge_Range (range = true): s = ((hi − lo) × g) / 3; Edge_KORVANEL: hi − p,
// times g; both 64-bit, painted with ramp entry min(s, 255) when s >= 1.
// scratch: 2 × W bytes (the square's column extremes, found separably).
void range_edges(const std::uint8_t* gray, int width, int height, std::int32_t r, std::int64_t gain, bool range,
                 const EdgeRamp& ramp, PixelView dst, std::uint8_t* scratch);

// The same for r >= 1 with the window extremes in constant time per pixel
// whatever the radius (van Herk / Gil-Werman blocks of 2r + 1, over the rows
// first, then over the columns), and every pixel written: strength 0 with
// ramp entry 0, so dst holds the ramp's background (the cleared screen).
// r <= 0 goes to range_edges. scratch: range_scratch_bytes(W, r) bytes.
std::size_t range_scratch_bytes(int width, std::int32_t r);
void range_edges_sliding(const std::uint8_t* gray, int width, int height, std::int32_t r, std::int64_t gain, bool range,
                         const EdgeRamp& ramp, PixelView dst, std::uint8_t* scratch);

// Edge_KORVANEL_RGB: per channel the largest excess of a neighbour over the
// pixel (each at least 0), combined by the integer gray conversion of mode,
// times g (64-bit), painted with ramp entry min(v × g, 255) when v and the
// product are at least 1. screen is painted as the pixels are found; src may
// be the screen itself. scratch: 3 × W bytes for the separable form, or null
// for the direct one (the only one when src is the screen).
void korvanel_rgb_edges(ConstPixelView src, PixelView screen, std::int32_t r, int mode, std::int64_t gain,
                        const EdgeRamp& ramp, std::uint8_t* scratch);

}  // namespace tessera::edge

namespace tessera {

inline constexpr ParamDesc kEdgeDiffParams[] = {
    kEdgeSourceParam,
    kEdgeBackgroundParam,
    kEdgeColourParam,
    {Fetch::IntOr, Role::Level, 20, "threshold",
     "difference threshold d: an edge where a cross neighbour is brighter by more than d in a channel"},
    {Fetch::IntOr, Role::Option, 0, "cleanup",
     "clean-up: 0 none; 1 and below remove isolated pixels; 2 and above also isolated pairs"},
};

inline constexpr ParamDesc kEdgeGainParamFive{Fetch::IntOr, Role::Amount, 5, "gain", "gain g; 0 or less draws nothing"};
inline constexpr ParamDesc kEdgeSquareRadiusParam{
    Fetch::IntOr,
    Role::Radius,
    1,
    "radius",
    "radius r: the (2r + 1) x (2r + 1) square; 0 or less the 4-neighbour cross; above 16 taken as 16",
    {std::numeric_limits<std::int32_t>::min(), 16}};

inline constexpr ParamDesc kEdgeRangeParams[] = {
    kEdgeSourceParam,   kEdgeBackgroundParam,   kEdgeColourParam,
    kEdgeGainParamFive, kEdgeSquareRadiusParam, kGrayModeParam,
};
inline constexpr ParamDesc kEdgeKorvanelParams[] = {
    kEdgeSourceParam,   kEdgeBackgroundParam,   kEdgeColourParam,
    kEdgeGainParamFive, kEdgeSquareRadiusParam, kGrayModeParam,
};
inline constexpr ParamDesc kEdgeKorvanelRgbParams[] = {
    kEdgeSourceParam,
    kEdgeBackgroundParam,
    kEdgeColourParam,
    kEdgeGainParamFive,
    {Fetch::IntOr, Role::Radius, 1, "radius",
     "radius r: the (2r + 1) x (2r + 1) square; 0 or less the 4-neighbour cross"},
    {Fetch::IntOr, Role::GrayMode, 0, "mode",
     "channel combination by the gray conversion: 0 weighted, 1 red, 2 green, 3 blue, 4 max, 5 mean, 6 min, 7 root "
     "mean square; other values 0"},
};

// Edges where a neighbour is brighter by more than a threshold.
std::int32_t Edge_Diff(HostInfo* host);
// Edges from the range of gray levels around each pixel.
std::int32_t Edge_Range(HostInfo* host);
// Edges from how far the brightest neighbour exceeds each pixel.
std::int32_t Edge_KORVANEL(HostInfo* host);
// The same excess per colour channel, combined.
std::int32_t Edge_KORVANEL_RGB(HostInfo* host);

}  // namespace tessera
