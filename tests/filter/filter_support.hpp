// Running a filter command on a small picture: screens 0 (active) and 3,
// pictures row-major with the top row first, colour values 0xRRGGBB.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/pixels.hpp"
#include "support/test_support.hpp"

namespace tessera::filter_test {

using Picture = std::vector<std::uint32_t>;

inline std::uint32_t gray(int v) { return static_cast<std::uint32_t>(v) * 0x010101u; }

// A picture of gray levels from rows, top row first.
inline Picture levels(const std::vector<std::vector<int>>& rows) {
  Picture p;
  for (const auto& row : rows)
    for (int v : row) p.push_back(gray(v));
  return p;
}

// A w x h picture of one colour with pixel (x, y) replaced.
inline Picture dot(int w, int h, std::uint32_t field, int x, int y, std::uint32_t colour) {
  Picture p(static_cast<std::size_t>(w) * h, field);
  p[static_cast<std::size_t>(y) * w + x] = colour;
  return p;
}

inline Picture random_picture(int w, int h, test::Prng& rng, int spread = 256) {
  Picture p(static_cast<std::size_t>(w) * h);
  const std::uint32_t base = rng.below(256 - static_cast<std::uint32_t>(spread) + 1);
  for (auto& v : p) v = (base + rng.below(spread)) << 16 | (base + rng.below(spread)) << 8 | (base + rng.below(spread));
  return p;
}

struct Result {
  std::int32_t status = 0;
  Picture out;     // screen 0
  Picture source;  // screen 3 afterwards
};

// Runs command with source screen 3 (or, in place, the active screen 0
// holding the picture too) and the further arguments.
inline Result run(std::string_view command, int w, int h, const Picture& in, const std::vector<Arg>& rest,
                  bool in_place = false) {
  test::Fixture f(w, h);
  f.rt.set_picture(3, in);
  if (in_place) f.rt.set_picture(0, in);
  std::vector<Arg> args{Arg::val(in_place ? 0 : 3)};
  args.insert(args.end(), rest.begin(), rest.end());
  Result r;
  r.status = f.call(command, args);
  r.out = f.rt.picture(0);
  r.source = f.rt.picture(3);
  return r;
}

inline std::vector<Arg> vals(const std::vector<std::int32_t>& v) {
  std::vector<Arg> a;
  for (std::int32_t x : v) a.push_back(Arg::val(x));
  return a;
}

// A picture in screen layout owned by a test, for the kernels.
struct Owned {
  int width, height;
  std::vector<std::uint8_t> bytes;
  Owned(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(row_stride(w)) * h) {}
  Owned(int w, int h, const Picture& p) : Owned(w, h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put_pixel_rgb(view().row_from_top(y) + 3 * x, p[static_cast<std::size_t>(y) * w + x]);
  }
  PixelView view() { return {bytes.data(), width, height, row_stride(width)}; }
  ConstPixelView cview() const { return {bytes.data(), width, height, row_stride(width)}; }
  bool operator==(const Owned&) const = default;
};

}  // namespace tessera::filter_test
