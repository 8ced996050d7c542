// What the drawing commands share: the pixel rows of a screen for the
// drawing platform, the pen and brush of one call, angles and vertices.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "platform/platform.hpp"

namespace tessera::draw {

// The pixel buffer of a screen as the drawing platform takes it.
platform::PixelRows rows_of(const ScreenRecord& screen);

// A start angle or spread in thousandths of a degree as radians:
// π / (180 / (a × 0.001)), and 0 for 0.
double angle_radians(std::int32_t thousandths);

// A double converted with saturation to the 32-bit range (rounded toward
// zero inside it).
std::int32_t saturate(double v);
std::int32_t saturate(std::int64_t v);

// The point at angle t (0 straight up, clockwise on screen) on the circle of
// radius r around (cx, cy): (trunc(cx + r sin t + 0.5), trunc(cy − r cos t +
// 0.5)), saturated.
platform::Point circle_point(std::int32_t cx, std::int32_t cy, std::int32_t r, double t);

// The pen of a command with pen parameters: below width 1 the null pen
// (style 5, width 0, colour 0) whatever the style and colour.
TesseraHandle make_outline_pen(std::int32_t style, std::int32_t width, std::uint32_t gdi_colour);

// A pen and a brush created for one call, selected into the screen's memory
// context, and selected out and deleted when it ends. Either may be null
// (not created: nothing selected).
class CallObjects {
 public:
  CallObjects(ScreenRecord& screen, TesseraHandle pen, TesseraHandle brush);
  ~CallObjects();
  CallObjects(const CallObjects&) = delete;
  CallObjects& operator=(const CallObjects&) = delete;

 private:
  ScreenRecord& screen_;
  TesseraHandle pen_, brush_, old_pen_ = nullptr, old_brush_ = nullptr;
};

}  // namespace tessera::draw
