// Dotted and animated frames: one-pixel rectangular frames of black and
// white pixels written straight into the active screen's pixel buffer (no
// pen). The corners (x1, y1) and (x2, y2) default to the whole picture, so
// both commands look the active screen up before they fetch. Frames that
// reach outside the picture are clipped pixel by pixel: each pixel inside
// gets the colour the whole frame would give it. No repaint.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/params.hpp"
#include "host/pixels.hpp"

namespace tessera::draw {

// Draw_1dotFrame's pixels: step i of a side is black when i is even, white
// when odd. The horizontal sides (rows y1 and y2) run from x2 towards x1,
// then the vertical sides (columns x2 and x1) from y2 towards y1, so that
// the vertical pass wins at the corners.
void one_dot_frame(PixelView view, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

// The side length abs(b − a) + 1 in 64 bits, saturated at 2^31 − 1.
std::int32_t side_length(std::int32_t a, std::int32_t b);

// Draw_Animation_DotFrame's pixels with dash length dash (>= 1) and phase:
// a counter q starts at the phase on each of two paths from the top-left
// corner; before each pixel q > 2L − 1 makes q = 0; the pixel is white when
// q < L, black otherwise; then q = q + 1. Path one: the top side (when
// x1 < x2) from x1 to x2 − 1, then the right side (when y1 <= y2) from y1 to
// y2. Path two: the left side (when y1 < y2) from y1 to y2 − 1, then the
// bottom side (when x1 <= x2) from x1 to x2.
void animation_dot_frame(PixelView view, std::int32_t dash, std::int32_t phase, std::int32_t x1, std::int32_t y1,
                         std::int32_t x2, std::int32_t y2);

// Whether pixel number j of a path (from 0) is white.
bool dash_white(std::int64_t dash, std::int64_t phase, std::int64_t j);

}  // namespace tessera::draw

namespace tessera {

// The far corner's defaults follow the active screen's size: an omitted x2 is
// the picture's width − 1, an omitted y2 its height − 1 (-1 without a screen).
inline constexpr ParamDesc kDrawFrameX1Param{Fetch::IntOr, Role::Position, 0, "x1", "first corner's column"};
inline constexpr ParamDesc kDrawFrameY1Param{Fetch::IntOr, Role::Position, 0, "y1", "first corner's row"};
inline constexpr ParamDesc kDrawFrameX2Param =
    with_size_default({Fetch::IntOr, Role::Position, -1, "x2", "second corner's column"}, SizeDefault::LastColumn);
inline constexpr ParamDesc kDrawFrameY2Param =
    with_size_default({Fetch::IntOr, Role::Position, -1, "y2", "second corner's row"}, SizeDefault::LastRow);

inline constexpr ParamDesc kDraw1dotFrameParams[] = {
    kDrawFrameX1Param,
    kDrawFrameY1Param,
    kDrawFrameX2Param,
    kDrawFrameY2Param,
    {Fetch::Variable, Role::MapOutput, 0, "width_out", "integer variable: pixels of a horizontal side, |x2 − x1| + 1"},
    {Fetch::Variable, Role::MapOutput, 0, "height_out", "integer variable: pixels of a vertical side, |y2 − y1| + 1"},
};
inline constexpr ParamDesc kDrawAnimationDotFrameParams[] = {
    {Fetch::IntOr, Role::Size, 3, "dash", "dash length L: L white, then L black pixels", kAtLeastOne},
    kDrawFrameX1Param,
    kDrawFrameY1Param,
    kDrawFrameX2Param,
    kDrawFrameY2Param,
    {Fetch::IntOr, Role::Amount, 0, "phase",
     "phase P: 0..2L − 1 shift the dashes, 2L and above act as 0, a negative P gives extra white steps"},
};

std::int32_t Draw_1dotFrame(HostInfo* host);
std::int32_t Draw_Animation_DotFrame(HostInfo* host);

}  // namespace tessera
