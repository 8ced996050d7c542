/*
 * Turns screen records, angles and radii into what the drawing platform takes, and ties a pen and
 * brush to the scope of one call. Vertices go through circle_point, which works in doubles and
 * leaves the narrowing to saturate. CallObjects owns the handles it is given, so callers create
 * them inline and never delete them.
 */
#include "draw/context.hpp"

#include <cmath>
#include <limits>

#include "host/screen.hpp"

namespace tessera::draw {

platform::PixelRows rows_of(const ScreenRecord& s) {
  if (s.pixels == nullptr || s.width <= 0 || s.height <= 0) return {};
  const PixelView view = pixels_of(s);
  // Rows are handed over from the top one, so the step to the next row is the negated stride.
  return {view.row_from_top(0), view.width, view.height, -view.stride};
}

double angle_radians(std::int32_t a) {
  if (a == 0) return 0;
  // For example 90000 gives 180 / 90 = 2, hence π / 2.
  return 3.141592653589793 / (180 / (static_cast<double>(a) * 0.001));
}

std::int32_t saturate(double v) {
  // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::int32_t saturate(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

platform::Point circle_point(std::int32_t cx, std::int32_t cy, std::int32_t r, double t) {
  const double rr = static_cast<double>(r);
  // Adding 0.5 before truncation rounds to nearest for non-negative results only: 5.5 + 0.5 gives
  // 6, but −3.7 + 0.5 gives −3.
  return {saturate(static_cast<double>(cx) + rr * std::sin(t) + 0.5),
          saturate(static_cast<double>(cy) - rr * std::cos(t) + 0.5)};
}

TesseraHandle make_outline_pen(std::int32_t style, std::int32_t width, std::uint32_t gdi_colour) {
  if (width < 1) return platform::create_pen(platform::kPenNull, 0, 0);
  return platform::create_pen(style, width, gdi_colour);
}

CallObjects::CallObjects(ScreenRecord& screen, TesseraHandle pen, TesseraHandle brush)
    : screen_(screen), pen_(pen), brush_(brush) {
  if (pen_ != nullptr) old_pen_ = platform::select_object(screen_, pen_);
  if (brush_ != nullptr) old_brush_ = platform::select_object(screen_, brush_);
}

CallObjects::~CallObjects() {
  // The previous objects go back in first, because GDI does not delete a pen or brush that is
  // still selected.
  if (brush_ != nullptr) platform::select_object(screen_, old_brush_);
  if (pen_ != nullptr) platform::select_object(screen_, old_pen_);
  platform::delete_object(brush_);
  platform::delete_object(pen_);
}

}  // namespace tessera::draw
