#include "filter/gauss.hpp"

#include <cmath>

namespace tessera::filter {

double gauss_sigma(std::int32_t thousandths) { return (thousandths == 0 ? 1 : thousandths) * 0.001; }

double gauss_shape(double d2, double sigma) { return std::exp(-d2 / (2 * (sigma * sigma))); }

double gauss_raw(double d2, double sigma) { return gauss_shape(d2, sigma) / (sigma * std::sqrt(kTwoPi)); }

GaussTable gauss_table(double sigma, std::int64_t r, std::int64_t keep, bool with_factor) {
  if (r < 0) r = 0;
  if (keep < 0) keep = 0;
  GaussTable t;
  t.reach = r < keep ? r : keep;
  t.taps = work_alloc<double>(static_cast<std::size_t>(2 * t.reach + 1));
  if (!t.taps) return t;
  auto raw = [&](std::int64_t i) {
    const double d = static_cast<double>(i);
    return with_factor ? gauss_raw(d * d, sigma) : gauss_shape(d * d, sigma);
  };
  // The weights fall with |i|: the far taps that underflow to 0 add nothing,
  // so the sum starts at the first tap that does not.
  std::int64_t far = r;
  if (raw(r) == 0) {
    std::int64_t lo = 0, hi = r;  // raw(lo) > 0 (raw(0) is positive), raw(hi) == 0
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      (raw(mid) == 0 ? hi : lo) = mid;
    }
    far = lo;
  }
  double sum = 0;
  for (std::int64_t i = -far; i <= far; ++i) sum += raw(i);
  for (std::int64_t i = -t.reach; i <= t.reach; ++i) t.taps[static_cast<std::size_t>(i + t.reach)] = raw(i) / sum;
  return t;
}

void window_weight_sums(const GaussTable& t, int n, double* sums) {
  const std::int64_t r = t.reach;
  for (int k = 0; k < n; ++k) {
    const std::int64_t first = -k < -r ? -r : -k;
    const std::int64_t last = n - 1 - k > r ? r : n - 1 - k;
    double sw = 0;
    for (std::int64_t i = first; i <= last; ++i) sw += t.weight(i);
    sums[k] = sw;
  }
}

void gauss_pass_horizontal(ConstPlane src, Plane dst, const GaussTable& t, const double* sums) {
  const int w = src.width;
  const std::int64_t r = t.reach;
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* in = src.at(0, y);
    std::uint8_t* out = dst.at(0, y);
    for (int x = 0; x < w; ++x) {
      const std::int64_t first = -x < -r ? -r : -x;
      const std::int64_t last = w - 1 - x > r ? r : w - 1 - x;
      const std::uint8_t* centre = in + x * src.step;
      const std::uint8_t v0 = centre[first * src.step];
      bool flat = true;
      double sc = 0;
      for (std::int64_t i = first; i <= last; ++i) {
        const std::uint8_t v = centre[i * src.step];
        flat = flat && v == v0;
        sc += t.weight(i) * v;
      }
      out[x * dst.step] = flat ? v0 : static_cast<std::uint8_t>(sc / sums[x]);
    }
  }
}

void gauss_pass_vertical(ConstPlane src, Plane dst, const GaussTable& t, VerticalTaps order, const double* sums) {
  gauss_pass_vertical(src, t, order, sums,
                      [&](int x, int y, double mean) { *dst.at(x, y) = static_cast<std::uint8_t>(mean); });
}

}  // namespace tessera::filter

// ---------------------------------------------------------------------------
// Two-dimensional Gaussian weights: a square table and the derivative kernels.

namespace tessera::filter {

void gauss_square_shape(double sigma, int r, double* weights) {
  const int side = 2 * r + 1;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      weights[(dy + r) * side + (dx + r)] = gauss_shape(static_cast<double>(dx * dx + dy * dy), sigma);
}

void derivative_kernels(double s, int k, DerivativeKernels& out) {
  out.radius = k;
  out.width = 2 * k + 1;
  const int w = out.width;
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < w; ++j) {
      const double a = i - k, b = j - k;
      const double g = std::exp(-(a * a + b * b) / (2 * s)) / (kTwoPi * s);
      const int at = i * w + j;
      out.x[at] = (b / s) * g;
      out.y[at] = (a / s) * g;
      out.xy[at] = ((a * b) / (s * s)) * g;
      out.xx[at] = ((b * b) / (s * s) - 1 / s) * g;
      out.yy[at] = ((a * a) / (s * s) - 1 / s) * g;
    }
}

}  // namespace tessera::filter
