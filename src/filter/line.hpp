// Line-preserving smoothing: a line strength per pixel, then a 3 × 3 mean or
// median that keeps line pixels and keeps them out of their neighbours.
//
// Strength: gray levels in mode 0; e = the largest (g_i − g) over the
// in-picture 8-neighbours, at least 0; S = k × e (64 bits) clamped to 0..255,
// so a negative gain acts as 0. t is the number of in-picture neighbours.
// Filter_KORVANEL, per channel (C the pixel's, C_i a neighbour's):
//   S > 160: a copy when a neighbour has S_i > 160, otherwise
//     (Σ C_i + t × C) / (2t);
//   S <= 160: a = t when S >= 63, else (t + 1) >> 1; over the u neighbours
//     with S_i < 127: (Σ C_i + a × C) / (u + a).
//   A pixel without neighbours (t = 0) is copied.
// Filter_KORVANEL_Median: the pixel and its in-picture neighbours are
// collected (the pixel first); a line pixel (S > T) is copied when more than
// L collected pixels are line pixels and otherwise takes the median; another
// pixel takes the median with every line neighbour's value replaced by its
// own. The median is the value at position floor(n / 2) from the largest.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "filter/rows.hpp"
#include "host/pixels.hpp"

namespace tessera::filter {

// The strength map from the source; gray and strength: width × height bytes
// each, rows in memory order.
void line_strengths(ConstPixelView src, std::int32_t gain, std::uint8_t* gray, std::uint8_t* strength);

void line_mean(ConstPixelView src, PixelView dst, const std::uint8_t* strength);
void line_median(ConstPixelView src, PixelView dst, const std::uint8_t* strength, std::int32_t threshold,
                 std::int32_t limit);

}  // namespace tessera::filter

namespace tessera {

inline constexpr ParamDesc kFilterKorvanelParams[] = {kSourceNotActiveParam, kLineGainParam};
inline constexpr ParamDesc kFilterKorvanelMedianParams[] = {
    kSourceNotActiveParam,
    kLineGainParam,
    {Fetch::IntOr, Role::Level, 128, "threshold", "line threshold T: a pixel with a strength above T is a line pixel"},
    {Fetch::IntOr, Role::Count, 1, "limit",
     "line pixel limit L: a line pixel among more than L line pixels of its 3 x 3 is copied"},
};

std::int32_t Filter_KORVANEL(HostInfo* host);
std::int32_t Filter_KORVANEL_Median(HostInfo* host);

}  // namespace tessera
