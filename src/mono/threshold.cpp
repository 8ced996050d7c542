// Discriminant and block thresholds.
#include "mono/threshold.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/parallel.hpp"
#include "mono/gray.hpp"

namespace tessera::mono {
namespace {

// Between-class variance of the split before level t, from the count and the
// level sum of class A and of the whole histogram. Counts and sums are whole
// numbers below 2^53, so they are exact in double whatever order they were
// added in.
double split_variance(std::uint64_t count_a, std::uint64_t sum_a, std::uint64_t count, std::uint64_t sum) {
  const double n_a = static_cast<double>(count_a);
  const double s_a = static_cast<double>(sum_a);
  const double n_b = static_cast<double>(count - count_a);
  const double s_b = static_cast<double>(sum - sum_a);
  const double n = n_a + n_b;
  const double m_a = n_a != 0.0 ? s_a / n_a : 0.0;
  const double m_b = n_b != 0.0 ? s_b / n_b : 0.0;
  const double m_t = (s_a + s_b) / n;
  const double d_a = m_a - m_t;
  const double d_b = m_b - m_t;
  const double sq_a = d_a * d_a;
  const double sq_b = d_b * d_b;
  return (n_a / n) * sq_a + (n_b / n) * sq_b;
}

// Adds the levels of count bytes to h in one pass. A long stretch is counted
// in four partial histograms that take turns, so that runs of one level do
// not wait on the same counter; a short one straight into h.
void count_levels(const std::uint8_t* levels, std::size_t count, Histogram& h) {
  if (count < 4096) {
    for (std::size_t x = 0; x < count; ++x) ++h.count[levels[x]];
    return;
  }
  std::uint32_t part[4][256] = {};
  std::size_t x = 0;
  for (; x + 4 <= count; x += 4) {
    ++part[0][levels[x]];
    ++part[1][levels[x + 1]];
    ++part[2][levels[x + 2]];
    ++part[3][levels[x + 3]];
  }
  for (; x < count; ++x) ++part[0][levels[x]];
  for (int v = 0; v < 256; ++v) h.count[v] += part[0][v] + part[1][v] + part[2][v] + part[3][v];
}

}  // namespace

void read_gray_plane(ConstPixelView src, int mode, std::uint8_t* gray) {
  const std::ptrdiff_t width = src.width;
  for_row_ranges(src.height, src.width, [&](int first, int last) {
    for (int y = first; y < last; ++y) gray_row(mode, src.row(y), src.width, gray + y * width);
  });
}

namespace {

// The discriminant threshold of a histogram whose levels all lie in
// lowest..highest.
int threshold_in_range(const Histogram& h, int lowest, int highest) {
  std::uint64_t count = 0, sum = 0;
  for (int v = lowest; v <= highest; ++v) {
    count += h.count[v];
    sum += static_cast<std::uint64_t>(v) * h.count[v];
  }
  // t = 1 is always taken: its variance is at least 0 (NaN only for an empty
  // histogram, which then keeps t = 0).
  double best = -1000.0;
  int best_t = 0;
  std::uint64_t count_a = h.count[0], sum_a = 0;
  if (const double s = split_variance(count_a, sum_a, count, sum); s > best) {
    best = s;
    best_t = 1;
  }
  // A candidate with one class empty (t <= lowest or t > highest) has a
  // variance of exactly 0 (0 x finite + 1 x 0) and can never beat the best,
  // which is at least 0 from t = 1 on; only the candidates that split the
  // levels present are evaluated. Below `first` class A holds only level 0,
  // so count_a and sum_a are already those of t = first - 1.
  const int first = std::max(2, lowest + 1);
  const int last = std::min(254, highest);
  // A candidate whose level t - 1 is empty splits as the one before it, with
  // the same variance to the last bit, and cannot be strictly greater.
  for (int t = first; t <= last; ++t) {
    if (h.count[t - 1] == 0) continue;
    count_a += h.count[t - 1];
    sum_a += static_cast<std::uint64_t>(t - 1) * h.count[t - 1];
    if (const double s = split_variance(count_a, sum_a, count, sum); s > best) {
      best = s;
      best_t = t;
    }
  }
  return best_t;
}

}  // namespace

int discriminant_threshold(const Histogram& h) {
  int lowest = 0, highest = 255;
  while (lowest < 255 && h.count[lowest] == 0) ++lowest;
  while (highest > lowest && h.count[highest] == 0) --highest;
  return threshold_in_range(h, lowest, highest);
}

int plane_threshold(const std::uint8_t* gray, int width, int height) {
  Histogram h{};
  count_levels(gray, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), h);
  return discriminant_threshold(h);
}

