#include "draw/shapes.hpp"

#include <algorithm>
#include <cmath>

#include "draw/context.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"

namespace tessera::draw {

constexpr double kTwoPi = 6.283185307179586;

namespace {

constexpr double kPi = 3.141592653589793;

double vertex_angle(std::int32_t i, std::int32_t n, double start) {
  return kTwoPi * static_cast<double>(i) / static_cast<double>(n) + start;
}

// The largest integer whose square is at most v.
std::uint64_t isqrt(std::uint64_t v) {
  std::uint64_t s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
  while (s > 0 && (s > 0xFFFFFFFFu || s * s > v)) --s;
  while (s + 1 <= 0xFFFFFFFFu && (s + 1) * (s + 1) <= v) ++s;
  return s;
}

// The outline's X at row offset Y (0 <= Y <= r): the midpoint loop keeps
// e = r² − X² − Y² + X, stepping X down when e < 0, so X is the largest value
// with X² − X <= r² − Y².
std::int64_t outline_x(std::int64_t r, std::int64_t y) {
  const std::uint64_t q = static_cast<std::uint64_t>(r * r - y * y);
  return static_cast<std::int64_t>((1 + isqrt(4 * q + 1)) / 2);
}

// The filled form keeps e = r² + r − X² − Y²: its X is the largest value with
// X² <= r² + r − Y², and every row it draws reaches that far.
std::int64_t filled_x(std::int64_t r, std::int64_t y) {
  return static_cast<std::int64_t>(isqrt(static_cast<std::uint64_t>(r * r + r - y * y)));
}

}  // namespace

void regular_polygon_points(std::int32_t n, std::int32_t cx, std::int32_t cy, std::int32_t r, double start,
                            platform::Point* out) {
  for (std::int32_t i = 0; i < n; ++i) out[i] = circle_point(cx, cy, r, vertex_angle(i, n, start));
}

void star_polygon_points(std::int32_t n, std::int32_t cx, std::int32_t cy, std::int32_t outer, std::int32_t inner,
                         double start, platform::Point* out) {
  const double half = kPi / static_cast<double>(n);
  for (std::int32_t i = 0; i < n; ++i) {
    const double t = vertex_angle(i, n, start);
    out[2 * i] = circle_point(cx, cy, outer, t);
    out[2 * i + 1] = circle_point(cx, cy, inner, t + half);
  }
}

std::int32_t stargram_count(std::int32_t n) {
  if (n % 2 == 0) n += 1;
  return std::clamp(n, 5, 359);
}

void stargram_order(std::int32_t n, const platform::Point* points, platform::Point* out) {
  for (std::int32_t j = 0; j < n; ++j) out[j] = points[(j * ((n - 1) / 2)) % n];
}

void midpoint_circle_outline(ScreenRecord& screen, const platform::PixelRows& rows, std::int64_t cx, std::int64_t cy,
                             std::int64_t r, std::uint32_t colour) {
  const auto set = [&](std::int64_t x, std::int64_t y) {
    if (x >= 0 && y >= 0 && x < rows.width && y < rows.height)
      platform::set_pixel(screen, rows, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), colour);
  };
  if (r <= 0) {
    // X = r, Y = 0: the four points (cx, cy ± r), then Y >= X stops.
    set(cx, cy + r);
    set(cx, cy - r);
    return;
  }
  // The loop runs Y = 0, 1, ... and stops at the first Y >= X(Y) after the
  // points (cx ± Y, cy ± X); the points (cx ± X, cy ± Y) come for Y below it.
  std::int64_t lo = 0, hi = r;  // X(Y) − Y falls as Y grows: the first Y with Y >= X(Y)
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (mid >= outline_x(r, mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  const std::int64_t stop = lo;
  // Points (cx ± Y, cy ± X(Y)), Y <= stop: by column.
  for (std::int64_t x = 0; x < rows.width; ++x) {
    const std::int64_t y = x >= cx ? x - cx : cx - x;
    if (y > stop) continue;
    const std::int64_t h = outline_x(r, y);
    set(x, cy + h);
    set(x, cy - h);
  }
  // Points (cx ± X(Y), cy ± Y), Y < stop: by row.
  for (std::int64_t row = 0; row < rows.height; ++row) {
    const std::int64_t y = row >= cy ? row - cy : cy - row;
    if (y >= stop) continue;
    const std::int64_t w = outline_x(r, y);
    set(cx + w, row);
    set(cx - w, row);
  }
}

void midpoint_circle_filled(ScreenRecord& screen, const platform::PixelRows& rows, std::int64_t cx, std::int64_t cy,
                            std::int64_t r) {
  // One row from x0 to x1 inclusive: a line to x1 + 1, its end left out; the
  // ends are brought next to the picture first, which leaves its pixels as
  // they are.
  const auto span = [&](std::int64_t row, std::int64_t x0, std::int64_t x1) {
    if (row < 0 || row >= rows.height) return;
    const std::int64_t limit = rows.width + 1;
    const auto near = [&](std::int64_t x) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, -1, limit)); };
    platform::move_to(screen, near(x0), static_cast<std::int32_t>(row));
    platform::line_to(screen, rows, near(x1 + 1), static_cast<std::int32_t>(row));
  };
  if (r <= 0) {
    // X = r, Y = 0: the row cy from cx − r to cx + r, then Y >= X stops.
    span(cy, cx - r, cx + r);
    return;
  }
  const std::int64_t y0 = std::max<std::int64_t>(cy - r, 0), y1 = std::min<std::int64_t>(cy + r, rows.height - 1);
  for (std::int64_t row = y0; row <= y1; ++row) {
    const std::int64_t d = row >= cy ? row - cy : cy - row;
    const std::int64_t w = filled_x(r, d);
    span(row, cx - w, cx + w);
  }
}

}  // namespace tessera::draw

