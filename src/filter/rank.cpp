#include "filter/rank.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

#include "filter/bytes.hpp"
#include "filter/common.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"

namespace tessera::filter {
namespace {

// A disc as its rows: row dy (−reach..reach) spans columns −half..half.
struct Disc {
  int reach = 0;
  int half[17] = {};  // half[dy + reach]
  int half_at(int dy) const { return half[dy + reach]; }
};
Disc disc_of(std::int32_t size) {
  const std::int64_t r2 = median_disc_r2(size);
  Disc d;
  d.reach = static_cast<int>(disc_reach(r2));
  for (int dy = -d.reach; dy <= d.reach; ++dy) d.half[dy + d.reach] = static_cast<int>(disc_half_width(r2, dy));
  return d;
}

// The memory rows of the disc around row y that lie in the picture.
struct RowSpan {
  int first, last;
};
RowSpan rows_of(const Disc& d, int y, int height) {
  return {std::max(-d.reach, -y), std::min(d.reach, height - 1 - y)};
}

}  // namespace

std::int64_t median_disc_r2(std::int32_t size) {
  static constexpr std::int64_t kR2[] = {1, 2, 5, 10, 20, 29, 41, 53, 68};
  return size >= 0 && size <= 8 ? kR2[size] : 2;
}

void median_filter_direct(ConstPixelView src, PixelView dst, std::int32_t size) {
  const Disc disc = disc_of(size);
  std::uint8_t values[3][17 * 17];
  for (int y = 0; y < src.height; ++y) {
    const RowSpan rows = rows_of(disc, y, src.height);
    for (int x = 0; x < src.width; ++x) {
      int n = 0;
      for (int dy = rows.first; dy <= rows.last; ++dy) {
        const int h = disc.half_at(dy);
        for (int xx = std::max(0, x - h); xx <= std::min(src.width - 1, x + h); ++xx, ++n)
          for (int c = 0; c < 3; ++c) values[c][n] = src.at(xx, y + dy)[c];
      }
      for (int c = 0; c < 3; ++c) {
        std::sort(values[c], values[c] + n, std::greater<>());
        dst.at(x, y)[c] = values[c][n / 2];
      }
    }
  }
}

// The histogram slides along each row: the disc's leftmost column of every
// row leaves, the new rightmost one enters. Per channel the answer m is kept
// with the count of values below it, and moved a bin at a time to the value
// at ascending position n − 1 − floor(n / 2) (descending position floor(n / 2)).
void median_filter(ConstPixelView src, PixelView dst, std::int32_t size) {
  const Disc disc = disc_of(size);
  const int width = src.width;
  std::uint16_t hist[3][256];
  for (int y = 0; y < src.height; ++y) {
    std::memset(hist, 0, sizeof hist);
    int m[3] = {0, 0, 0}, below[3] = {0, 0, 0};
    int n = 0;
    auto add = [&](const std::uint8_t* p) {
      for (int c = 0; c < 3; ++c) {
        ++hist[c][p[c]];
        below[c] += p[c] < m[c];
      }
    };
    auto remove = [&](const std::uint8_t* p) {
      for (int c = 0; c < 3; ++c) {
        --hist[c][p[c]];
        below[c] -= p[c] < m[c];
      }
    };
    const RowSpan rows = rows_of(disc, y, src.height);
    for (int dy = rows.first; dy <= rows.last; ++dy) {
      const std::uint8_t* row = src.row(y + dy);
      for (int xx = 0, end = std::min(width - 1, disc.half_at(dy)); xx <= end; ++xx, ++n) add(row + 3 * xx);
    }
    for (int x = 0; x < width; ++x) {
      if (x > 0)
        for (int dy = rows.first; dy <= rows.last; ++dy) {
          const std::uint8_t* row = src.row(y + dy);
          const int h = disc.half_at(dy);
          if (x - 1 - h >= 0) {
            remove(row + 3 * (x - 1 - h));
            --n;
          }
          if (x + h < width) {
            add(row + 3 * (x + h));
            ++n;
          }
        }
      const int rank = n - 1 - n / 2;
      std::uint8_t* out = dst.at(x, y);
      for (int c = 0; c < 3; ++c) {
        int v = m[c], lt = below[c];
        const std::uint16_t* h = hist[c];
        while (lt > rank) lt -= h[--v];
        while (lt + h[v] <= rank) lt += h[v++];
        m[c] = v;
        below[c] = lt;
        out[c] = static_cast<std::uint8_t>(v);
      }
    }
  }
}

void rank_filter_direct(ConstPixelView src, PixelView dst, bool maximum, std::int32_t size) {
  const Disc disc = disc_of(size);
  for (int y = 0; y < src.height; ++y) {
    const RowSpan rows = rows_of(disc, y, src.height);
    for (int x = 0; x < src.width; ++x) {
      std::uint8_t v[3];
      std::memcpy(v, src.at(x, y), 3);
      for (int dy = rows.first; dy <= rows.last; ++dy) {
        const int h = disc.half_at(dy);
        for (int xx = std::max(0, x - h); xx <= std::min(src.width - 1, x + h); ++xx)
          for (int c = 0; c < 3; ++c) {
            const std::uint8_t p = src.at(xx, y + dy)[c];
            if (maximum ? p > v[c] : p < v[c]) v[c] = p;
          }
      }
      std::memcpy(dst.at(x, y), v, 3);
    }
  }
}

std::size_t rank_work_bytes(int width, std::int32_t size) {
  const Disc disc = disc_of(size);
  const auto slots = static_cast<std::size_t>(2 * disc.reach + 1), levels = static_cast<std::size_t>(disc.reach + 1);
  return slots * levels * static_cast<std::size_t>(width) * 3;
}

// Each row, when it enters the disc's rows, gets its segment extremes: level
// h holds, per byte, the extreme of the row over columns x − h..x + h (cut at
// the picture). An output row is then the extreme over the disc's rows of the
// level of that row's half width. The rows live in a ring of 2 × reach + 1.
void rank_filter(ConstPixelView src, PixelView dst, bool maximum, std::int32_t size, std::span<std::uint8_t> work) {
  if (work.size() < rank_work_bytes(src.width, size)) {
    rank_filter_direct(src, dst, maximum, size);
    return;
  }
  const Disc disc = disc_of(size);
  const auto combine = maximum ? max_bytes : min_bytes;
  const std::size_t line = static_cast<std::size_t>(src.width) * 3;
  const int slots = 2 * disc.reach + 1;
  const std::size_t slot_bytes = line * static_cast<std::size_t>(disc.reach + 1);
  auto level = [&](int row, int h) {
    return work.data() + static_cast<std::size_t>(row % slots) * slot_bytes + static_cast<std::size_t>(h) * line;
  };
  auto enter = [&](int row) {
    const std::uint8_t* in = src.row(row);
    std::memcpy(level(row, 0), in, line);
    for (int h = 1; h <= disc.reach; ++h) {
      std::uint8_t* cur = level(row, h);
      std::memcpy(cur, level(row, h - 1), line);
      const std::size_t s = static_cast<std::size_t>(h) * 3;
      if (s >= line) continue;         // the segment already covers the row
      combine(cur + s, in, line - s);  // column x − h
      combine(cur, in + s, line - s);  // column x + h
    }
  };
  int entered = 0;
  for (int y = 0; y < src.height; ++y) {
    const RowSpan rows = rows_of(disc, y, src.height);
    for (; entered <= y + rows.last; ++entered) enter(entered);
    std::uint8_t* out = dst.row(y);
    std::memcpy(out, level(y + rows.first, disc.half_at(rows.first)), line);
    for (int dy = rows.first + 1; dy <= rows.last; ++dy) combine(out, level(y + dy, disc.half_at(dy)), line);
  }
}

}  // namespace tessera::filter

namespace tessera {

std::int32_t Filter_Median(HostInfo* host) {
  const auto a = fetch_params<kFilterMedianParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  filter::median_filter(as_const(f.src()), f.dst(), a.i<"size">());
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Filter_Rank(HostInfo* host) {
  const auto a = fetch_params<kFilterRankParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  const std::int32_t size = a.i<"size">();
  // The segment extremes need room; without it the disc is visited per pixel.
  WorkBlock<std::uint8_t> work = work_alloc<std::uint8_t>(filter::rank_work_bytes(f.dst().width, size));
  filter::rank_filter(as_const(f.src()), f.dst(), a.i<"rank">() != 0, size,
                      std::span<std::uint8_t>(work.data(), work.size()));
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
