#include "filter/mean.hpp"

#include <algorithm>
#include <new>

#include "filter/common.hpp"
#include "host/frame.hpp"
#include "host/window.hpp"

namespace tessera::filter {
namespace {

// n × w / square, n a window's pixel count and w a 32-bit weight. Where the
// compiler has 128-bit integers the product is taken in 128 bits; without
// them (32-bit targets) a picture holds fewer than 2³² pixels, so the product
// stays below 2⁶³.
inline std::uint64_t scaled_weight(std::uint64_t n, std::uint64_t w, std::uint64_t square) {
#ifdef __SIZEOF_INT128__
  __extension__ typedef unsigned __int128 Wide;
  return static_cast<std::uint64_t>(static_cast<Wide>(n) * w / square);
#else
  return n * w / square;
#endif
}

inline constexpr double kPi = 3.141592653589793;

// Exact floor division by a divisor that repeats from pixel to pixel: a
// product with the reciprocal, corrected to the exact quotient.
struct Divisor {
  std::uint64_t d = 1;
  double inverse = 1;
};
inline std::uint64_t divide(std::uint64_t num, const Divisor& v) {
  if (num >= (std::uint64_t{1} << 52)) return num / v.d;
  auto q = static_cast<std::uint64_t>(static_cast<double>(num) * v.inverse);
  while (q > 0 && q * v.d > num) --q;
  while ((q + 1) * v.d <= num) ++q;
  return q;
}

}  // namespace

namespace {

// The window sums in 32-bit cells (host/window.hpp), when every numerator
// S + k p <= 255 (n + k) stays below 2^31: column sums in the first 3 W
// cells of the column room, their running sums along the row in the next
// 3 W, and per row the divisor n + k taken once for each run of windows with
// the same count.
bool mean_square_32(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r, std::uint64_t square,
                    std::span<std::int64_t> columns) {
  const int width = src.width, height = src.height;
  const std::int64_t most = window_largest_count(width, height, r);
  const auto k_of = [&](std::int64_t n) {
    return scaled_weight(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(w), square);
  };
  // 255 (n + k) < 2^31, with k <= w < 2^31 so that n + k cannot wrap.
  if (static_cast<std::uint64_t>(most) + k_of(most) >= ((std::uint64_t{1} << 31) + 254) / 255) return false;
  const std::size_t cells = static_cast<std::size_t>(width) * 3;
  auto* col = ::new (static_cast<void*>(columns.data())) std::uint32_t[2 * cells];
  std::uint32_t* pre = col + cells;
  const CellRows rows = cell_rows(src);
  for (int y = 0; y < height; ++y) {
    if (y == 0)
      window_columns_first(rows, r, col);
    else
      window_columns_next(rows, r, y, col);
    window_row_prefix(col, width, 3, pre);
    const std::int64_t row_count = clipped_span(y, r, height).count();
    const std::uint8_t* centre = src.row(y);
    std::uint8_t* out = dst.row(y);
    // One window at a time: x0..x1 its columns.
    auto one = [&](int x) {
      const ClippedSpan c = clipped_span(x, r, width);
      const std::int64_t n = std::int64_t{c.count()} * row_count;
      const auto k = static_cast<std::uint32_t>(k_of(n));
      const auto d = static_cast<std::uint32_t>(n) + k;
      for (int ch = 0; ch < 3; ++ch) {
        const std::size_t j = static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(ch);
        const std::uint32_t before = c.first == 0 ? 0 : pre[static_cast<std::size_t>(c.first - 1) * 3 + ch];
        const std::uint32_t sum = pre[static_cast<std::size_t>(c.last) * 3 + ch] - before;
        out[j] = static_cast<std::uint8_t>((sum + k * centre[j]) / d);
      }
    };
    // The windows inside the row, past the first column, share one count:
    // one vector loop.
    const std::int64_t run0 = r + 1, run1 = width - 1 - r;
    if (run0 > run1) {
      for (int x = 0; x < width; ++x) one(x);
      continue;
    }
    for (int x = 0; x < run0; ++x) one(x);
    const std::int64_t n = (2 * r + 1) * row_count;
    const auto k = static_cast<std::uint32_t>(k_of(n));
    window_mean_run(pre, centre, out, static_cast<std::size_t>(run0) * 3, static_cast<std::size_t>(run1 + 1) * 3,
                    static_cast<std::ptrdiff_t>(3 * r), static_cast<std::ptrdiff_t>(3 * (r + 1)), k,
                    static_cast<std::uint32_t>(n) + k);
    for (auto x = static_cast<int>(run1 + 1); x < width; ++x) one(x);
  }
  return true;
}

}  // namespace

void mean_square(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r, std::span<std::int64_t> columns) {
  // (2r + 1)² + 1 fits 64 bits for any 32-bit r; n × w takes wider.
  const auto side = static_cast<std::uint64_t>(2 * r + 1);
  const std::uint64_t square = side * side + 1;
  if (src.width <= 0 || src.height <= 0) return;
  if (columns.size() >= window_columns(src.width, 3) && mean_square_32(src, dst, w, r, square, columns)) return;
  std::int64_t last_n = -1;
  std::uint64_t k = 0;
  Divisor div;
  for_each_window_sum(src, r, Border::LeftOut, columns, [&](int x, int y, const WindowSum<3>& s) {
    if (s.count != last_n) {
      last_n = s.count;
      const auto n = static_cast<std::uint64_t>(s.count);
      k = scaled_weight(n, static_cast<std::uint64_t>(w), square);
      div.d = n + k;
      div.inverse = 1.0 / static_cast<double>(div.d);
    }
    std::uint8_t* out = dst.at(x, y);
    for (int c = 0; c < 3; ++c)
      out[c] = static_cast<std::uint8_t>(
          divide(static_cast<std::uint64_t>(s.sum[c]) + k * static_cast<std::uint64_t>(s.centre[c]), div));
  });
}

void mean_disc(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r) {
  const std::int64_t r2 = r * r;
  const double area = kPi * static_cast<double>(r2);
  const int width = src.width, height = src.height;
  for (int y = 0; y < height; ++y) {
    const std::int64_t dy0 = std::max<std::int64_t>(-r, -y), dy1 = std::min<std::int64_t>(r, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* centre = src.at(x, y);
      std::int64_t sum[3] = {}, n = 0;
      bool flat[3] = {true, true, true};
      for (std::int64_t dy = dy0; dy <= dy1; ++dy) {
        const std::int64_t h = disc_half_width(r2, dy);
        const int x0 = static_cast<int>(std::max<std::int64_t>(0, x - h));
        const int x1 = static_cast<int>(std::min<std::int64_t>(width - 1, x + h));
        const std::uint8_t* p = src.at(x0, y + static_cast<int>(dy));
        for (int xx = x0; xx <= x1; ++xx, p += 3)
          for (int c = 0; c < 3; ++c) {
            sum[c] += p[c];
            flat[c] = flat[c] && p[c] == centre[c];
          }
        n += x1 - x0 + 1;
      }
      // The sums are exact integers in double precision.
      const double nd = static_cast<double>(n);
      const double k = static_cast<double>(w) * nd / area;
      std::uint8_t* out = dst.at(x, y);
      for (int c = 0; c < 3; ++c)
        out[c] =
            flat[c] ? centre[c] : static_cast<std::uint8_t>((static_cast<double>(sum[c]) + k * centre[c]) / (nd + k));
    }
  }
}

}  // namespace tessera::filter

namespace tessera {

std::int32_t Filter_Mean(HostInfo* host) {
  const auto a = fetch_params<kFilterMeanParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  // Column room makes the sums constant in r; without it they are the same.
  WorkBlock<std::int64_t> columns = work_alloc<std::int64_t>(window_columns(dst.width, 3));
  filter::mean_square(as_const(f.src()), dst, a.clamped<"weight">(), a.clamped<"radius">(),
                      std::span<std::int64_t>(columns.data(), columns.size()));
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Filter_Mean_Circle_Mask(HostInfo* host) {
  const auto a = fetch_params<kFilterMeanCircleMaskParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  filter::mean_disc(as_const(f.src()), f.dst(), a.clamped<"weight">(), a.clamped<"radius">());
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
