#include "filter/mean.hpp"

#include <algorithm>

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

void mean_square(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r, std::span<std::int64_t> columns) {
  // (2r + 1)² + 1 fits 64 bits for any 32-bit r; n × w takes wider.
  const auto side = static_cast<std::uint64_t>(2 * r + 1);
  const std::uint64_t square = side * side + 1;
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
