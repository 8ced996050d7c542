// RGB colour mixing: three equally tall bands of one picture merged channel by
// channel into the upper band.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/pixels.hpp"

namespace tessera::color {

// Bands counted in memory order: band 0 is memory rows 0..h - 1 (the bottom
// of the picture), band 1 rows h..2h - 1, band 2 rows 2h..3h - 1. For every
// row i < h and column x, the pixel of band 2 takes the blue byte of band 0
// and the green byte of band 1 and keeps its red byte. Bands 0 and 1, the rows
// above band 2 and the row padding are not touched. Needs 1 <= h and 3h <= the
// picture height.
void mix_bands_blue_green(PixelView picture, int band_height);

}  // namespace tessera::color

namespace tessera {

inline constexpr ParamDesc kRgbColorMixingParams[] = {
    {Fetch::Int, Role::Size, 0, "band", "band height h in rows; 1 or more, and 3h at most the picture height"},
};

// Merges three bands of the active screen channel by channel into the upper band.
std::int32_t RGB_Color_Mixing(HostInfo* host);

}  // namespace tessera
