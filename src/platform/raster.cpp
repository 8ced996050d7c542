#include "platform/raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/polygon_spans.hpp"

namespace tessera::platform::raster {
namespace {

std::uint8_t* pixel_at(const PixelRows& rows, std::int64_t x, std::int64_t y) {
  return rows.top + static_cast<std::ptrdiff_t>(y) * rows.step + static_cast<std::ptrdiff_t>(x) * 3;
}

void put(std::uint8_t* p, Colour c) {
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

bool inside(const PixelRows& rows, std::int64_t x, std::int64_t y) {
  return x >= 0 && y >= 0 && x < rows.width && y < rows.height;
}

// Clips x0 <= x < x1 of row y to the rows; false when nothing is left.
bool clip_span(const PixelRows& rows, std::int64_t y, std::int64_t& x0, std::int64_t& x1) {
  if (y < 0 || y >= rows.height) return false;
  x0 = std::max<std::int64_t>(x0, 0);
  x1 = std::min<std::int64_t>(x1, rows.width);
  return x0 < x1;
}

// One colour over x0 <= x < x1 of row y, clipped.
void paint_span(const Canvas& canvas, std::int64_t y, std::int64_t x0, std::int64_t x1, Colour c) {
  const PixelRows& rows = canvas.rows;
  if (!clip_span(rows, y, x0, x1)) return;
  std::uint8_t* p = pixel_at(rows, x0, y);
  for (std::int64_t x = x0; x < x1; ++x, p += 3) put(p, c);
}

// Whether the hatch covers the pixel (x, y), anchored to the top-left pixel.
bool hatch_covers(std::int32_t hatch, std::int64_t x, std::int64_t y) {
  const auto mod8 = [](std::int64_t v) { return static_cast<int>(((v % 8) + 8) % 8); };
  const bool horizontal = mod8(y) == 3, vertical = mod8(x) == 4;
  const bool forward = mod8(x - y) == 0, backward = mod8(x + y) == 7;
  switch (hatch) {
    case kHatchHorizontal: return horizontal;
    case kHatchVertical: return vertical;
    case kHatchForwardDiagonal: return forward;
    case kHatchBackwardDiagonal: return backward;
    case kHatchCross: return horizontal || vertical;
    case kHatchDiagonalCross: return forward || backward;
    default: return false;
  }
}

bool brush_paints(const Brush& brush) {
  return brush.style == kBrushSolid || (brush.style == kBrushHatched && brush.hatch >= 0 && brush.hatch <= 5);
}

// The brush over x0 <= x < x1 of row y, clipped.
void brush_span(const Canvas& canvas, const Brush& brush, std::int64_t y, std::int64_t x0, std::int64_t x1) {
  if (brush.style == kBrushSolid) return paint_span(canvas, y, x0, x1, brush.colour);
  if (!brush_paints(brush)) return;
  const PixelRows& rows = canvas.rows;
  if (!clip_span(rows, y, x0, x1)) return;
  std::uint8_t* p = pixel_at(rows, x0, y);
  for (std::int64_t x = x0; x < x1; ++x, p += 3) {
    if (hatch_covers(brush.hatch, x, y))
      put(p, brush.colour);
    else if (canvas.opaque)
      put(p, canvas.background);
  }
}

// ---------------------------------------------------------------------------
// One-pixel lines

// Dash patterns, one entry a pixel, from the first dash.
struct Dash {
  const char* pattern = nullptr;  // '1' drawn, '0' gap; null: solid
  std::int64_t period = 1;
  std::int64_t phase = 0;  // steps walked since the pattern started
};

Dash dash_of(std::int32_t style) {
  static constexpr char kDash[] = "111111111111111111000000";        // 18 on, 6 off
  static constexpr char kDot[] = "111000";                           // 3 on, 3 off
  static constexpr char kDashDot[] = "111111111000000111000000";     // 9, 6, 3, 6
  static constexpr char kDashDotDot[] = "111111111000111000111000";  // 9, 3, 3, 3, 3, 3
  switch (style) {
    case kPenDash: return {kDash, 24, 0};
    case kPenDot: return {kDot, 6, 0};
    case kPenDashDot: return {kDashDot, 24, 0};
    case kPenDashDotDot: return {kDashDotDot, 24, 0};
    default: return {};
  }
}

// The line from (x0, y0) to (x1, y1), end left out, only the steps that fall
// inside the picture walked. The dash phase moves on by the line's length.
void thin_line(const Canvas& canvas, Colour colour, Dash& dash, std::int64_t x0, std::int64_t y0, std::int64_t x1,
               std::int64_t y1) {
  const std::int64_t dx = x1 - x0, dy = y1 - y0;
  const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool x_major = adx >= ady;
  const std::int64_t n = x_major ? adx : ady;  // steps
  if (n == 0) return;
  // Major axis a, minor axis b: a = a0 + sa * i, b = b0 + offset(i).
  const std::int64_t a0 = x_major ? x0 : y0, b0 = x_major ? y0 : x0;
  const std::int64_t sa = (x_major ? dx : dy) < 0 ? -1 : 1;
  const std::int64_t db = x_major ? dy : dx;
  const std::uint64_t adb = static_cast<std::uint64_t>(db < 0 ? -db : db);
  const std::int64_t a_size = x_major ? canvas.rows.width : canvas.rows.height;
  const std::int64_t b_size = x_major ? canvas.rows.height : canvas.rows.width;
  // Steps whose major coordinate is inside.
  std::int64_t lo = 0, hi = n;
  if (sa > 0) {
    lo = std::max<std::int64_t>(lo, -a0);
    hi = std::min<std::int64_t>(hi, a_size - a0);
  } else {
    lo = std::max<std::int64_t>(lo, a0 - a_size + 1);
    hi = std::min<std::int64_t>(hi, a0 + 1);
  }
  if (lo < hi) {
    // The exact minor offset at step i is i * |db| / n = q + r / n; i < 2^32
    // and |db| <= n < 2^32, so the product fits 64 unsigned bits.
    const std::uint64_t un = static_cast<std::uint64_t>(n);
    const std::uint64_t prod = static_cast<std::uint64_t>(lo) * adb;
    std::uint64_t q = prod / un, r = prod % un;
    for (std::int64_t i = lo; i < hi; ++i) {
      std::int64_t b;
      if (db >= 0)
        b = b0 + static_cast<std::int64_t>(q) + (2 * r > un ? 1 : 0);
      else
        b = b0 - static_cast<std::int64_t>(q) - (2 * r >= un ? 1 : 0);
      if (b >= 0 && b < b_size) {
        const std::int64_t a = a0 + sa * i;
        const std::int64_t x = x_major ? a : b, y = x_major ? b : a;
        const bool on = dash.pattern == nullptr || dash.pattern[(dash.phase + i) % dash.period] == '1';
        if (on)
          put(pixel_at(canvas.rows, x, y), colour);
        else if (canvas.opaque)
          put(pixel_at(canvas.rows, x, y), canvas.background);
      }
      r += adb;
      if (r >= un) {
        r -= un;
        ++q;
      }
    }
  }
  if (dash.pattern != nullptr) dash.phase = (dash.phase + n) % dash.period;
}

// ---------------------------------------------------------------------------
// Fills of polygons with real vertices (wide pens)

struct RealPoint {
  double x, y;
};

// The even-odd inside of a small polygon of real vertices, in one colour.
void fill_real_polygon(const Canvas& canvas, const RealPoint* p, int n, Colour colour) {
  double ymin = p[0].y, ymax = p[0].y;
  for (int k = 1; k < n; ++k) {
    ymin = std::min(ymin, p[k].y);
    ymax = std::max(ymax, p[k].y);
  }
  const double first = std::max(std::ceil(ymin), 0.0);
  const double last = std::min(std::ceil(ymax), static_cast<double>(canvas.rows.height));
  double xs[8];
  for (double yr = first; yr < last; ++yr) {
    int m = 0;
    for (int k = 0; k < n && m < 8; ++k) {
      const RealPoint& a = p[k];
      const RealPoint& b = p[(k + 1) % n];
      if (a.y == b.y) continue;
      const RealPoint& lo = a.y < b.y ? a : b;
      const RealPoint& hi = a.y < b.y ? b : a;
      if (yr < lo.y || yr >= hi.y) continue;
      xs[m++] = lo.x + (yr - lo.y) * (hi.x - lo.x) / (hi.y - lo.y);
    }
    // At most 8 crossings: sorted by insertion (std::sort's deep paths make
    // GCC 12 warn of reads past the 8 doubles it can never reach).
    for (int k = 1; k < m; ++k) std::rotate(std::upper_bound(xs, xs + k, xs[k]), xs + k, xs + k + 1);
    for (int k = 0; k + 1 < m; k += 2) {
      const double l = std::ceil(xs[k]), r = std::ceil(xs[k + 1]);
      const double w = static_cast<double>(canvas.rows.width);
      const double lc = std::max(l, 0.0), rc = std::min(r, w);
      if (lc < rc)
        paint_span(canvas, static_cast<std::int64_t>(yr), static_cast<std::int64_t>(lc), static_cast<std::int64_t>(rc),
                   colour);
    }
  }
}

// ---------------------------------------------------------------------------
// Ellipses

// The outline of one row of an ellipse, as distances from the centre column
// in half pixels: the row's outline pixels on the right side run from inner
// to outer (the left side mirrors them). In half pixels so that boxes of
// even and odd sizes read alike.
struct EllipseRow {
  std::int64_t inner = 0, outer = -1;  // outer < inner: the row is empty
};

// The ellipse whose box covers the pixel centres l..r-1, t..b-1: span2 =
// r - l - 1 and rise2 = b - t - 1 are its axes in half pixels (twice the
// semi-axes), dy2 the row's distance from the centre row in half pixels.
EllipseRow ellipse_row(std::int64_t span2, std::int64_t rise2, std::int64_t dy2) {
  EllipseRow row;
  if (dy2 < 0) dy2 = -dy2;
  if (dy2 > rise2) return row;
  const double a = static_cast<double>(span2) / 2, b = static_cast<double>(rise2) / 2;
  const double yy = static_cast<double>(dy2) / 2;
  const std::int64_t parity = span2 & 1;  // column offsets in half pixels have the parity of span2
  // Grid values (half pixels) v with v = parity mod 2.
  const auto grid_floor = [parity](double half_pixels) {
    std::int64_t v = static_cast<std::int64_t>(std::floor(half_pixels));
    if (((v - parity) & 1) != 0) --v;
    return v;
  };
  // Columns that take this row: the curve's height at the column rounds to yy.
  // Height >= yy - 0.5 holds for x <= xhi; height < yy + 0.5 for x > xlo.
  const double xhi =
      (yy - 0.5 > 0 && b > 0) ? a * std::sqrt(std::max(0.0, 1 - ((yy - 0.5) / b) * ((yy - 0.5) / b))) : a;
  std::int64_t lo1 = parity;  // smallest column offset on the grid
  if (yy + 0.5 < b) {
    const double xlo = a * std::sqrt(std::max(0.0, 1 - ((yy + 0.5) / b) * ((yy + 0.5) / b)));
    lo1 = grid_floor(2 * xlo) + 2;  // the first grid value strictly above xlo
  }
  const std::int64_t hi1 = grid_floor(2 * std::min(xhi, a));
  // The column this row takes: the curve's width at the row, to nearest.
  const double xr = b > 0 ? a * std::sqrt(std::max(0.0, 1 - (yy / b) * (yy / b))) : a;
  std::int64_t p2 = grid_floor(2 * xr + 1);  // nearest grid value, halves outwards
  if (p2 < parity) p2 = parity;
  row.inner = p2;
  row.outer = p2;
  if (lo1 <= hi1) {
    row.inner = std::min(row.inner, lo1);
    row.outer = std::max(row.outer, hi1);
  }
  return row;
}

// The rows of an ellipse box (left < right, top < bottom) from y0 to y1 - 1.
template <typename Row>
void for_ellipse_rows_within(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                             std::int64_t y0, std::int64_t y1, Row&& row) {
  const std::int64_t span2 = right - left - 1, rise2 = bottom - top - 1;
  const std::int64_t centre2x = left + right - 1, centre2y = top + bottom - 1;
  y0 = std::max(y0, top);
  y1 = std::min(y1, bottom);
  for (std::int64_t y = y0; y < y1; ++y) {
    const EllipseRow e = ellipse_row(span2, rise2, 2 * y - centre2y);
    if (e.outer < e.inner) continue;
    // Pixel columns: (centre2x +- offset) / 2, both even sums.
    row(y, (centre2x - e.outer) / 2, (centre2x - e.inner) / 2, (centre2x + e.inner) / 2, (centre2x + e.outer) / 2);
  }
}

// The rows of an ellipse box, visible rows only.
template <typename Row>
void for_ellipse_rows(const Canvas& canvas, std::int64_t left, std::int64_t top, std::int64_t right,
                      std::int64_t bottom, Row&& row) {
  for_ellipse_rows_within(left, top, right, bottom, 0, canvas.rows.height, row);
}

void ellipse_fill(const Canvas& canvas, const Brush& brush, std::int64_t left, std::int64_t top, std::int64_t right,
                  std::int64_t bottom) {
  if (!brush_paints(brush) || right <= left || bottom <= top) return;
  for_ellipse_rows(canvas, left, top, right, bottom,
                   [&](std::int64_t y, std::int64_t l_out, std::int64_t, std::int64_t, std::int64_t r_out) {
                     brush_span(canvas, brush, y, l_out, r_out + 1);
                   });
}

// The dot of a wide pen at (x, y): the filled ellipse of the width's box.
void pen_dot(const Canvas& canvas, std::int64_t width, std::int64_t x, std::int64_t y, Colour colour) {
  const std::int64_t l = x - width / 2, t = y - width / 2;
  const Brush solid{kBrushSolid, 0, colour};
  ellipse_fill(canvas, solid, l, t, l + width, t + width);
}

// The band of a wide pen along one segment.
void pen_band(const Canvas& canvas, std::int64_t width, Point64 a, Point64 b, Colour colour) {
  const double dx = static_cast<double>(b.x - a.x), dy = static_cast<double>(b.y - a.y);
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return;
  const double h = static_cast<double>(width) / 2;
  const double nx = -dy / length * h, ny = dx / length * h;
  const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
  const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
  // The corners land on whole pixels: the side towards larger x rounds its
  // offset away from the path, the other side to nearest (halves up).
  const auto offset = [](double ox, double oy) {
    if (ox > 0) return RealPoint{std::ceil(ox), oy < 0 ? std::floor(oy) : std::ceil(oy)};
    return RealPoint{std::floor(ox + 0.5), std::floor(oy + 0.5)};
  };
  const RealPoint plus = offset(nx, ny), minus = offset(-nx, -ny);
  const RealPoint quad[4] = {{ax + plus.x, ay + plus.y},
                             {bx + plus.x, by + plus.y},
                             {bx + minus.x, by + minus.y},
                             {ax + minus.x, ay + minus.y}};
  fill_real_polygon(canvas, quad, 4, colour);
}

// An inside frame moves the path (through the columns l..r-1 and rows
// t..b-1) inwards so that the pen stays inside the box; a box narrower than
// the pen crosses over and is taken the other way round.
void inside_frame(std::int64_t width, std::int64_t& l, std::int64_t& t, std::int64_t& r, std::int64_t& b) {
  const auto shrink = [width](std::int64_t& lo, std::int64_t& hi) {
    std::int64_t first = lo + width / 2, last = hi - 1 - (width - 1) / 2;
    if (first > last) std::swap(first, last);
    lo = first;
    hi = last + 1;
  };
  shrink(l, r);
  shrink(t, b);
}

// A growing list of outline points with their angles around the centre;
// `failed` once memory ran out.
struct OutlinePoint {
  double angle;
  Point64 p;
};

template <typename T>
struct List {
  T* points = nullptr;
  std::size_t count = 0, capacity = 0;
  bool failed = false;
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { std::free(points); }
  void push(T p) {
    if (failed) return;
    if (count == capacity) {
      const std::size_t grown = capacity == 0 ? 64 : capacity * 2;
      void* more = grown > SIZE_MAX / sizeof(T) ? nullptr : std::realloc(points, grown * sizeof(T));
      if (more == nullptr) {
        failed = true;
        return;
      }
      points = static_cast<T*>(more);
      capacity = grown;
    }
    points[count++] = p;
  }
};

// The outline pixels of the ellipse box within `reach` of the picture, in
// order of their angle around the centre (clockwise on the picture, from the
// left).
void outline_in_order(const Canvas& canvas, std::int64_t reach, std::int64_t l, std::int64_t t, std::int64_t r,
                      std::int64_t b, List<OutlinePoint>& path) {
  const std::int64_t x_lo = -reach, x_hi = canvas.rows.width + reach;
  // Twice the centre, so that boxes of even and odd sizes compare alike.
  const double cx2 = static_cast<double>(l + r - 1), cy2 = static_cast<double>(t + b - 1);
  const auto add = [&](std::int64_t x, std::int64_t y) {
    path.push({std::atan2(2 * static_cast<double>(y) - cy2, 2 * static_cast<double>(x) - cx2), {x, y}});
  };
  for_ellipse_rows_within(
      l, t, r, b, -reach, canvas.rows.height + reach,
      [&](std::int64_t y, std::int64_t l_out, std::int64_t l_in, std::int64_t r_in, std::int64_t r_out) {
        const std::int64_t left_end = std::min(l_in, r_out);
        for (std::int64_t x = std::max(l_out, x_lo); x <= std::min(left_end, x_hi); ++x) add(x, y);
        for (std::int64_t x = std::max(std::max(r_in, left_end + 1), x_lo); x <= std::min(r_out, x_hi); ++x) add(x, y);
      });
  if (path.failed) return;
  std::sort(path.points, path.points + path.count,
            [](const OutlinePoint& a, const OutlinePoint& b) { return a.angle < b.angle; });
}

// A dashed one-pixel outline: the pattern runs a pixel a step from the
// rightmost pixel of the centre row (the upper one for an even height)
// counter-clockwise, up first. The phase of a pixel counts every outline
// pixel before it, so boxes far larger than the picture are left to the
// solid outline (false).
bool dashed_outline(const Canvas& canvas, const Pen& pen, std::int64_t l, std::int64_t t, std::int64_t r,
                    std::int64_t b) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 12;
  if (r - l > kLimit || b - t > kLimit) return false;
  List<OutlinePoint> path;
  const std::int64_t reach = std::max(r - l, b - t) + std::max(canvas.rows.width, canvas.rows.height);
  outline_in_order(canvas, reach, l, t, r, b, path);
  if (path.failed) return false;
  if (path.count == 0) return true;
  const Dash dash = dash_of(pen.style);
  // The start: the last pixel at an angle of at most zero.
  const std::int64_t cx2 = l + r - 1, cy2 = t + b - 1;
  std::size_t start = 0;
  for (std::size_t k = 0; k < path.count; ++k) {
    const Point64& p = path.points[k].p;
    const std::int64_t dy2 = 2 * p.y - cy2, dx2 = 2 * p.x - cx2;
    if (dy2 < 0 || (dy2 == 0 && dx2 >= 0)) start = k;
  }
  for (std::size_t n = 0; n < path.count; ++n) {
    const Point64& p = path.points[(start + path.count - n) % path.count].p;
    if (!inside(canvas.rows, p.x, p.y)) continue;
    if (dash.pattern[static_cast<std::int64_t>(n) % dash.period] == '1')
      put(pixel_at(canvas.rows, p.x, p.y), pen.colour);
    else if (canvas.opaque)
      put(pixel_at(canvas.rows, p.x, p.y), canvas.background);
  }
  return true;
}

// Pens wider than this stroke an ellipse as the ring between the ellipses
// grown and shrunk by half the width, which costs per row rather than per
// outline pixel and pen dot.
constexpr std::int32_t kStrokedWidth = 64;

void wide_ring(const Canvas& canvas, const Pen& pen, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
  const double cx = static_cast<double>(l + r - 1) / 2, cy = static_cast<double>(t + b - 1) / 2;
  const double a = static_cast<double>(r - l - 1) / 2, e = static_cast<double>(b - t - 1) / 2;
  const double h = static_cast<double>(pen.width) / 2;
  const double ao = a + h, bo = e + h, ai = a - h, bi = e - h;
  const double y0 = std::max(std::ceil(cy - bo), 0.0);
  const double y1 = std::min(std::ceil(cy + bo), static_cast<double>(canvas.rows.height));
  for (double y = y0; y < y1; ++y) {
    const double dy = y - cy;
    const double xo = ao * std::sqrt(std::max(0.0, 1 - (dy / bo) * (dy / bo)));
    const std::int64_t ol = static_cast<std::int64_t>(std::ceil(cx - xo)),
                       orr = static_cast<std::int64_t>(std::ceil(cx + xo));
    const std::int64_t yi = static_cast<std::int64_t>(y);
    if (ai > 0 && bi > 0 && std::fabs(dy) < bi) {
      const double xi = ai * std::sqrt(std::max(0.0, 1 - (dy / bi) * (dy / bi)));
      const std::int64_t il = static_cast<std::int64_t>(std::ceil(cx - xi)),
                         ir = static_cast<std::int64_t>(std::ceil(cx + xi));
      paint_span(canvas, yi, ol, std::min(il, orr), pen.colour);
      paint_span(canvas, yi, std::max(ir, ol), orr, pen.colour);
    } else {
      paint_span(canvas, yi, ol, orr, pen.colour);
    }
  }
}

}  // namespace

Colour colour_of(std::uint32_t gdi) {
  if ((gdi & 0x01000000u) != 0) return {};
  return {static_cast<std::uint8_t>(gdi >> 16), static_cast<std::uint8_t>(gdi >> 8), static_cast<std::uint8_t>(gdi)};
}

void pixel(const Canvas& canvas, std::int64_t x, std::int64_t y, Colour colour) {
  if (inside(canvas.rows, x, y)) put(pixel_at(canvas.rows, x, y), colour);
}

void stroke(const Canvas& canvas, const Pen& pen, const Point64* p, std::size_t count, bool closed) {
  if (pen.style == kPenNull || count == 0 || canvas.rows.top == nullptr) return;
  if (pen.width <= 1) {
    Dash dash = dash_of(pen.style);
    for (std::size_t k = 0; k + 1 < count; ++k)
      thin_line(canvas, pen.colour, dash, p[k].x, p[k].y, p[k + 1].x, p[k + 1].y);
    if (closed && count > 1) thin_line(canvas, pen.colour, dash, p[count - 1].x, p[count - 1].y, p[0].x, p[0].y);
    return;
  }
  for (std::size_t k = 0; k + 1 < count; ++k) pen_band(canvas, pen.width, p[k], p[k + 1], pen.colour);
  if (closed && count > 1) pen_band(canvas, pen.width, p[count - 1], p[0], pen.colour);
  for (std::size_t k = 0; k < count; ++k) pen_dot(canvas, pen.width, p[k].x, p[k].y, pen.colour);
}

void fill_box(const Canvas& canvas, const Brush& brush, std::int64_t left, std::int64_t top, std::int64_t right,
              std::int64_t bottom) {
  if (!brush_paints(brush) || canvas.rows.top == nullptr) return;
  const std::int64_t y0 = std::max<std::int64_t>(top, 0), y1 = std::min<std::int64_t>(bottom, canvas.rows.height);
  for (std::int64_t y = y0; y < y1; ++y) brush_span(canvas, brush, y, left, right);
}

void fill_polygon(const Canvas& canvas, const Brush& brush, const Point* points, std::size_t count,
                  std::int32_t fill_mode) {
  if (!brush_paints(brush) || canvas.rows.top == nullptr) return;
  for_polygon_spans(points, count, fill_mode, 0, canvas.rows.height,
                    [&](std::int64_t y, std::int64_t x0, std::int64_t x1) { brush_span(canvas, brush, y, x0, x1); });
}

void rectangle(const Canvas& canvas, const Pen& pen, const Brush& brush, std::int64_t left, std::int64_t top,
               std::int64_t right, std::int64_t bottom) {
  if (canvas.rows.top == nullptr || right <= left || bottom <= top) return;
  // Without a pen the fill covers l..r-2, t..b-2.
  if (pen.style == kPenNull) return fill_box(canvas, brush, left, top, right - 1, bottom - 1);
  // The path through the outline pixels (l..r, t..b); a wide inside frame
  // moves it inwards. The fill covers only what lies strictly inside the
  // path, so the gaps of a dashed outline and the rounded corners of a wide
  // pen show what was there before.
  std::int64_t l = left, t = top, r = right, b = bottom;
  if (pen.style == kPenInsideFrame && pen.width > 1) inside_frame(pen.width, l, t, r, b);
  --r;
  --b;
  fill_box(canvas, brush, l + 1, t + 1, r, b);
  // From the top-right corner along the top, down the left side, along the
  // bottom and up the right side.
  const Point64 path[4] = {{r, t}, {l, t}, {l, b}, {r, b}};
  stroke(canvas, pen, path, 4, true);
}

void ellipse(const Canvas& canvas, const Pen& pen, const Brush& brush, std::int64_t left, std::int64_t top,
             std::int64_t right, std::int64_t bottom) {
  if (canvas.rows.top == nullptr || right <= left || bottom <= top) return;
  if (pen.style == kPenNull) {
    // Without an outline, boxes of one or two pixels across lose their last
    // column or row.
    if (right - left <= 2 || bottom - top <= 2) {
      --right;
      --bottom;
    }
    return ellipse_fill(canvas, brush, left, top, right, bottom);
  }
  if (pen.width <= 1) {
    if (right - left == 1 && bottom - top == 1) return;
    ellipse_fill(canvas, brush, left, top, right, bottom);
    if (dash_of(pen.style).pattern != nullptr && dashed_outline(canvas, pen, left, top, right, bottom)) return;
    for_ellipse_rows(canvas, left, top, right, bottom,
                     [&](std::int64_t y, std::int64_t l_out, std::int64_t l_in, std::int64_t r_in, std::int64_t r_out) {
                       paint_span(canvas, y, l_out, l_in + 1, pen.colour);
                       paint_span(canvas, y, r_in, r_out + 1, pen.colour);
                     });
    return;
  }
  // An inside frame around a box at most one pixel wider or higher than the
  // pen draws the rectangle of the box.
  if (pen.style == kPenInsideFrame &&
      (right - left <= std::int64_t{pen.width} + 1 || bottom - top <= std::int64_t{pen.width} + 1))
    return rectangle(canvas, pen, brush, left, top, right, bottom);
  ellipse_fill(canvas, brush, left, top, right, bottom);
  // A wide pen strokes the one-pixel outline as a closed path through its
  // pixels, in order around the centre. An inside frame first shrinks the
  // box so that the pen stays inside it.
  std::int64_t l = left, t = top, r = right, b = bottom;
  if (pen.style == kPenInsideFrame) inside_frame(pen.width, l, t, r, b);
  if (pen.width > kStrokedWidth) return wide_ring(canvas, pen, l, t, r, b);
  // Only the outline pixels whose pen can reach the picture.
  List<OutlinePoint> outline;
  outline_in_order(canvas, pen.width + 1, l, t, r, b, outline);
  if (outline.failed || outline.count == 0) return;
  List<Point64> path;
  for (std::size_t k = 0; k < outline.count; ++k) path.push(outline.points[k].p);
  if (path.failed) return;
  // Runs of neighbouring pixels are stroked as paths; where the outline left
  // the reach of the picture the run breaks.
  const auto near = [](const Point64& p, const Point64& q) {
    return std::llabs(p.x - q.x) <= 1 && std::llabs(p.y - q.y) <= 1;
  };
  const bool whole = near(path.points[path.count - 1], path.points[0]);
  std::size_t start = 0;
  for (std::size_t k = 1; k <= path.count; ++k) {
    if (k < path.count && near(path.points[k - 1], path.points[k])) continue;
    const bool closed = whole && start == 0 && k == path.count;
    stroke(canvas, pen, path.points + start, k - start, closed);
    start = k;
  }
}

}  // namespace tessera::platform::raster
