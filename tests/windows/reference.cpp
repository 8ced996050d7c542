// The drawing platform's reference pictures through the real GDI: each row of
// cases.tsv is drawn with the Windows backend of the platform layer on a
// screen of the runtime's Windows build (a DIB section in a memory context),
// exactly as the portable layer's reference test draws it, and compared with
// its picture pixel for pixel.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/pixels.hpp"
#include "platform/platform.hpp"
#include "support/reference_cases.hpp"
#include "windows_checks.hpp"

namespace tessera::winrun {
namespace {

using RefCase = test::ReferenceCase;
using test::hex;
using test::read_ppm;

std::vector<RefCase> read_ref_cases(const std::string& path) { return test::read_reference_cases(path); }

// The view's top row is the start and the stride is negated, so adding it moves one row down the
// picture although the buffer holds the bottom row first.
platform::PixelRows rows_of(const ScreenRecord& s) {
  const PixelView v{s.pixels, s.width, s.height, row_stride(s.width)};
  return {v.row_from_top(0), v.width, v.height, -v.stride};
}

// The case drawn through the Windows drawing platform, top row first.
std::vector<std::uint32_t> draw(const RefCase& c, std::string& error) {
  Runtime rt;
  // The id 100 is what picture() is asked for at the end. Both s and rows refer into rt, so they
  // hold only while it lives.
  ScreenRecord& s = rt.add_screen(100, c.width, c.height);
  const platform::PixelRows rows = rows_of(s);
  platform::set_text_colour(s, c.text_color);
  platform::set_background_mode(s, c.bk_mode);
  platform::set_background_colour(s, c.bk_color);
  platform::set_fill_mode(s, c.fill_mode);
  TesseraHandle pen = nullptr, brush = nullptr;
  // A style of "-" means no pen or brush: the handle stays null and nothing is selected. The test
  // comes before std::stoi, which throws on a word without digits.
  if (c.pen_style != "-") pen = platform::create_pen(std::stoi(c.pen_style), std::stoi(c.pen_width), hex(c.pen_color));
  if (c.brush_style != "-")
    brush = platform::create_brush(std::stoi(c.brush_style), hex(c.brush_color), std::stoi(c.brush_hatch));
  TesseraHandle old_pen = pen != nullptr ? platform::select_object(s, pen) : nullptr;
  // fill_rect takes its brush as an argument, so for that primitive the brush is not selected and
  // old_brush stays null, which also skips the restoring step below.
  TesseraHandle old_brush = brush != nullptr && c.primitive != "fillrect" ? platform::select_object(s, brush) : nullptr;
  for (const std::vector<std::int32_t>& g : c.groups) {
    std::vector<platform::Point> points;
    // Numbers pair up as x, y; a last one without a partner is left out, so 5 numbers give two
    // points.
    for (std::size_t k = 0; k + 1 < g.size(); k += 2) points.push_back({g[k], g[k + 1]});
    const auto n = static_cast<std::int32_t>(points.size());
    // A group that does not fit its primitive, such as a rectangle with 3 numbers or a lineto
    // without a point, falls through to the error branch. A lineto with one point only moves the
    // position.
    if (c.primitive == "lineto" && n > 0) {
      platform::move_to(s, points[0].x, points[0].y);
      for (std::size_t k = 1; k < points.size(); ++k) platform::line_to(s, rows, points[k].x, points[k].y);
    } else if (c.primitive == "polygon") {
      platform::polygon(s, rows, points.data(), n);
    } else if (c.primitive == "polyline") {
      platform::polyline(s, rows, points.data(), n);
    } else if (c.primitive == "rectangle" && g.size() == 4) {
      platform::rectangle(s, rows, g[0], g[1], g[2], g[3]);
    } else if (c.primitive == "ellipse" && g.size() == 4) {
      platform::ellipse(s, rows, g[0], g[1], g[2], g[3]);
    } else if (c.primitive == "fillrect" && g.size() == 4) {
      platform::fill_rect(s, rows, g[0], g[1], g[2], g[3], brush);
    } else if (c.primitive == "setpixel") {
      // Single pixels take their colour straight from the pen column, even when the style is "-"
      // and no pen was made.
      for (const platform::Point& p : points) platform::set_pixel(s, rows, p.x, p.y, hex(c.pen_color));
    } else {
      // Later groups are still drawn; the message alone makes check_reference fail the case, even
      // if no pixel differs.
      error = "unknown primitive or malformed coordinates";
    }
  }
  // The previous objects go back first, because GDI does not delete a pen or brush that is still
  // selected into a device context.
  if (old_pen != nullptr) platform::select_object(s, old_pen);
  if (old_brush != nullptr) platform::select_object(s, old_brush);
  platform::delete_object(pen);
  platform::delete_object(brush);
  return rt.picture(100);
}

}  // namespace

CheckCount check_reference(const std::string& dir) {
  CheckCount count;
  for (const RefCase& c : read_ref_cases(dir + "/cases.tsv")) {
    ++count.cases;
    int w = 0, h = 0;
    const std::vector<std::uint32_t> ref = read_ppm(dir + "/" + c.name + ".ppm", w, h);
    // The loop below indexes ours by the size of ref, so the sizes are settled here. The case is
    // already counted, and therefore shows up as not passed.
    if (ref.empty() || w != c.width || h != c.height) {
      std::printf("reference %s: no picture of %d x %d\n", c.name.c_str(), c.width, c.height);
      continue;
    }
    std::string error;
    const std::vector<std::uint32_t> ours = draw(c, error);
    std::size_t differing = 0;
    for (std::size_t k = 0; k < ref.size(); ++k) differing += ours[k] != ref[k];
    if (error.empty() && differing == 0) {
      ++count.passed;
    } else {
      std::printf("reference %s: %zu of %zu pixels differ %s\n", c.name.c_str(), differing, ref.size(), error.c_str());
    }
  }
  return count;
}

}  // namespace tessera::winrun
