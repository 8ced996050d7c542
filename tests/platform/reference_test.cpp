// The drawing layer against reference pictures of the Windows drawing
// platform: every row of reference/cases.tsv is replayed on a white picture
// and compared pixel by pixel. Every case matches exactly but the few listed
// below, which match at least 99.5% of their pixels (docs/ARCHITECTURE.md
// says where they differ).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/screen.hpp"
#include "platform/platform.hpp"
#include "support/reference_cases.hpp"

namespace tessera {
namespace {

const std::string kDir = std::string(TESSERA_SOURCE_DIR) + "/tests/platform/reference/";

using Case = test::ReferenceCase;
using test::hex;
using test::read_ppm;

std::vector<Case> read_cases() { return test::read_reference_cases(kDir + "cases.tsv"); }

// Our picture as a binary PPM, to look at where a case differs.
void write_ppm(const std::string& path, const std::vector<std::uint32_t>& px, int w, int h) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (const std::uint32_t v : px) {
    const char rgb[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    out.write(rgb, 3);
  }
}

platform::PixelRows rows_of(const ScreenRecord& s) {
  const PixelView v = pixels_of(s);
  return {v.row_from_top(0), v.width, v.height, -v.stride};
}

// The case drawn by our layer, top row first.
std::vector<std::uint32_t> draw(const Case& c) {
  Runtime rt;
  ScreenRecord& s = rt.add_screen(0, c.width, c.height);
  const platform::PixelRows rows = rows_of(s);
  platform::set_background_mode(s, c.bk_mode);
  platform::set_background_colour(s, c.bk_color);
  platform::set_fill_mode(s, c.fill_mode);
  rt.draw_state(0).text_color = c.text_color;
  TesseraHandle pen = nullptr, brush = nullptr;
  if (c.pen_style != "-") pen = platform::create_pen(std::stoi(c.pen_style), std::stoi(c.pen_width), hex(c.pen_color));
  if (c.brush_style != "-")
    brush = platform::create_brush(std::stoi(c.brush_style), hex(c.brush_color), std::stoi(c.brush_hatch));
  TesseraHandle old_pen = pen != nullptr ? platform::select_object(s, pen) : nullptr;
  TesseraHandle old_brush = brush != nullptr && c.primitive != "fillrect" ? platform::select_object(s, brush) : nullptr;
  for (const std::vector<std::int32_t>& g : c.groups) {
    std::vector<platform::Point> points;
    for (std::size_t k = 0; k + 1 < g.size(); k += 2) points.push_back({g[k], g[k + 1]});
    if (c.primitive == "lineto") {
      platform::move_to(s, points[0].x, points[0].y);
      for (std::size_t k = 1; k < points.size(); ++k) platform::line_to(s, rows, points[k].x, points[k].y);
    } else if (c.primitive == "polygon") {
      platform::polygon(s, rows, points.data(), static_cast<std::int32_t>(points.size()));
    } else if (c.primitive == "polyline") {
      platform::polyline(s, rows, points.data(), static_cast<std::int32_t>(points.size()));
    } else if (c.primitive == "rectangle") {
      platform::rectangle(s, rows, g[0], g[1], g[2], g[3]);
    } else if (c.primitive == "ellipse") {
      platform::ellipse(s, rows, g[0], g[1], g[2], g[3]);
    } else if (c.primitive == "fillrect") {
      platform::fill_rect(s, rows, g[0], g[1], g[2], g[3], brush);
    } else if (c.primitive == "setpixel") {
      for (const platform::Point& p : points) platform::set_pixel(s, rows, p.x, p.y, hex(c.pen_color));
    } else {
      ADD_FAILURE() << c.name << ": unknown primitive " << c.primitive;
    }
  }
  if (old_pen != nullptr || pen != nullptr) platform::select_object(s, old_pen);
  if (old_brush != nullptr) platform::select_object(s, old_brush);
  platform::delete_object(pen);
  platform::delete_object(brush);
  return rt.picture(0);
}

// Where two pictures differ, as text: '.' same, 'x' ours only, 'o' the
// reference's only, '#' both drawn in different colours.
std::string diff_map(const std::vector<std::uint32_t>& ours, const std::vector<std::uint32_t>& ref, int w, int h) {
  std::string out;
  for (int y = 0; y < h; ++y) {
    std::string row;
    bool any = false;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = ours[static_cast<std::size_t>(y) * w + x], b = ref[static_cast<std::size_t>(y) * w + x];
      char ch = '.';
      if (a != b) {
        any = true;
        ch = b == 0xFFFFFF ? 'x' : a == 0xFFFFFF ? 'o' : '#';
      }
      row += ch;
    }
    if (any) out += std::to_string(y) + "\t" + row + "\n";
  }
  return out;
}

// The cases that need not match exactly, with the share of their pixels
// they must match: a wide pen around an ellipse whose one-pixel outline
// steps unevenly (the pen follows the reference's steps a pixel off on a
// few rows). Every other case matches pixel for pixel.
struct NearCase {
  const char* name;
  double share;
};
constexpr NearCase kNear[] = {{"clip_ellipse", 0.995}};

const NearCase* near_case(const std::string& name) {
  for (const NearCase& near : kNear)
    if (name == near.name) return &near;
  return nullptr;
}

// Replays the cases that must match exactly (want_exact) or the listed ones,
// and checks them: exactly, or at least the listed share of their pixels.
void check_cases(bool want_exact) {
  const std::vector<Case> cases = read_cases();
  ASSERT_EQ(cases.size(), 89u);
  for (const Case& c : cases) {
    const NearCase* near = near_case(c.name);
    if ((near == nullptr) != want_exact) continue;
    int w = 0, h = 0;
    const std::vector<std::uint32_t> ref = read_ppm(kDir + c.name + ".ppm", w, h);
    ASSERT_EQ(w, c.width) << c.name;
    ASSERT_EQ(h, c.height) << c.name;
    const std::vector<std::uint32_t> ours = draw(c);
    std::size_t same = 0;
    for (std::size_t k = 0; k < ref.size(); ++k) same += ours[k] == ref[k];
    const double share = static_cast<double>(same) / static_cast<double>(ref.size());
    if (want_exact) {
      EXPECT_EQ(same, ref.size()) << c.name << " differs:\n" << diff_map(ours, ref, w, h);
    } else {
      EXPECT_GE(share, near->share) << c.name << " differs in " << ref.size() - same << " pixels:\n"
                                    << diff_map(ours, ref, w, h);
    }
    if (const char* dir = std::getenv("TESSERA_REFERENCE_DUMP"))
      write_ppm(std::string(dir) + "/" + c.name + ".ppm", ours, w, h);
    if (std::getenv("TESSERA_REFERENCE_REPORT") != nullptr)
      std::printf("%-28s %s %zu of %zu\n", c.name.c_str(), want_exact ? "exact" : "share", same, ref.size());
  }
}

TEST(Reference, CasesMatchExactly) { check_cases(true); }

TEST(Reference, ListedCasesMatchNearly) { check_cases(false); }

}  // namespace
}  // namespace tessera
