// The portable memory context's raster rules: which pixels a line, polygon,
// rectangle, ellipse and hatched fill cover, written into a pixel buffer. The
// Windows backend draws with them too where the system's layer would take
// too long (ellipse boxes reaching far beyond the picture).
//
// Rules (the pixel (x, y) is the point (x, y), nothing is offset by half a
// pixel):
// - One-pixel lines step along the major axis (|dx| >= |dy|: x) from the
//   start point, drawn, to the end point, left out; the minor coordinate is
//   the exact one rounded to nearest, exact halves to the smaller coordinate.
//   Dashed pens run their pattern (in pixels, from the first dash) along the
//   steps of one call; gaps are left alone or, with an opaque background,
//   painted in the background colour.
// - Fills: the pixel (x, y) is filled when the point is inside; on each row
//   the span runs from ceil(x_left) to ceil(x_right) - 1 and an edge counts
//   for the rows ymin <= y < ymax (left and top edges in, right and bottom
//   out); alternate is even-odd, winding non-zero. The fill comes first, the
//   outline over it.
// - Wide pens (width >= 2) are centred on the path: each segment is the
//   quadrilateral of its two sides moved by half the width across it, the
//   offset of the side towards larger x rounded away from the path and the
//   other's to the nearest whole pixel (halves up), filled by the rule above;
//   every vertex (ends included) gets the pen's dot, the filled ellipse of
//   the width's box; dashed styles draw solid.
// - Ellipses: on the box l..r-1, t..b-1; each column takes the row nearest
//   the curve and each row the column nearest to it; the pixels so taken are
//   the outline, and the fill covers the rows from the outline on one side to
//   the outline on the other. Dashes run along the outline pixels from the
//   rightmost one of the centre row counter-clockwise. A wide pen strokes
//   the outline pixels as a closed path, in order around the centre; an
//   inside frame first moves the path inwards (crossing over on boxes
//   narrower than the pen).
// - Hatches are 8 x 8 patterns anchored to the picture's top-left pixel.
// Spans are clipped to the picture before they are walked, lines to the
// steps that fall inside: the cost follows the picture, not the coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.hpp"

namespace tessera::platform::raster {

struct Colour {
  std::uint8_t blue = 0, green = 0, red = 0;
};

// A GDI colour value (red in the low byte) as pixel bytes; a palette index
// (bit 24) has no palette to resolve it here and draws black.
Colour colour_of(std::uint32_t gdi_colour);

struct Pen {
  std::int32_t style = kPenSolid;  // kPenNull draws nothing
  std::int32_t width = 0;          // <= 1: one-pixel lines
  Colour colour;
};

struct Brush {
  std::int32_t style = kBrushSolid;  // kBrushHollow fills nothing
  std::int32_t hatch = 0;
  Colour colour;
};

struct Canvas {
  PixelRows rows;
  bool opaque = false;  // background mode: gaps of hatches and dashes painted
  Colour background;
};

struct Point64 {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// Lines along the points with the pen: one-pixel lines leave out the end of
// each segment (a closed path also joins the last point to the first); wide
// pens draw every segment with both ends. The dash pattern starts once.
void stroke(const Canvas& canvas, const Pen& pen, const Point64* points, std::size_t count, bool closed);

// The polygon's inside by the fill mode (kAlternate, kWinding) with the
// brush. Draws nothing when no memory is left for its edges.
void fill_polygon(const Canvas& canvas, const Brush& brush, const Point* points, std::size_t count,
                  std::int32_t fill_mode);

// left <= x < right, top <= y < bottom with the brush.
void fill_box(const Canvas& canvas, const Brush& brush, std::int64_t left, std::int64_t top, std::int64_t right,
              std::int64_t bottom);

// A rectangle and an ellipse on the box (corners in order: left < right,
// top < bottom).
void rectangle(const Canvas& canvas, const Pen& pen, const Brush& brush, std::int64_t left, std::int64_t top,
               std::int64_t right, std::int64_t bottom);
void ellipse(const Canvas& canvas, const Pen& pen, const Brush& brush, std::int64_t left, std::int64_t top,
             std::int64_t right, std::int64_t bottom);

void pixel(const Canvas& canvas, std::int64_t x, std::int64_t y, Colour colour);

}  // namespace tessera::platform::raster
