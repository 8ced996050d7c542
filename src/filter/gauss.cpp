/*
 * Builds Gaussian weight tables and takes weighted means with them over channel planes, masked
 * rectangles and 3 × 3 neighbourhoods; it also fills square and derivative kernels. For the plain
 * passes a caller builds the table, checks that it is not empty, computes the window sums for the
 * line length, then runs the pass with both. The masked passes and the 3 × 3 mean sum their
 * weights as they go.
 */
#include "filter/gauss.hpp"

#include <cmath>

namespace tessera::filter {

// Replacing 0 avoids 0 / 0 in gauss_shape at the centre tap. At σ = 0.001 a tap one pixel away
// weighs exp(−500000), which underflows to 0, so the centre alone counts.
double gauss_sigma(std::int32_t thousandths) { return (thousandths == 0 ? 1 : thousandths) * 0.001; }

double gauss_shape(double d2, double sigma) { return std::exp(-d2 / (2 * (sigma * sigma))); }

double gauss_raw(double d2, double sigma) { return gauss_shape(d2, sigma) / (sigma * std::sqrt(kTwoPi)); }

// The sum covers radius r while storage stops at keep: r = 10 and keep = 3 store 7 weights divided
// by the sum of 21, so they need not add up to 1. When allocation fails, reach is already set but
// taps is empty, so test the table before calling weight.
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
    // Bisection relies on the weights never rising with i. With σ = 0.001 and r = 5, hi goes 5, 2,
    // 1 while lo stays 0, so far becomes 0.
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      (raw(mid) == 0 ? hi : lo) = mid;
    }
    far = lo;
  }
  // The sum runs from tap −far to tap far. Past the centre the taps fall
  // while the sum only grows: once a tap adds nothing, no later one can, so
  // the sum stops there with the same bits (this halves the work of a huge σ).
  double sum = 0;
  for (std::int64_t i = -far; i <= 0; ++i) sum += raw(i);
  for (std::int64_t i = 1; i <= far; ++i) {
    const double next = sum + raw(i);
    if (next == sum) break;
    sum = next;
  }
  for (std::int64_t i = -t.reach; i <= t.reach; ++i) t.taps[static_cast<std::size_t>(i + t.reach)] = raw(i) / sum;
  return t;
}

// For n = 5 and reach 2, position 0 sums taps 0..2, position 2 sums −2..2 and position 4 sums
// −2..0. The passes clip the same way, so give them sums made from the same table.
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
      // Rounding could put the quotient of a flat window just below its value, and truncation
      // would then store one less; returning v0 prevents that.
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
// Passes limited to a rectangle and a mask, and the 3 × 3 table

