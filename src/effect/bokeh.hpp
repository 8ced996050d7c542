// Focus blur: a depth value per pixel (the depth screen's blue byte) gives a
// blur size 0..100 through a table; sizes above 0 blur the pixel with the
// shape of that size drawn on a kernel sheet, in the light domain
// (common.hpp); pixels below the in-focus band spill their shape over pixels
// behind them, and an optional pass softens the seams between sizes.
//
// Positions are buffer coordinates (column, memory row). h(z) = (z + 1) / 2.
// The shape of size z is the (2h + 1)^2 box of the sheet whose first pixel is
// at column c(z) (0 for even z, sheet width / 2 − 1 for odd z) and memory row
// h² − 1; the weight of offset (dx, dy) from its centre is the sheet pixel at
// column c(z) + h + dx, row h² − 1 + h + dy (blue, green, red: the weights of
// the three channels); pixels outside the sheet are black (weight 0).
#pragma once

#include <array>
#include <cstdint>

#include <tessera/abi.h>

#include "effect/common.hpp"
#include "effect/rows.hpp"
#include "host/params.hpp"
#include "host/pixels.hpp"
#include "host/row_hook.hpp"

namespace tessera::effect {

// The blur size of every depth value, for scale k (1..100), focus F, half
// width D and the steps below (pl) and above (pu) the band: f(p) = 0.1 below
// −9, 1.9 above 9, 1 + 0.1 p otherwise; ÷ integer division toward zero, in
// 64 bits, by max(1, 256 − D):
//   v > F + D: n = (k v − k D − k F) ÷ (256 − D), size 1 + trunc(clamp(f(pu) n, 0, 99));
//   v < F − D: n = (k (F − v) − k D) ÷ (256 − D), size 1 + trunc(clamp(f(pl) n, 0, 99));
//   otherwise 0 (in focus).
std::array<std::uint8_t, 256> bokeh_sizes(std::int32_t k, std::int32_t focus, std::int32_t half_width,
                                          std::int32_t step_below, std::int32_t step_above);

struct BokehSettings {
  std::array<std::uint8_t, 256> sizes{};
  std::int64_t band_low = 0;  // F − D: pixels whose depth is below it spread
  std::int32_t seam = 0;      // seam softening 1..3, other values none
};

// own receives the size of every pixel (W x H bytes, memory rows packed) from
// its depth (the depth view's blue byte, read before anything is written);
// map receives the sizes that reach each pixel. Steps:
//  1. map = own.
//  2. Every pixel c (memory order) of size z > 0 whose depth is below F − D
//     raises map(t) to at least z for each t = c + (dx, dy), |dx|, |dy| <= h(z),
//     inside, whose shape pixel of size z is not black, whose depth is above
//     c's and whose own size plus 1 is below z.
//  3. Rows in memory order, before_row first (true: stop, return false; rows
//     before stay written). m = map(c), z = own(c):
//     m = z = 0: the source pixel;
//     m = z: the own gather: the log mean over the shape of size z of the
//       inside neighbours n, skipping those with map(n) < z outside their own
//       reach (h(map(n)) below |dx| or |dy|); fallback the source pixel;
//     m != z: c1 = the source pixel (z = 0) or its own gather, then the spread
//       gather over the shape of size m: a neighbour with map(n) >= m or
//       within its own reach gives its source value (direct), any other one
//       c1 (a substitute); d and t count the direct and substitute taps of
//       non-zero weight; with r the log mean (fallback c1), the output is
//       trunc((r d + c1 t) × (1 / (d + t))), exactly r when t = 0, c1 when
//       d = 0 or r = c1 or d + t = 0.
// Returns true when done.
bool bokeh_gather(ConstPixelView src, PixelView dst, ConstPixelView sheet, ConstPixelView depth, std::uint8_t* own,
                  std::uint8_t* map, const BokehSettings& s, const LightTable& t, RowHook before_row);

// Whether seam mode `mode` (1, 2, 3) softens pixel (x, y): some inside ring
// neighbour n has map(n) − map(c) > 1 or own(n) − own(c) > 1 (mode 1), the
// reverse differences (mode 2), or either absolute difference (mode 3).
bool seam_triggers(std::int32_t mode, const std::uint8_t* own, const std::uint8_t* map, int width, int height, int x,
                   int y);

// The seam pass: every triggered pixel becomes the linear weighted mean of its
// 3 x 3 neighbours inside the picture in copy (dst's gathered picture), with
// weight (dx + 1, dy + 1) of the sheet's block at columns 0..2, rows 0..2 for
// offset (dx, dy), rows dy = −1..1 and in each dx = −1..1; per channel the
// truncated quotient, exactly the value when every tap of non-zero weight
// holds it, the gathered value when the weights add up to 0.
void bokeh_seams(ConstPixelView copy, PixelView dst, ConstPixelView sheet, const std::uint8_t* own,
                 const std::uint8_t* map, std::int32_t mode);

}  // namespace tessera::effect

namespace tessera {

inline constexpr ParamDesc kEffectPuntBokehParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Screen, 25, "sheet",
     "kernel sheet screen: one shape a blur size (even sizes down the left edge, odd ones from the middle column); "
     "pixels beyond it weigh 0"},
    {Fetch::IntOr, Role::Screen, 26, "depth", "depth screen of the source's size: its blue byte is the depth"},
    kLightStrengthParam,
    {Fetch::IntOr, Role::Count, 1, "scale", "blur scale k, 1..100", Range{1, 100}},
    {Fetch::IntOr, Role::Level, 0, "focus", "focus depth F"},
    {Fetch::IntOr, Role::Level, 0, "band", "in-focus half width D: depths F - D..F + D stay sharp"},
    {Fetch::IntOr, Role::Amount, 0, "below",
     "size factor step below the band: factor 1 + step / 10, -9..9 (beyond, 0.1 or 1.9)"},
    {Fetch::IntOr, Role::Amount, 0, "above",
     "size factor step above the band: factor 1 + step / 10, -9..9 (beyond, 0.1 or 1.9)"},
    {Fetch::IntOr, Role::Option, 0, "seam",
     "seam softening: 1 next to larger sizes, 2 next to smaller ones, 3 both; other values none"},
    kProgressParam,
};

std::int32_t Effect_Punt_Bokeh(HostInfo* host);

}  // namespace tessera
