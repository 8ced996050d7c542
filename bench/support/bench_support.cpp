/*
 * Builds repeatable synthetic input for the benchmarks. A seeded generator paints a picture, which
 * is then either turned into a colour map, reduced or exact, or copied into an OpenCV matrix. No
 * picture is kept between calls, so equal arguments give equal input within one build.
 */
#include "support/bench_support.hpp"

#include "color/reduce.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace tessera::bench {

OwnedPicture photo_like(int width, int height, std::uint32_t seed) {
  OwnedPicture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(row_stride(width)) * height)};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> grain(-3, 3);
  const PixelView v = p.view();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      const int r = static_cast<int>(128 + 100 * std::sin(6.0 * fx + 2.0 * fy)) + grain(rng);
      const int g = static_cast<int>(128 + 90 * std::cos(5.0 * fy - 3.0 * fx)) + grain(rng);
      const int b = static_cast<int>(128 + 80 * std::sin(9.0 * fx * fy + 1.0)) + grain(rng);
      std::uint8_t* px = v.at(x, y);
      // Clearing the low three bits leaves steps of 8, so grain shows only where it crosses a
      // step: 130 and 130 + 3 both store 128, but 135 + 1 stores 136.
      px[0] = static_cast<std::uint8_t>(std::clamp(b, 0, 255) & 0xF8);
      px[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255) & 0xF8);
      px[2] = static_cast<std::uint8_t>(std::clamp(r, 0, 255) & 0xF8);
    }
  }
  return p;
}

std::vector<std::int32_t> photo_colour_map(int width, int height, int mode) {
  const OwnedPicture pic = photo_like(width, height);
  std::vector<std::int32_t> map(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // A mode that find_colour_mode does not know also ends in the exact colours, without an error.
  const std::optional<color::ColourMode> m = mode != 0 ? color::find_colour_mode(mode) : std::nullopt;
  if (m) {
    OwnedPicture out = pic;
    color::reduce_picture(pic.cview(), out.view(), map, *m, color::Spread::Plain, nullptr);
  } else {
    color::copy_colours_to_map(pic.cview(), map);
  }
  return map;
}

}  // namespace tessera::bench

#if TESSERA_HAVE_OPENCV
namespace tessera::bench {
cv::Mat as_mat(const OwnedPicture& p) {
  cv::setNumThreads(1);
  cv::Mat m(p.height, p.width, CV_8UC3);
  // Copied row by row because picture and matrix each have their own row stride.
  for (int y = 0; y < p.height; ++y)
    std::copy_n(p.cview().row(y), static_cast<std::size_t>(p.width) * 3, m.ptr<std::uint8_t>(y));
  return m;
}
}  // namespace tessera::bench
#endif
