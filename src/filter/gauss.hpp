// The Gaussian weight table and the separable Gaussian passes the smoothing,
// sharpening, edge and effect filters share.
//
// Weights. σ = parameter × 0.001 (a parameter of 0 acts as 1, σ = 0.001,
// which is exactly a copy). The raw weight of a tap at squared distance d² is
// exp(−d² / (2 × (σ × σ))) / (σ × √(2π)) with 2π = 6.283185307179586; the
// shape-only form leaves out the factor 1 / (σ × √(2π)). A one-dimensional
// table of radius r divides each raw weight by the sum of all 2r + 1 raw
// weights, summed over ascending taps i = −r..r. Taps that can never fall
// inside the picture are not stored, but the sum still runs over every tap
// (terms that underflow to 0 are skipped, which leaves the sum unchanged).
//
// Passes. Each output is (Σ wᵢ × vᵢ) / (Σ wᵢ) over the taps inside the
// picture, both sums over ascending taps, in double precision; taps outside
// are dropped and the rest renormalised by the division. A window whose
// in-picture values are all equal yields exactly that value (a tap whose
// weight underflowed to 0 still counts as read).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/alloc.hpp"
#include "host/pixels.hpp"

namespace tessera::filter {

inline constexpr double kTwoPi = 6.283185307179586;

// σ from a parameter in thousandths; 0 acts as 1.
double gauss_sigma(std::int32_t thousandths);

// exp(−d2 / (2σ²)) / (σ√(2π)), and the same without the factor.
double gauss_raw(double d2, double sigma);
double gauss_shape(double d2, double sigma);

// A normalised one-dimensional table: weight(i) for |i| <= reach, where reach
// = min(r, keep) and keep is the largest offset that can fall inside the
// picture (its longer side − 1).
struct GaussTable {
  WorkBlock<double> taps;  // 2 × reach + 1 weights, tap −reach first
  std::int64_t reach = 0;

  double weight(std::int64_t i) const { return taps[static_cast<std::size_t>(i + reach)]; }
  const double* centre() const { return taps.data() + reach; }
  explicit operator bool() const { return static_cast<bool>(taps); }
};

// The table of radius r (r below 0 acts as 0). with_factor chooses the raw
// weight or the shape-only weight (the normalisation makes them differ only in
// the last bits). Empty when its memory cannot be had.
GaussTable gauss_table(double sigma, std::int64_t r, std::int64_t keep, bool with_factor = true);

// One channel of a picture, or a gray plane: w × h bytes, `step` bytes from a
// pixel to the next in a row, `stride` bytes from a memory row to the next.
template <typename Byte>
struct BasicPlane {
  Byte* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
  std::ptrdiff_t step = 1;

  Byte* at(int x, int memory_row) const { return data + memory_row * stride + x * step; }
};
using Plane = BasicPlane<std::uint8_t>;
using ConstPlane = BasicPlane<const std::uint8_t>;

// Channel c (0 blue, 1 green, 2 red) of a pixel view.
inline Plane channel_plane(PixelView v, int c) { return {v.data + c, v.width, v.height, v.stride, 3}; }
inline ConstPlane channel_plane(ConstPixelView v, int c) { return {v.data + c, v.width, v.height, v.stride, 3}; }

// The renormalising sums of a line of n pixels: sums[k] = Σ weight(i) over
// the taps i (ascending) with 0 <= k + i < n. The passes take them from the
// caller (n doubles of working memory), so that a pass itself cannot fail.
void window_weight_sums(const GaussTable& t, int n, double* sums);

// Horizontal pass: every memory row, columns left to right; the output byte is
// the weighted mean truncated toward zero. sums: window_weight_sums over the
// width.
void gauss_pass_horizontal(ConstPlane src, Plane dst, const GaussTable& t, const double* sums);

// Which row a vertical tap −r is: the row below in the picture (memory-row
// order) or the row above (picture order, top row first).
enum class VerticalTaps : std::uint8_t { MemoryOrder, PictureOrder };

// Vertical pass: out(x, memory_row, mean) for every pixel in memory order,
// mean the weighted mean in double precision (exactly the value of a flat
// window). The caller stores it (truncated, or blended first). sums:
// window_weight_sums over the height.
template <typename Out>
void gauss_pass_vertical(ConstPlane src, const GaussTable& t, VerticalTaps order, const double* sums, Out&& out) {
  const int h = src.height;
  const std::int64_t r = t.reach;
  // In picture order tap i reads memory row y − i.
  const std::ptrdiff_t dir = order == VerticalTaps::MemoryOrder ? 1 : -1;
  for (int y = 0; y < h; ++y) {
    const int k = order == VerticalTaps::MemoryOrder ? y : h - 1 - y;  // position along the taps' line
    const std::int64_t first = -k < -r ? -r : -k;
    const std::int64_t last = h - 1 - k > r ? r : h - 1 - k;
    const double sw = sums[k];
    for (int x = 0; x < src.width; ++x) {
      const std::uint8_t* centre = src.at(x, y);
      const std::uint8_t v0 = centre[dir * first * src.stride];
      bool flat = true;
      double sc = 0;
      for (std::int64_t i = first; i <= last; ++i) {
        const std::uint8_t v = centre[dir * i * src.stride];
        flat = flat && v == v0;
        sc += t.weight(i) * v;
      }
      out(x, y, flat ? static_cast<double>(v0) : sc / sw);
    }
  }
}

// Vertical pass storing the truncated mean.
void gauss_pass_vertical(ConstPlane src, Plane dst, const GaussTable& t, VerticalTaps order, const double* sums);

}  // namespace tessera::filter

