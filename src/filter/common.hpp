// Pieces the smoothing and sharpening filters share: the stored value of a
// double result, disc neighbourhoods by their rows, and the intermediate
// picture of the two-pass filters.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "host/alloc.hpp"
#include "host/pixels.hpp"

namespace tessera::filter {

// A double result stored as a byte: below 0 gives 0, above 255 gives 255,
// otherwise truncated toward zero.
inline std::uint8_t stored(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<std::uint8_t>(v);
}

// The largest h >= 0 with h * h <= n (n >= 0), exactly.
inline std::int64_t isqrt(std::int64_t n) {
  auto h = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  while (h > 0 && h * h > n) --h;
  while ((h + 1) * (h + 1) <= n) ++h;
  return h;
}

// A disc of squared radius r2 (the offsets with dx² + dy² <= r2, integers,
// rim included) taken row by row: row dy holds the columns -h..h with
// h = disc_half_width(r2, dy); rows with |dy| > disc_reach(r2) are empty.
inline std::int64_t disc_reach(std::int64_t r2) { return isqrt(r2); }
inline std::int64_t disc_half_width(std::int64_t r2, std::int64_t dy) { return isqrt(r2 - dy * dy); }

// The intermediate picture of a two-pass filter: a block laid out like the
// screen's pixel buffer (row stride x height bytes). Empty when memory is
// short.
struct Intermediate {
  WorkBlock<std::uint8_t> bytes;
  PixelView view;
  explicit operator bool() const { return static_cast<bool>(bytes); }
};
inline Intermediate intermediate_picture(ConstPixelView like) {
  Intermediate m;
  m.bytes = work_alloc<std::uint8_t>(like.bytes());
  m.view = {m.bytes.data(), like.width, like.height, like.stride};
  return m;
}

}  // namespace tessera::filter
