// Colour reduction: a picture reduced by a colour mode into a target picture
// and a colour map.
#pragma once

#include <cstdint>
#include <span>

#include "color/modes.hpp"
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
