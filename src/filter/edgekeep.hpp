// Edge-keeping smoothing: of nine small regions around each pixel, the one
// whose gray levels (mode 0) differ least from the pixel's is averaged with
// the pixel.
//
// Per pixel with gray level g: for each region k, c_k its in-picture pixels
// and D_k = (Σ |g − g_i|) / c_k (integers); region 0 first, then 1..8 in turn
// (regions without an in-picture pixel skipped), a strictly smaller D_k wins.
// With E the chosen region's in-picture pixels and n its nominal size (9 for
// region 0, 7 for the others), d = trunc(E × w / n) + 1 and each channel is
// (Σ region values + d × p) / (E + d). A weight below 0 acts as 0 (d >= 1); a
// pixel without any neighbour in the picture is copied. Offsets are (column,
// memory row), row + 1 the next row in memory.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "filter/rows.hpp"
#include "host/pixels.hpp"

namespace tessera::filter {

// gray: width × height bytes of room for the gray levels.
void edge_keep_smooth(ConstPixelView src, PixelView dst, std::int32_t weight, std::uint8_t* gray);

}  // namespace tessera::filter

namespace tessera {

inline constexpr ParamDesc kFilterEdgeKeepSmoothParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Amount, 5, "weight",
     "centre weight w: the pixel counts trunc(E w / n) + 1 against the E pixels of its region; below 0 acts as 0"},
};

std::int32_t Filter_EdgeKeepSmooth(HostInfo* host);

}  // namespace tessera