int clamp_block_count(std::int32_t n, int width, int height) {
  const int most = std::min(width, height);
  return n < 1 ? 1 : (n > most ? most : static_cast<int>(n));
}

BlockGrid block_grid(int width, int height, int n) { return {width, height, n, width / n, height / n}; }

const std::uint8_t* block_thresholds(const std::uint8_t* gray, const BlockGrid& g, std::uint8_t* raw,
                                     std::uint8_t* smoothed) {
  const int n = g.n;
  const std::ptrdiff_t width = g.width;
  if (n == 1) {
    // One block: its rows are counted by the workers, each into its own
    // histogram, and the counts added (sums of whole numbers, in any order).
    constexpr int kParts = 16;  // histograms kept on the stack
    Histogram parts[kParts];
    const int workers = std::min(kParts, split_workers(g.height, g.width));
    split_rows(g.height, workers, [&](int k, int first, int last) {
      parts[k] = Histogram{};
      count_levels(gray + first * width, static_cast<std::size_t>((last - first) * width), parts[k]);
    });
    Histogram& h = parts[0];
    for (int k = 1; k < workers; ++k)
      for (int v = 0; v < 256; ++v) h.count[v] += parts[k].count[v];
    int lowest = 0, highest = 255;
    while (h.count[lowest] == 0) ++lowest;
    while (h.count[highest] == 0) --highest;
    raw[0] = static_cast<std::uint8_t>(lowest == highest ? 1 : threshold_in_range(h, lowest, highest));
    return raw;
  }
  Histogram h{};
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int x0 = g.x_begin(i), x1 = g.x_end(i);
      if (x0 == 0 && x1 == g.width) {  // whole rows: one stretch
        const std::ptrdiff_t y0 = g.y_begin(j);
        count_levels(gray + y0 * width, static_cast<std::size_t>((g.y_end(j) - y0) * width), h);
      } else {
        for (int y = g.y_begin(j); y < g.y_end(j); ++y)
          count_levels(gray + y * width + x0, static_cast<std::size_t>(x1 - x0), h);
      }
      // The block is never empty: its lowest and highest levels are found in
      // the counts, not tracked per pixel.
      int lowest = 0, highest = 255;
      while (h.count[lowest] == 0) ++lowest;
      while (h.count[highest] == 0) --highest;
      // One level: every candidate's variance is 0, so t = 1.
      const int t = lowest == highest ? 1 : threshold_in_range(h, lowest, highest);
      raw[static_cast<std::ptrdiff_t>(j) * n + i] = static_cast<std::uint8_t>(t);
      std::memset(&h.count[lowest], 0, sizeof(h.count[0]) * static_cast<std::size_t>(highest - lowest + 1));
    }
  }
  if (n == 1) return raw;

  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      unsigned sum = 0, count = 0;
      for (int dj = -1; dj <= 1; ++dj) {
        const int jj = j + dj;
        if (jj < 0 || jj >= n) continue;
        for (int di = -1; di <= 1; ++di) {
          const int ii = i + di;
          if (ii < 0 || ii >= n) continue;
          sum += raw[static_cast<std::ptrdiff_t>(jj) * n + ii];
          ++count;
        }
      }
      smoothed[static_cast<std::ptrdiff_t>(j) * n + i] = static_cast<std::uint8_t>(sum / count);
    }
  }
  return smoothed;
}

}  // namespace tessera::mono
