// Mosaic: cells of cw x ch pixels inside a rectangle take their mean colour,
// limited to the non-black pixels of a mask when one is given, with an
// optional 3 x 3 Gaussian softening of the pure-white mask pixels afterwards.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "effect/common.hpp"
#include "host/params.hpp"
#include "host/pixels.hpp"

namespace tessera::effect {

// The cells, in picture coordinates (y counted from the top): cell rows start
// at y0, y0 + ch, ... while below y0 + h, cell columns at x0, x0 + cw, ...
// while below x0 + w; a cell whose start lies outside the picture is skipped
// whole. Its members are the pixels of rows y..y + ch − 1 and columns
// x..x + cw − 1 below H, W, y0 + h and x0 + w. Without a mask every member
// contributes; with one, T counts the members and only those whose mask pixel
// is not black contribute (n of them). A cell with n = 0 is left as it is, and
// so is one with T > 2n when there is a mask and sigma is 0. Otherwise the
// channel sums divided by n (integer division) are written to every member, or
// with a mask and a non-zero sigma only to the contributing ones. Works in
// place (dst may be src); mask may be null.
struct MosaicCells {
  int cw = 2, ch = 2;
  std::int64_t x0 = 0, y0 = 0, w = 0, h = 0;
  bool mask_limits_writes = false;  // a mask and a non-zero sigma
};
void mosaic_cells(ConstPixelView src, PixelView dst, ConstPixelView mask, const MosaicCells& cells);

// The softening: every pixel of the rectangle (inside the picture) whose mask
// pixel is pure white becomes the 3 x 3 Gaussian mean of copy (filter/gauss.hpp).
void mosaic_soften(ConstPixelView copy, PixelView dst, ConstPixelView mask, const MosaicCells& cells, double sigma);

}  // namespace tessera::effect

namespace tessera {

inline constexpr ParamDesc kEffectMosaicParams[] = {
    {Fetch::Int, Role::SourceScreen, 0, "source", "source screen id; may be the active screen"},
    {Fetch::Int, Role::Size, 0, "cell_width", "cell width; below 2 taken as 2", Range{2, INT32_MAX}},
    {Fetch::Int, Role::Size, 0, "cell_height", "cell height; below 2 taken as 2", Range{2, INT32_MAX}},
    {Fetch::IntOr, Role::Position, 0, "x", "rectangle left"},
    {Fetch::IntOr, Role::Position, 0, "y", "rectangle top, in rows from the top"},
    with_size_default({Fetch::IntOr, Role::Size, 0, "width", "rectangle width"}, SizeDefault::Width),
    with_size_default({Fetch::IntOr, Role::Size, 0, "height", "rectangle height"}, SizeDefault::Height),
    {Fetch::IntOr, Role::Screen, 0, "mask",
     "mask screen of the source's size: cells take the mean of their non-black pixels; 0 none"},
    {Fetch::IntOr, Role::Amount, 0, "sigma",
     "with a mask: softening sigma in thousandths for the pure-white mask pixels, cells then painted only inside "
     "the mask; 0 none, cells less than half inside the mask left as they are"},
};

std::int32_t Effect_Mosaic(HostInfo* host);

}  // namespace tessera
