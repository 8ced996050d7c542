// Ray smoothing, shared by the difference filters and the JPEG noise filter:
// from each pixel eight rays walk outwards and the pixels they accept are
// averaged with it; and the Sobel edge strength those filters blend with.
//
// Rays, in order, as (dx, dy) in buffer coordinates (dy = 1 the next memory
// row): (1, 0), (0, 1), (-1, 0), (0, -1), then the diagonals (1, 1), (-1, 1),
// (-1, -1), (1, -1). Along a ray, k = 1..r: a pixel outside the picture or
// not accepted ends the ray.
//
// Gaussian ray weights: a(k) = exp(−k² / (2σ²)) / (σ√(2π)) on the axis rays
// and d(k) = exp(−2k² / (2σ²)) / (σ√(2π)) on the diagonal ones, k = 0..r,
// both divided by S = a(0) + 4 × T, T the ascending sum of a(k) + d(k) over
// k = 1..r. Only the steps that can fall inside the picture are stored; the
// sum runs over every k (the terms that underflow to 0 add nothing).
//
// Sobel edge strength E of a pixel: the eight neighbours at distance 1 in ray
// order, a column outside replaced by the pixel's column and a row outside by
// its row, each as the gray value (R + G + B) / 3; Gx and Gy their sums with
// the weights 2, 0, -2, 0, 1, -1, -1, 1 and 0, 2, 0, -2, 1, 1, -1, -1;
// E = min(255, trunc(√(Gx² + Gy²)) / 2).
#pragma once

#include <cstdint>

#include "host/alloc.hpp"
#include "host/pixels.hpp"

namespace tessera::filter {

struct RayStep {
  int dx, dy;
};
inline constexpr RayStep kRays[8] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

// The normalised axis and diagonal weights for k = 0..reach.
struct RayTables {
  WorkBlock<double> axis, diagonal;
  std::int64_t reach = 0;
};

// Taken in this order: the axis table, then the diagonal one. keep is the
// longest step that can stay inside the picture. False when memory is short.
bool ray_tables(double sigma, std::int64_t r, std::int64_t keep, RayTables& t);

int sobel_strength(ConstPixelView v, int x, int y);

// (E × source + (255 − E) × smoothed) / 255 per channel, in integers.
inline void edge_blend(int e, const std::uint8_t* source, std::uint8_t* out) {
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((e * source[c] + (255 - e) * out[c]) / 255);
}

inline bool inside(ConstPixelView v, std::int64_t x, std::int64_t y) {
  return x >= 0 && x < v.width && y >= 0 && y < v.height;
}

// The Gaussian ray smoothing of pixel (x, y) of v into out (three bytes):
// start with a(0) times the pixel and the weight a(0); accept(centre, q)
// decides on each ray pixel inside, rejected(x', y', centre, q) hears of a
// refused one (it ends the ray). Each channel is trunc(weighted sum / weight
// sum), exactly the pixel's value when every accepted pixel equals it.
// Returns whether the weight sum ended above a(0).
template <typename Accept, typename Rejected>
bool ray_smooth(ConstPixelView v, int x, int y, const RayTables& t, std::int64_t r, Accept&& accept,
                Rejected&& rejected, std::uint8_t* out) {
  const std::uint8_t* c = v.at(x, y);
  const double a0 = t.axis[0];
  double sum[3] = {a0 * c[0], a0 * c[1], a0 * c[2]}, weight = a0;
  bool flat[3] = {true, true, true};
  const std::int64_t steps = r < t.reach ? r : t.reach;
  for (int ray = 0; ray < 8; ++ray) {
    const double* w = ray < 4 ? t.axis.data() : t.diagonal.data();
    for (std::int64_t k = 1; k <= steps; ++k) {
      const std::int64_t xx = x + k * kRays[ray].dx, yy = y + k * kRays[ray].dy;
      if (!inside(v, xx, yy)) break;
      const std::uint8_t* q = v.at(static_cast<int>(xx), static_cast<int>(yy));
      if (!accept(c, q)) {
        rejected(static_cast<int>(xx), static_cast<int>(yy), c, q);
        break;
      }
      const double wk = w[k];
      for (int ch = 0; ch < 3; ++ch) {
        sum[ch] += wk * q[ch];
        flat[ch] = flat[ch] && q[ch] == c[ch];
      }
      weight += wk;
    }
  }
  for (int ch = 0; ch < 3; ++ch) out[ch] = flat[ch] ? c[ch] : static_cast<std::uint8_t>(sum[ch] / weight);
  return weight > a0;
}

}  // namespace tessera::filter