namespace tessera::filter {
namespace {

// One target's mean over its admitted taps: at(i) is the pixel of tap i or
// null when the tap is not admitted.
template <typename At>
void masked_mean(const GaussTable& t, std::int64_t first, std::int64_t last, At&& at, std::uint8_t* out) {
  // Both masked passes call this for a pixel that takes part, and tap 0 is that pixel, so v0 gets
  // set. With weights 0.25, 0.5, 0.25, the left tap masked out and values 100 and 40 left, the
  // result is (50 + 10) / 0.75 = 80.
  double sw = 0, sc[3] = {0, 0, 0};
  const std::uint8_t* v0 = nullptr;
  bool flat[3] = {true, true, true};
  for (std::int64_t i = first; i <= last; ++i) {
    const std::uint8_t* p = at(i);
    if (p == nullptr) continue;
    if (v0 == nullptr) v0 = p;
    const double w = t.weight(i);
    sw += w;
    for (int c = 0; c < 3; ++c) {
      flat[c] = flat[c] && p[c] == v0[c];
      sc[c] += w * p[c];
    }
  }
  for (int c = 0; c < 3; ++c) out[c] = flat[c] ? v0[c] : static_cast<std::uint8_t>(sc[c] / sw);
}

}  // namespace

void gauss_pass_horizontal_masked(ConstPixelView src, PixelView dst, const GaussTable& t, PassRect rect,
                                  const std::uint8_t* mask) {
  const std::int64_t r = t.reach;
  for (int y = rect.y0; y < rect.y1; ++y) {
    const std::uint8_t* m = mask + static_cast<std::ptrdiff_t>(y) * src.width;
    for (int x = rect.x0; x < rect.x1; ++x) {
      if (m[x] == 0) continue;
      const std::int64_t first = rect.x0 - x < -r ? -r : rect.x0 - x;
      const std::int64_t last = rect.x1 - 1 - x > r ? r : rect.x1 - 1 - x;
      masked_mean(
          t, first, last, [&](std::int64_t i) { return m[x + i] != 0 ? src.at(static_cast<int>(x + i), y) : nullptr; },
          dst.at(x, y));
    }
  }
}

void gauss_pass_vertical_masked(ConstPixelView src, PixelView dst, const GaussTable& t, PassRect rect,
                                const std::uint8_t* mask, VerticalTaps order) {
  const std::int64_t r = t.reach;
  const int dir = order == VerticalTaps::MemoryOrder ? 1 : -1;
  for (int y = rect.y0; y < rect.y1; ++y) {
    // Taps whose row lies in the rectangle: y + dir × i in y0..y1 − 1.
    std::int64_t first = dir > 0 ? rect.y0 - y : y - (rect.y1 - 1);
    // In picture order the ends swap because tap i reads row y − i: with rows 2..9 and y = 3,
    // first is 3 − 9 = −6 (row 9) and last is 3 − 2 = 1 (row 2), before clipping to the reach.
    std::int64_t last = dir > 0 ? rect.y1 - 1 - y : y - rect.y0;
    first = first < -r ? -r : first;
    last = last > r ? r : last;
    for (int x = rect.x0; x < rect.x1; ++x) {
      if (mask[static_cast<std::ptrdiff_t>(y) * src.width + x] == 0) continue;
      masked_mean(
          t, first, last,
          [&](std::int64_t i) {
            const int row = static_cast<int>(y + dir * i);
            return mask[static_cast<std::ptrdiff_t>(row) * src.width + x] != 0 ? src.at(x, row) : nullptr;
          },
          dst.at(x, y));
    }
  }
}

Gauss3x3 gauss_table_3x3(double sigma) {
  Gauss3x3 t;
  double sum = 0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      t.w[j + 1][i + 1] = gauss_raw(static_cast<double>(i * i + j * j), sigma);
      sum += t.w[j + 1][i + 1];
    }
  for (auto& row : t.w)
    for (double& w : row) w /= sum;
  return t;
}

// The table is normalised over nine cells, but a picture corner keeps four of them, so the
// admitted weights are summed again as the divisor.
void gauss_mean_3x3(ConstPixelView src, int x, int memory_row, const Gauss3x3& t, std::uint8_t* out) {
  double sw = 0, sc[3] = {0, 0, 0};
  const std::uint8_t* v0 = nullptr;
  bool flat[3] = {true, true, true};
  for (int j = -1; j <= 1; ++j) {
    const int row = memory_row - j;  // j = −1: the row above in the picture
    if (row < 0 || row >= src.height) continue;
    for (int i = -1; i <= 1; ++i) {
      const int col = x + i;
      if (col < 0 || col >= src.width) continue;
      const std::uint8_t* p = src.at(col, row);
      if (v0 == nullptr) v0 = p;
      const double w = t.w[j + 1][i + 1];
      sw += w;
      for (int c = 0; c < 3; ++c) {
        flat[c] = flat[c] && p[c] == v0[c];
        sc[c] += w * p[c];
      }
    }
  }
  for (int c = 0; c < 3; ++c) out[c] = flat[c] ? v0[c] : static_cast<std::uint8_t>(sc[c] / sw);
}

}  // namespace tessera::filter

// ---------------------------------------------------------------------------
// Two-dimensional Gaussian weights: a square table and the derivative kernels.

namespace tessera::filter {

// The weights are left unnormalised, the centre being 1; a caller that wants a mean must divide by
// their sum.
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
      // Entries are packed by the actual width, not the maximum: with k = 1, row 0 column 2 is
      // entry 2, where a = −1 and b = 1.
      const int at = i * w + j;
      out.x[at] = (b / s) * g;
      out.y[at] = (a / s) * g;
      out.xy[at] = ((a * b) / (s * s)) * g;
      out.xx[at] = ((b * b) / (s * s) - 1 / s) * g;
      out.yy[at] = ((a * a) / (s * s) - 1 / s) * g;
    }
}

}  // namespace tessera::filter
