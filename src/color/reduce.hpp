// Colour reduction: a picture reduced by a colour mode into a target picture
// and a colour map.
#pragma once

#include <cstdint>
#include <span>

#include <tessera/abi.h>
#include "color/modes.hpp"

#include "host/frame.hpp"
#include "host/pixels.hpp"

namespace tessera::color {

// Element of a colour map (column-major, top row first) for column x and
// picture row y counted from the top, in a picture of height h.
constexpr std::int64_t colour_map_index(int x, int y, int h) { return static_cast<std::int64_t>(x) * h + y; }

// Reads every pixel of src; writes every pixel of dst (same size, another
// buffer) and every element of map (width x height elements, column-major, top
// row first) with the reduced colour. Each channel is reduced on its own by
// the mode's rule under the spread: plain; ordered with the dither index of
// (picture row from the top, column); or error diffusion in memory order
// (bottom row first, each row left to right) through rows, which must be
// taken for src.width pixels. Padding bytes of dst are not written.
void reduce_picture(ConstPixelView src, PixelView dst, std::span<std::int32_t> map, const ColourMode& mode,
                    Spread spread, ErrorRows* rows);

// Reads every pixel of src and writes its colour value, unchanged, to map
// (column-major, top row first): what colour reduction does for a mode number
// the mode table does not list.
void copy_colours_to_map(ConstPixelView src, std::span<std::int32_t> map);

}  // namespace tessera::color

namespace tessera {

inline constexpr ParamDesc kGetColorParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Option, 0, "mode",
     "colour mode: 1 (16 levels), 216 (6 levels), 2, 4, 8 to 13 (bit counts), 3, 5, 6, 7 (equal steps); any "
     "other value copies colours unchanged"},
    {Fetch::IntOr, Role::Option, 0, "method", "dither method: 1 ordered, 2 error diffusion, any other value plain"},
    {Fetch::Variable, Role::MapOutput, 0, "colours",
     "integer array of at least width x height elements; receives the reduced colours, column-major, top row first"},
};

// Reduces the source's colours into the active screen and a colour map; no repaint.
std::int32_t Get_Color(HostInfo* host);

}  // namespace tessera
