// Oil paint: around each pixel five candidate regions are scored for
// uniformity, the most uniform one wins (ties to the earlier region), and the
// pixel becomes the mean colour of that region, posterised.
//
// Offsets are (dx, dy) in buffer coordinates: dx columns to the right, dy
// memory rows forward (upwards on the screen). Regions 0..4 in the tie order:
// 0 centred, 1 towards +dx, 2 towards +dy, 3 towards −dx, 4 towards −dy.
// Region pixels outside the picture are left out; every region holds (0, 0).
//
// Per pixel: each region's score over its inside pixels, the best starting at
// 1000000 and replaced only by a strictly smaller score; the chosen region's
// channel sums divided by its inside count (integer division); posterise().
#pragma once

#include <cstdint>
#include <span>

#include <tessera/abi.h>

#include "effect/rows.hpp"
#include "host/params.hpp"
#include "host/pixels.hpp"
#include "host/row_hook.hpp"

namespace tessera::effect {

struct Offset {
  int dx, dy;
};

// The five regions of one size, each a list of distinct offsets.
struct Regions {
  static constexpr int kMaxPixels = 141;
  Offset offsets[5][kMaxPixels];
  int count = 0;  // offsets a region
};

// The sparse regions of the easy form: selector 1..6 (every other value: the
// 9-pixel regions). Region 0 is the 3 x 3 square with rays, region 1 a fan
// towards +dx; region 2 holds (dy, dx), region 3 (−dx, dy) and region 4
// (dy, −dx) for every (dx, dy) of region 1.
Regions easy_regions(std::int32_t selector);

// The solid regions: D(k), the offsets with |u|, |v| <= k and |u| + |v| <= k + 1,
// centred at (0, 0), (k, 0), (0, k), (−k, 0), (0, −k); k = selector + 1 for
// selector 1..6, otherwise 1.
Regions solid_regions(std::int32_t selector);

// The easy form: the score is the range (largest − smallest, trackers from 0
// and 255) of the luminance (601 G + 306 R + 117 B) >> 10, which luma (W x H
// bytes, memory rows packed) receives first. after_row runs after every row.
void oil_paint_easy(ConstPixelView src, PixelView dst, const Regions& regions, std::int32_t level, std::uint8_t* luma,
                    RowHook after_row);

// The full form: the score is the sum of the three channel ranges. Before each
// row before_row runs (a true result stops the paint: returns false, the rows
// before stay written); after_row runs after every row. Returns true when done.
bool oil_paint(ConstPixelView src, PixelView dst, const Regions& regions, std::int32_t level, RowHook before_row,
               RowHook after_row);

}  // namespace tessera::effect

namespace tessera {

inline constexpr ParamDesc kEffectOilPaintEasyParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Option, 5, "size",
     "region size 1..6: 13, 21, 25, 33, 41 or 49 pixels a region; other values 9 pixels"},
    kPosteriseParam(5),
    kProgressParam,
};

inline constexpr ParamDesc kEffectOilPaintParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Option, 0, "size",
     "region size 1..6: 21, 37, 57, 81, 109 or 141 pixels a region; other values 9 pixels (the 3 x 3 square)"},
    kPosteriseParam(0),
    {Fetch::IntOr, Role::AbortScreen, 0, "abort",
     "screen whose window must be in front for the Escape abort; -1 or an id naming no screen: none"},
    kProgressParam,
};

std::int32_t Effect_OilPaint_Easy(HostInfo* host);
std::int32_t Effect_OilPaint(HostInfo* host);

}  // namespace tessera