// ---------------------------------------------------------------------------
// Passes limited to a rectangle and a mask, and the 3 × 3 table
//
// The rectangle is columns x0..x1 − 1 and memory rows y0..y1 − 1, inside the
// picture. A mask is a packed plane of width × height bytes (memory row 0
// first): a pixel takes part where its byte is not 0. A target is a pixel of
// the rectangle that takes part; only targets are written. Its taps are the
// positions inside the rectangle that take part, summed over ascending taps
// (weights and weighted values, double precision), the output the truncated
// quotient, or exactly the value when every admitted tap holds the same value.

namespace tessera::filter {

struct PassRect {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// Horizontal pass over the three channels: tap i reads column x + i.
void gauss_pass_horizontal_masked(ConstPixelView src, PixelView dst, const GaussTable& t, PassRect rect,
                                  const std::uint8_t* mask);

// Vertical pass over the three channels: tap i reads memory row y + i
// (MemoryOrder) or y − i (PictureOrder, the row above first).
void gauss_pass_vertical_masked(ConstPixelView src, PixelView dst, const GaussTable& t, PassRect rect,
                                const std::uint8_t* mask, VerticalTaps order);

// The 3 × 3 table: w[j + 1][i + 1] = raw weight at i² + j² divided by the sum
// of the nine raw weights (rows j = −1..1, in each columns i = −1..1).
struct Gauss3x3 {
  double w[3][3];
};
Gauss3x3 gauss_table_3x3(double sigma);

// The weighted mean of the 3 × 3 neighbours of (x, memory_row) inside the
// picture, per channel, into out (3 bytes): rows from the top picture row
// down (row j = −1 is the row above), columns left to right; the sum of
// weight × value over the sum of the weights, truncated, or exactly the value
// when every neighbour inside holds the same value.
void gauss_mean_3x3(ConstPixelView src, int x, int memory_row, const Gauss3x3& t, std::uint8_t* out);

}  // namespace tessera::filter

// ---------------------------------------------------------------------------
// Two-dimensional Gaussian weights: a square table and the derivative kernels.

namespace tessera::filter {

// The shape-only weights of the (2r + 1) × (2r + 1) square, row dy = −r
// first, each row dx = −r..r: weights[(dy + r) × (2r + 1) + (dx + r)] =
// exp(−(dx² + dy²) / (2σ²)), the squared distance summed in integers.
// weights holds (2r + 1)² doubles.
void gauss_square_shape(double sigma, int r, double* weights);

// The five unnormalised derivative-of-Gaussian kernels of width w = 2k + 1
// (k <= kMaxDerivativeRadius), with s the variance: for row offset a and
// column offset b (each −k..k), G = exp(−(a × a + b × b) / (2 × s)) / (2π × s)
// and
//   x  = (b / s) × G             y  = (a / s) × G
//   xy = ((a × b) / (s × s)) × G
//   xx = ((b × b) / (s × s) − 1 / s) × G
//   yy = ((a × a) / (s × s) − 1 / s) × G
// entry (i, j) of each at [i × w + j], row offset a = i − k.
inline constexpr int kMaxDerivativeRadius = 16;
inline constexpr int kMaxDerivativeWidth = 2 * kMaxDerivativeRadius + 1;
struct DerivativeKernels {
  int radius = 1;
  int width = 3;
  double x[kMaxDerivativeWidth * kMaxDerivativeWidth];
  double y[kMaxDerivativeWidth * kMaxDerivativeWidth];
  double xy[kMaxDerivativeWidth * kMaxDerivativeWidth];
  double xx[kMaxDerivativeWidth * kMaxDerivativeWidth];
  double yy[kMaxDerivativeWidth * kMaxDerivativeWidth];
};
void derivative_kernels(double s, int k, DerivativeKernels& out);

}  // namespace tessera::filter

// ---------------------------------------------------------------------------
// Passes over interleaved rows
//
// The separable passes over the blue, green and red bytes of every row at
// once, with the same bytes and means as gauss_pass_horizontal and
// gauss_pass_vertical on each channel plane: the taps that stay inside the
// picture are summed in ascending order (each product, then its sum), divided
// by the window's weight sum, and a window of one value gives that value.
// Windows inside the picture run as vectors across pixels (host/window.hpp
// set_vector_kernels switches to the per-cell form).

namespace tessera::filter {

// Horizontal pass, every memory row: sums = window_weight_sums over the width.
void gauss_pass_horizontal_rgb(ConstPixelView src, PixelView dst, const GaussTable& t, const double* sums);

// Vertical pass storing the truncated means: sums over the height.
void gauss_pass_vertical_rgb(ConstPixelView src, PixelView dst, const GaussTable& t, VerticalTaps order,
                             const double* sums);

// The vertical means of memory row y, 3 × width doubles (cell x × 3 + c).
void gauss_row_vertical_rgb(ConstPixelView src, const GaussTable& t, VerticalTaps order, const double* sums, int y,
                            double* means);

}  // namespace tessera::filter