namespace tessera {
namespace {

using draw::CallObjects;
using draw::kTwoPi;
using draw::rows_of;

// The active screen, looked up after the fetches; null when there is none.
ScreenRecord* active_screen(HostInfo* host) { return host->GetScreen(active_screen_id(host)); }

// One polygon over the points with the outline pen and the brush of the
// current colour, in the context's current fill mode.
template <typename Params>
void draw_polygon(ScreenRecord& s, const Params& a, const platform::Point* points, std::int32_t count) {
  CallObjects objects(s,
                      draw::make_outline_pen(a.template i<"pen_style">(), a.template i<"pen_width">(),
                                             static_cast<std::uint32_t>(a.template i<"pen_colour">())),
                      platform::create_brush(a.template i<"brush_style">(), s.current_color, a.template i<"hatch">()));
  platform::polygon(s, rows_of(s), points, count);
}

// Whether the point array holds count points (2 × count elements); true when
// the runtime cannot tell its size.
bool holds_points(const Var& v, std::int32_t count) {
  if (v.record != nullptr && v.record->type == TESSERA_INT_ARRAY_TYPE && v.record->count >= 0 &&
      std::int64_t{count} * 2 > v.record->count)
    return false;
  return v.holds_ints(std::int64_t{count} * 2);
}

}  // namespace

std::int32_t Draw_Regular_Polygon(HostInfo* host) {
  const auto a = fetch_params<kDrawRegularPolygonParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const std::int32_t n = a.clamped<"n">();
  WorkBlock<platform::Point> points = work_alloc<platform::Point>(static_cast<std::size_t>(n));
  if (!points) return kUnsuitable;
  draw::regular_polygon_points(n, a.i<"x">(), a.i<"y">(), a.i<"r">(), draw::angle_radians(a.i<"angle">()),
                               points.data());
  ScreenRecord* s = active_screen(host);
  if (s == nullptr) return kUnsuitable;
  draw_polygon(*s, a, points.data(), n);
  return kDone;
}

std::int32_t Draw_Star_Polygon(HostInfo* host) {
  const auto a = fetch_params<kDrawStarPolygonParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const std::int32_t n = a.clamped<"n">();
  WorkBlock<platform::Point> points = work_alloc<platform::Point>(2 * static_cast<std::size_t>(n));
  if (!points) return kUnsuitable;
  draw::star_polygon_points(n, a.i<"x">(), a.i<"y">(), a.i<"r">(), a.i<"inner">(), draw::angle_radians(a.i<"angle">()),
                            points.data());
  ScreenRecord* s = active_screen(host);
  if (s == nullptr) return kUnsuitable;
  draw_polygon(*s, a, points.data(), 2 * n);
  return kDone;
}

std::int32_t Draw_Stargram(HostInfo* host) {
  const auto a = fetch_params<kDrawStargramParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const std::int32_t n = draw::stargram_count(a.i<"n">());
  WorkBlock<platform::Point> points = work_alloc<platform::Point>(static_cast<std::size_t>(n));
  if (!points) return kUnsuitable;
  WorkBlock<platform::Point> order = work_alloc<platform::Point>(static_cast<std::size_t>(n));
  if (!order) return kUnsuitable;
  draw::regular_polygon_points(n, a.i<"x">(), a.i<"y">(), a.i<"r">(), draw::angle_radians(a.i<"angle">()),
                               points.data());
  draw::stargram_order(n, points.data(), order.data());
  ScreenRecord* s = active_screen(host);
  if (s == nullptr) return kUnsuitable;
  // Winding fill, so that the centre of the star is filled too; then back to
  // alternate.
  platform::set_fill_mode(*s, platform::kWinding);
  draw_polygon(*s, a, order.data(), n);
  platform::set_fill_mode(*s, platform::kAlternate);
  return kDone;
}

std::int32_t Draw_Polygon(HostInfo* host) {
  const auto a = fetch_params<kDrawPolygonParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const Var& v = a.v<"points">();
  const std::int32_t count = a.i<"count">();
  if (v.data == nullptr || !v.is_int_array()) return kUnsuitable;
  if (count < 2) return kDone;
  if (!holds_points(v, count)) return kSizeMismatch;
  ScreenRecord* s = active_screen(host);
  if (s == nullptr) return kUnsuitable;
  draw_polygon(*s, a, static_cast<const platform::Point*>(v.data), count);
  return kDone;
}

std::int32_t Draw_Polyline(HostInfo* host) {
  const auto a = fetch_params<kDrawPolylineParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const Var& v = a.v<"points">();
  const std::int32_t count = a.i<"count">();
  if (count < 2 || v.data == nullptr || !v.is_int_array()) return kUnsuitable;
  if (!holds_points(v, count)) return kSizeMismatch;
  ScreenRecord* s = active_screen(host);
  if (s == nullptr) return kUnsuitable;
  CallObjects objects(*s, platform::create_pen(a.i<"pen_style">(), a.i<"pen_width">(), s->current_color), nullptr);
  platform::polyline(*s, rows_of(*s), static_cast<const platform::Point*>(v.data), count);
  return kDone;
}

namespace {

enum class Box { Rectangle, Ellipse };

std::int32_t draw_box(HostInfo* host, Box box) {
  const auto a = fetch_params<kDrawBoxParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  ScreenRecord* s = active_screen(host);
  if (s == nullptr) return kUnsuitable;
  CallObjects objects(
      *s,
      draw::make_outline_pen(a.i<"pen_style">(), a.i<"pen_width">(), static_cast<std::uint32_t>(a.i<"pen_colour">())),
      platform::create_brush(a.i<"brush_style">(), s->current_color, a.i<"hatch">()));
  if (box == Box::Rectangle)
    platform::rectangle(*s, rows_of(*s), a.i<"left">(), a.i<"top">(), a.i<"right">(), a.i<"bottom">());
  else
    platform::ellipse(*s, rows_of(*s), a.i<"left">(), a.i<"top">(), a.i<"right">(), a.i<"bottom">());
  return kDone;
}

}  // namespace

std::int32_t Draw_Rectangle(HostInfo* host) { return draw_box(host, Box::Rectangle); }

std::int32_t Draw_Ellipse(HostInfo* host) { return draw_box(host, Box::Ellipse); }

std::int32_t Draw_Circle(HostInfo* host) {
  const auto a = fetch_params<kDrawCircleParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  ScreenRecord* s = active_screen(host);
  if (s == nullptr) return kUnsuitable;
  CallObjects objects(*s, platform::create_pen(platform::kPenSolid, 0, s->current_color), nullptr);
  const platform::PixelRows rows = rows_of(*s);
  if (a.i<"fill">() == 0)
    draw::midpoint_circle_outline(*s, rows, a.i<"x">(), a.i<"y">(), a.i<"r">(), s->current_color);
  else
    draw::midpoint_circle_filled(*s, rows, a.i<"x">(), a.i<"y">(), a.i<"r">());
  return kDone;
}

std::int32_t Draw_Frame(HostInfo* host) {
  const auto a = fetch_params<kDrawFrameParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  ScreenRecord* s = active_screen(host);
  if (s == nullptr) return kUnsuitable;
  CallObjects objects(*s, platform::create_pen(platform::kPenSolid, 0, s->current_color), nullptr);
  const platform::PixelRows rows = rows_of(*s);
  // The far corner in 64 bits, saturated: a side beyond the 32-bit range is
  // outside the picture either way, and the sides inside keep their pixels.
  const std::int32_t x = a.i<"x">(), y = a.i<"y">();
  const std::int32_t x2 = draw::saturate(std::int64_t{x} + a.i<"width">());
  const std::int32_t y2 = draw::saturate(std::int64_t{y} + a.i<"height">());
  platform::move_to(*s, x, y);
  platform::line_to(*s, rows, x2, y);
  platform::line_to(*s, rows, x2, y2);
  platform::line_to(*s, rows, x, y2);
  platform::line_to(*s, rows, x, y);
  return kDone;
}

std::int32_t Draw_Flare_Line(HostInfo* host) {
  const auto a = fetch_params<kDrawFlareLineParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  ScreenRecord* s = active_screen(host);
  if (s == nullptr) return kUnsuitable;
  CallObjects objects(*s, platform::create_pen(platform::kPenSolid, 0, s->current_color), nullptr);
  const platform::PixelRows rows = rows_of(*s);
  const std::int32_t n = a.clamped<"n">(), side = a.clamped<"side">();
  const std::int32_t cx = a.i<"x">(), cy = a.i<"y">(), length = a.i<"length">();
  const double start = draw::angle_radians(a.i<"angle">()), spread = draw::angle_radians(a.i<"spread">());
  const auto ray = [&](double t) {
    const platform::Point p = draw::circle_point(cx, cy, length, t);
    platform::move_to(*s, p.x, p.y);
    platform::line_to(*s, rows, cx, cy);
  };
  for (std::int32_t i = 0; i < n; ++i) {
    const double t = kTwoPi * static_cast<double>(i) / static_cast<double>(n) + start;
    ray(t);
    double offset = 0;
    for (std::int32_t k = 1; k <= side; ++k) {
      offset += spread;
      ray(t + offset);
      ray(t - offset);
    }
  }
  // Every ray leaves out its end, the centre: it is set once.
  platform::set_pixel(*s, rows, cx, cy, s->current_color);
  return kDone;
}

}  // namespace tessera
