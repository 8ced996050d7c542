// JPEG block-noise smoothing on the 8 × 8 block grid.
//
// Grid: with ox, oy the offsets mapped into 0..7, block edges lie before the
// columns x with (x + ox) mod 8 = 0 and before the picture rows y (counted
// from the top) with (y + oy) mod 8 = 0.
// 1. Activity: per block and channel, A_c = the largest (neighbour − pixel)
//    over the block's pixels and their in-picture neighbours (the four edge
//    neighbours, or all eight), at least 0.
// 2. Smoothing, every pixel of the source: t_c = A_c × H / 20; a copy when
//    every A_c or every t_c is 0, otherwise the Gaussian ray smoothing
//    (rays.hpp) accepting ray pixels with |d_c| < t_c in every channel. A
//    refused ray pixel brighter than the centre in all three channels (a
//    bright outlier) has its counter raised.
// 3. First repair (second stage on, method 1..3): each counted pixel, s the
//    source and p the result, becomes (p + s) / 2, (p n + s) / (n + 1) or
//    (E s + (255 − E) p) / 255 (E the source's Sobel strength); its counter
//    is cleared.
// 4. Block-edge smoothing (second stage on): the result is copied whole into
//    the source's buffer (the smoothed copy). A pixel in the first or last
//    column or row of its block where that block edge is not the picture's
//    edge gets D_c = the largest |difference| to its neighbours across block
//    edges; when some D_c is not 0 the ray smoothing runs on the smoothed copy,
//    accepting |d_c| <= D_c in every channel with the largest |d_c| <= L.
// 5. Final repair: each counted pixel, s from the source's buffer, by method
//    1..3 as above, 4: (p + m) / 2 with m the integer mean of s and its
//    in-picture neighbours, 5: (p (255 − E) + m9 E) / 255 with m9 the sum of
//    s and its eight neighbours (borders as for E) divided by 9.
// Every division is an integer division truncating toward zero.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "filter/rays.hpp"
#include "filter/rows.hpp"

namespace tessera::filter {

struct JpegOptions {
  bool four_neighbours = false;  // activity over the edge neighbours only
  std::int32_t factor = 5;       // H
  std::int64_t r = 1;            // steps along a ray, >= 1
  bool second_stage = false;
  std::int32_t limit = 35;  // L
  std::int32_t method = 0;
  int column_offset = 0, row_offset = 0;  // 0..7
};

// A grid offset mapped into 0..7.
inline int grid_offset(std::int32_t v) { return (v % 8 + 8) % 8; }

// source: the picture read, overwritten by stage 4 (the source screen's
// buffer or a private copy of it); planes: three width × height byte blocks;
// counters: width × height zeroed integers.
void jpeg_smooth(PixelView source, PixelView dst, const JpegOptions& o, const RayTables& t,
                 std::uint8_t* const planes[3], std::int32_t* counters);

}  // namespace tessera::filter

namespace tessera {

inline constexpr ParamDesc kFilterJpeg2GaussRgb3Params[] = {
    {Fetch::IntOr, Role::SourceScreen, 3, "source",
     "source screen id; may be the active screen; with the second stage on its buffer is left holding the smoothed "
     "copy"},
    {Fetch::IntOr, Role::Option, 0, "neighbours",
     "activity neighbours: 1 the four edge neighbours, other values all eight"},
    kSigmaParam,
    {Fetch::IntOr, Role::Amount, 5, "factor", "threshold factor H: the thresholds are activity x H / 20"},
    {Fetch::IntOr, Role::Radius, 1, "reach", "reach r, steps along each ray; below 1 taken as 1", kAtLeastOne},
    {Fetch::IntOr, Role::Option, 0, "second", "1 or more adds the first repair and the block-edge smoothing"},
    {Fetch::IntOr, Role::Level, 35, "limit", "block-edge step limit L: the largest channel difference taken there"},
    {Fetch::IntOr, Role::Option, 0, "repair",
     "repair of bright outliers: 1 half way to the source, 2 by the count, 3 by the edge strength, 4 towards the local "
     "mean, 5 towards the local mean by the edge strength; other values none"},
    {Fetch::IntOr, Role::Position, 0, "column_offset", "block grid column offset, taken modulo 8 into 0..7"},
    {Fetch::IntOr, Role::Position, 0, "row_offset", "block grid row offset from the top, taken modulo 8 into 0..7"},
};

std::int32_t Filter_JPEG2_Gauss_RGB3(HostInfo* host);

}  // namespace tessera
