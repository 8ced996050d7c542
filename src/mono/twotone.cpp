// Two-tone kernels and their command fronts.
#include "mono/twotone.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/alloc.hpp"
#include "host/parallel.hpp"
#include "host/screen.hpp"
#include "host/window.hpp"
#include "mono/gray.hpp"
#include "mono/threshold.hpp"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "mono/twotone.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

// The threshold paint as a select, a vector of pixels at a time: the pixels
// are read, the dark colour taken where the level is below the threshold and
// the pixel's own bytes elsewhere, and all written back.
HWY_BEFORE_NAMESPACE();
namespace tessera::mono::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void PaintDarkBelow(const std::uint8_t* levels, int count, int threshold, std::uint32_t dark, std::uint8_t* bgr) {
  if (threshold <= 0) return;
  const auto db = static_cast<std::uint8_t>(dark), dg = static_cast<std::uint8_t>(dark >> 8),
             dr = static_cast<std::uint8_t>(dark >> 16);
  int x = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint8_t> d;
  const int n = static_cast<int>(hn::Lanes(d));
  const auto vb = hn::Set(d, db), vg = hn::Set(d, dg), vr = hn::Set(d, dr);
  // Levels are below 256: a threshold of 256 or more makes every pixel dark.
  const auto t = hn::Set(d, static_cast<std::uint8_t>(std::min(threshold, 255)));
  const bool all = threshold > 255;
  for (; x + n <= count; x += n) {
    const auto lv = hn::LoadU(d, levels + x);
    const auto below = all ? hn::Eq(lv, lv) : hn::Lt(lv, t);
    std::uint8_t* p = bgr + 3 * static_cast<std::ptrdiff_t>(x);
    hn::Vec<decltype(d)> b, g, r;
    hn::LoadInterleaved3(d, p, b, g, r);
    hn::StoreInterleaved3(hn::IfThenElse(below, vb, b), hn::IfThenElse(below, vg, g), hn::IfThenElse(below, vr, r), d,
                          p);
  }
#endif
  for (; x < count; ++x) {
    std::uint8_t* p = bgr + 3 * static_cast<std::ptrdiff_t>(x);
    const auto m = static_cast<std::uint8_t>(-static_cast<int>(levels[x] < threshold));
    p[0] = static_cast<std::uint8_t>((p[0] & ~m) | (db & m));
    p[1] = static_cast<std::uint8_t>((p[1] & ~m) | (dg & m));
    p[2] = static_cast<std::uint8_t>((p[2] & ~m) | (dr & m));
  }
}

// Every one of count pixels at bgr written: the dark colour where the level is
// below threshold, the light colour elsewhere; the pixels are not read.
void PaintTwoColours(const std::uint8_t* levels, int count, int threshold, std::uint32_t light, std::uint32_t dark,
                     std::uint8_t* bgr) {
  const auto lb = static_cast<std::uint8_t>(light), lg = static_cast<std::uint8_t>(light >> 8),
             lr = static_cast<std::uint8_t>(light >> 16);
  const auto db = static_cast<std::uint8_t>(dark), dg = static_cast<std::uint8_t>(dark >> 8),
             dr = static_cast<std::uint8_t>(dark >> 16);
  int x = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint8_t> d;
  const int n = static_cast<int>(hn::Lanes(d));
  const auto vlb = hn::Set(d, lb), vlg = hn::Set(d, lg), vlr = hn::Set(d, lr);
  const auto vdb = hn::Set(d, db), vdg = hn::Set(d, dg), vdr = hn::Set(d, dr);
  // Levels lie in 0..255: a threshold of 0 or less makes no pixel dark, one
  // above 255 every pixel.
  const auto t = hn::Set(d, static_cast<std::uint8_t>(std::clamp(threshold, 0, 255)));
  const auto none = hn::FirstN(d, 0);
  const bool all = threshold > 255, nothing = threshold <= 0;
  for (; x + n <= count; x += n) {
    const auto lv = hn::LoadU(d, levels + x);
    const auto below = all ? hn::Eq(lv, lv) : nothing ? none : hn::Lt(lv, t);
    hn::StoreInterleaved3(hn::IfThenElse(below, vdb, vlb), hn::IfThenElse(below, vdg, vlg),
                          hn::IfThenElse(below, vdr, vlr), d, bgr + 3 * static_cast<std::ptrdiff_t>(x));
  }
#endif
  for (; x < count; ++x) {
    std::uint8_t* p = bgr + 3 * static_cast<std::ptrdiff_t>(x);
    const bool below = levels[x] < threshold;
    p[0] = below ? db : lb;
    p[1] = below ? dg : lg;
    p[2] = below ? dr : lr;
  }
}

// The window rules over a run of whole windows of one count: each sum is
// ahead[j] - behind[j], the level levels[j]; mask[j] is 0 where the pixel
// gets dark and 1 where it keeps its bytes. Every sum is at most 255 x count
// and below 2^32, so the products stay within 32 bits: for the mean rule
// (g + 1) x count only counts for g <= 254, and for the differences rule
// (count + 1) x g <= 255 x (count + 1), a whole window along the row being
// narrower than the picture.
template <bool kAverage>
void WindowMaskRun(const std::uint32_t* HWY_RESTRICT ahead, const std::uint32_t* HWY_RESTRICT behind,
                   const std::uint8_t* HWY_RESTRICT levels, std::uint8_t* HWY_RESTRICT mask, int count,
                   std::uint32_t cells) {
  int j = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint32_t> d;
  const hn::Rebind<std::int32_t, decltype(d)> di;
  const hn::Rebind<std::uint8_t, decltype(d)> d8;
  const int n = static_cast<int>(hn::Lanes(d));
  const auto k = hn::Set(d, cells);
  const auto k1 = hn::Set(d, cells + 1);
  const auto one = hn::Set(d, 1u);
  const auto mid = hn::Set(d, 128u);
  const auto top = hn::Set(d, 255u);
  for (; j + n <= count; j += n) {
    const auto sum = hn::Sub(hn::LoadU(d, ahead + j), hn::LoadU(d, behind + j));
    const auto g = hn::PromoteTo(d, hn::LoadU(d8, levels + j));
    hn::Mask<decltype(d)> dark;
    if constexpr (kAverage) {
      const auto small = hn::Lt(sum, k);
      const auto at_mean = hn::AndNot(hn::Lt(sum, hn::Mul(hn::Add(g, one), k)), hn::Ne(g, top));
      dark = hn::Or(hn::And(small, hn::Lt(g, mid)), hn::AndNot(small, at_mean));
    } else {
      dark = hn::Lt(hn::Mul(g, k1), sum);
    }
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, hn::IfThenZeroElse(dark, one))), d8, mask + j);
  }
#endif
  for (; j < count; ++j) {
    const std::uint64_t sum = ahead[j] - behind[j], g = levels[j];
    const bool dark = kAverage ? (sum < cells ? g < 128 : (g + 1) * cells <= sum) : g * (cells + 1) < sum;
    mask[j] = static_cast<std::uint8_t>(!dark);
  }
}

void AverageMaskRun(const std::uint32_t* ahead, const std::uint32_t* behind, const std::uint8_t* levels,
                    std::uint8_t* mask, int count, std::uint32_t cells) {
  WindowMaskRun<true>(ahead, behind, levels, mask, count, cells);
}

void DifferencesMaskRun(const std::uint32_t* ahead, const std::uint32_t* behind, const std::uint8_t* levels,
                        std::uint8_t* mask, int count, std::uint32_t cells) {
  WindowMaskRun<false>(ahead, behind, levels, mask, count, cells);
}

}  // namespace tessera::mono::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tessera::mono {

HWY_EXPORT(PaintDarkBelow);
HWY_EXPORT(PaintTwoColours);
HWY_EXPORT(AverageMaskRun);
HWY_EXPORT(DifferencesMaskRun);

void paint_dark_below(const std::uint8_t* levels, int count, int threshold, std::uint32_t dark, std::uint8_t* bgr) {
  HWY_DYNAMIC_DISPATCH(PaintDarkBelow)(levels, count, threshold, dark, bgr);
}

void paint_two_colours(const std::uint8_t* levels, int count, int threshold, std::uint32_t light, std::uint32_t dark,
                       std::uint8_t* bgr) {
  HWY_DYNAMIC_DISPATCH(PaintTwoColours)(levels, count, threshold, light, dark, bgr);
}

namespace {

std::uint64_t plane_sum(const std::uint8_t* gray, int width, int height) {
  // Partial sums of the workers' rows, added: whole numbers, exact in any order.
  constexpr int kParts = 64;
  std::uint64_t parts[kParts] = {};
  const int workers = std::min(kParts, split_workers(height, width));
  split_rows(height, workers, [&](int k, int first, int last) {
    std::uint64_t sum = 0;
    const std::size_t begin = static_cast<std::size_t>(first) * static_cast<std::size_t>(width);
    const std::size_t end = static_cast<std::size_t>(last) * static_cast<std::size_t>(width);
    for (std::size_t i = begin; i < end; ++i) sum += gray[i];
    parts[k] = sum;
  });
  std::uint64_t sum = 0;
  for (int k = 0; k < workers; ++k) sum += parts[k];
  return sum;
}

// Paints dark where the level is below threshold (0..256), in every row.
void paint_plane_below(const std::uint8_t* gray, int threshold, PixelView dst, std::uint32_t dark) {
  const std::ptrdiff_t w = dst.width;
  for_row_ranges(dst.height, dst.width, [&](int first, int last) {
    for (int y = first; y < last; ++y) paint_dark_below(gray + y * w, dst.width, threshold, dark, dst.row(y));
  });
}

// A pixel gets dark when `below`, else keeps its bytes: a select, no branch.
inline void select_dark(std::uint8_t* p, bool below, std::uint32_t dark) {
  const auto m = static_cast<std::uint8_t>(-static_cast<int>(below));  // 0xFF or 0: every byte written
  p[0] = static_cast<std::uint8_t>((p[0] & ~m) | (static_cast<std::uint8_t>(dark) & m));
  p[1] = static_cast<std::uint8_t>((p[1] & ~m) | (static_cast<std::uint8_t>(dark >> 8) & m));
  p[2] = static_cast<std::uint8_t>((p[2] & ~m) | (static_cast<std::uint8_t>(dark >> 16) & m));
}

// The mean threshold of a sum over a count: 128 when the mean is 0.
std::uint64_t mean_threshold(std::uint64_t sum, std::uint64_t count) {
  const std::uint64_t m = sum / count;
  return m == 0 ? 128 : m;
}

// The window rules a row at a time: 32-bit column sums moved down one row
// at a time, a prefix of them along the row, and each window's sum S as the
// difference of two prefixes. Every S is at most 255 W H, so the differences
// (modulo 2^32) are the exact sums when 255 W H < 2^32 (fits_32_bits). dark(g,
// S, k) decides each pixel; the pixels of a row are painted through a mask
// of levels, 0 where dark and 1 elsewhere. Rows first..last - 1; col and pre
// hold W cells each.
bool fits_32_bits(int width, int height) {
  return std::uint64_t{255} * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <
         (std::uint64_t{1} << 32);
}

constexpr int kMaskChunk = 1024;

// The mask of a run of whole windows (see WindowMaskRun), by the rule whose
// decision is is_dark.
enum class Rule { Average, Differences };

template <Rule kRule, typename Dark>
void mask_run(const std::uint32_t* ahead, const std::uint32_t* behind, const std::uint8_t* levels, std::uint8_t* mask,
              int count, std::uint32_t cells, Dark is_dark) {
  if (vector_kernels()) {
    const auto run =
        kRule == Rule::Average ? HWY_DYNAMIC_DISPATCH(AverageMaskRun) : HWY_DYNAMIC_DISPATCH(DifferencesMaskRun);
    return run(ahead, behind, levels, mask, count, cells);
  }
  for (int j = 0; j < count; ++j)
    mask[j] = static_cast<std::uint8_t>(
        !is_dark(std::int64_t{levels[j]}, std::int64_t{ahead[j] - behind[j]}, std::int64_t{cells}));
}

template <Rule kRule, typename Dark>
void window_rows(const std::uint8_t* gray, std::int64_t r, PixelView dst, std::uint32_t dark, std::uint32_t* col,
                 std::uint32_t* pre, int first, int last, Dark is_dark) {
  const int width = dst.width, height = dst.height;
  const CellRows rows{gray, width, height, static_cast<std::size_t>(width)};
  window_columns_at(rows, r, first, col);
  std::uint8_t mask[kMaskChunk];
  for (int y = first; y < last; ++y) {
    if (y > first) window_columns_next(rows, r, y, col);
    window_row_prefix(col, width, 1, pre);
    const std::int64_t window_rows = clipped_span(y, r, height).count();
    const std::uint8_t* g = rows.row(y);
    std::uint8_t* out = dst.row(y);
    // Columns r + 1..width - r - 1 have whole windows along the row: a
    // constant count and both prefixes inside the row.
    const int inner_first = static_cast<int>(std::min<std::int64_t>(r + 1, width));
    const int inner_last = static_cast<int>(std::max<std::int64_t>(inner_first, width - r));
    const std::int64_t inner_count = (2 * r + 1) * window_rows;
    for (int x0 = 0; x0 < width; x0 += kMaskChunk) {
      const int n = std::min(kMaskChunk, width - x0);
      const int a = std::clamp(inner_first, x0, x0 + n), b = std::clamp(inner_last, a, x0 + n);
      if (a < b)
        mask_run<kRule>(pre + a + r, pre + a - r - 1, g + a, mask + (a - x0), b - a,
                        static_cast<std::uint32_t>(inner_count), is_dark);
      for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        if (x == a && a < b) {
          i = b - x0 - 1;  // the run of whole windows is done
          continue;
        }
        const ClippedSpan xs = clipped_span(x, r, width);
        const std::uint32_t sum = pre[xs.last] - (xs.first > 0 ? pre[xs.first - 1] : 0u);
        const std::int64_t count = std::int64_t{xs.count()} * window_rows;
        mask[i] = static_cast<std::uint8_t>(!is_dark(std::int64_t{g[x]}, std::int64_t{sum}, count));
      }
      paint_dark_below(mask, n, 1, dark, out + 3 * static_cast<std::ptrdiff_t>(x0));
    }
  }
}

// The window rule over every row, split among the workers: each worker
// beyond the first takes its own column room (two rows of W cells); when that
// cannot be had, one worker does all rows in the room the command took.
template <Rule kRule, typename Dark>
void window_picture(const std::uint8_t* gray, std::int64_t r, PixelView dst, std::uint32_t dark,
                    std::span<std::int64_t> columns, Dark is_dark) {
  const std::size_t cells = static_cast<std::size_t>(dst.width);
  auto* own = reinterpret_cast<std::uint32_t*>(columns.data());
  int workers = split_workers(dst.height, dst.width);
  constexpr int kMostRooms = 64;
  workers = std::min(workers, kMostRooms);
  WorkBlock<std::uint32_t> rooms[kMostRooms];
  for (int k = 1; k < workers; ++k) {
    rooms[k] = work_alloc<std::uint32_t>(2 * cells);
    if (!rooms[k]) {
      workers = 1;
      break;
    }
  }
  split_rows(dst.height, workers, [&](int k, int first, int last) {
    std::uint32_t* col = k == 0 ? own : rooms[k].data();
    window_rows<kRule>(gray, r, dst, dark, col, col + cells, first, last, is_dark);
  });
}

}  // namespace

void two_tone_blocks(ConstPixelView src, PixelView dst, int mode, int n, std::uint32_t dark, std::uint8_t* gray,
                     std::uint8_t* raw, std::uint8_t* smoothed) {
  read_gray_plane(src, mode, gray);
  const BlockGrid grid = block_grid(dst.width, dst.height, n);
  const std::uint8_t* table = block_thresholds(gray, grid, raw, smoothed);
  const std::ptrdiff_t w = dst.width;
  // Each row is painted from its own levels and its block row's thresholds.
  const int bh = grid.bh;
  for_row_ranges(dst.height, dst.width, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const int j = std::min(y / bh, n - 1);
      const std::uint8_t* thresholds = table + static_cast<std::ptrdiff_t>(j) * n;
      const std::uint8_t* g = gray + y * w;
      std::uint8_t* row = dst.row(y);
      for (int i = 0; i < n; ++i) {
        const int x0 = grid.x_begin(i);
        paint_dark_below(g + x0, grid.x_end(i) - x0, thresholds[i], dark, row + 3 * static_cast<std::ptrdiff_t>(x0));
      }
    }
  });
}

namespace {

// Counts of the levels of neighbouring bytes 2k and 2k + 1 of a stretch of
// levels: entry a << 8 | b (a and b the two levels, in either order) counts
// the pairs of those two levels, one increment for two levels. An odd last
// level goes into singles.
void count_pairs(const std::uint8_t* levels, std::size_t count, std::uint32_t* pairs, Histogram& singles) {
  std::size_t x = 0;
  for (; x + 8 <= count; x += 8) {
    // Four pairs from one load: whichever byte of a 16-bit part is its high
    // one, both levels count.
    std::uint64_t q;
    std::memcpy(&q, levels + x, sizeof q);
    ++pairs[q & 0xFFFF];
    ++pairs[q >> 16 & 0xFFFF];
    ++pairs[q >> 32 & 0xFFFF];
    ++pairs[q >> 48];
  }
  for (; x + 2 <= count; x += 2) ++pairs[levels[x] << 8 | levels[x + 1]];
  if (x < count) ++singles.count[levels[x]];
}

// Adds both levels of every counted pair to h.
void add_pairs(const std::uint32_t* pairs, Histogram& h) {
  std::uint32_t seconds[256] = {};
  for (int a = 0; a < 256; ++a) {
    const std::uint32_t* row = pairs + static_cast<std::ptrdiff_t>(a) * 256;
    std::uint32_t firsts = 0;
    for (int b = 0; b < 256; ++b) {
      firsts += row[b];
      seconds[b] += row[b];
    }
    h.count[a] += firsts;
  }
  for (int v = 0; v < 256; ++v) h.count[v] += seconds[v];
}

}  // namespace

void two_tone_whole(ConstPixelView src, PixelView dst, int mode, std::uint32_t light, std::uint32_t dark,
                    std::uint8_t* gray, std::span<std::uint32_t> pairs) {
  const int width = src.width, height = src.height;
  const std::ptrdiff_t w = width;
  // Each worker converts its own rows and then counts their levels into its
  // own counters; the counts are added afterwards (whole numbers, in any
  // order). Counting a row straight after converting it was measured slower
  // than the two passes.
  constexpr int kMostWorkers = 64;
  int workers = std::min(kMostWorkers, split_workers(height, width));
  WorkBlock<std::uint32_t> rooms[kMostWorkers];
  for (int k = 1; k < workers; ++k) {
    rooms[k] = work_alloc<std::uint32_t>(kLevelPairs);
    if (!rooms[k]) {
      workers = 1;
      break;
    }
  }
  Histogram counts[kMostWorkers];
  split_rows(height, workers, [&](int k, int first, int last) {
    std::uint32_t* own = k == 0 ? pairs.data() : rooms[k].data();
    if (k == 0) std::fill(pairs.begin(), pairs.end(), 0u);
    for (int y = first; y < last; ++y) gray_row(mode, src.row(y), width, gray + y * w);
    Histogram& h = counts[k];
    h = Histogram{};
    count_pairs(gray + first * w, static_cast<std::size_t>(last - first) * static_cast<std::size_t>(width), own, h);
    add_pairs(own, h);
  });
  Histogram& h = counts[0];
  for (int k = 1; k < workers; ++k)
    for (int v = 0; v < 256; ++v) h.count[v] += counts[k].count[v];
  const int threshold = discriminant_threshold(h);
  for_row_ranges(height, width, [&](int first, int last) {
    for (int y = first; y < last; ++y) paint_two_colours(gray + y * w, width, threshold, light, dark, dst.row(y));
  });
}

bool uses_whole_picture(std::int32_t r, int width, int height) { return r <= 0 || (r >= width - 1 && r >= height - 1); }

void two_tone_average(ConstPixelView src, PixelView dst, int mode, std::int32_t r, std::uint32_t dark,
                      std::uint8_t* gray, std::span<std::int64_t> columns) {
  read_gray_plane(src, mode, gray);
  const int width = dst.width, height = dst.height;
  if (uses_whole_picture(r, width, height)) {
    const std::uint64_t threshold =
        mean_threshold(plane_sum(gray, width, height), static_cast<std::uint64_t>(width) * height);
    paint_plane_below(gray, static_cast<int>(std::min<std::uint64_t>(threshold, 256)), dst, dark);
    return;
  }
  // g < floor(S / k) exactly when (g + 1) k <= S; the mean is 0 when S < k.
  const auto below_mean = [](std::int64_t g, std::int64_t sum, std::int64_t count) {
    // Both sides evaluated and one taken, without a branch on the data.
    return static_cast<bool>((static_cast<int>(sum < count) & static_cast<int>(g < 128)) |
                             (static_cast<int>(sum >= count) & static_cast<int>((g + 1) * count <= sum)));
  };
  if (columns.size() >= window_columns(width, 1) && fits_32_bits(width, height)) {
    window_picture<Rule::Average>(gray, r, dst, dark, columns, below_mean);
    return;
  }
  for_each_window_sum(gray_plane(gray, width, height), r, Border::LeftOut, columns,
                      [&](int x, int y, const WindowSum<1>& s) {
                        const std::int64_t g = s.centre[0];
                        select_dark(dst.at(x, y), below_mean(g, s.sum[0], s.count), dark);
                      });
}

void two_tone_laplacian(ConstPixelView src, PixelView dst, int mode, std::int32_t r, std::uint32_t dark,
                        std::uint8_t* gray, std::span<std::int64_t> columns) {
  read_gray_plane(src, mode, gray);
  const int width = dst.width, height = dst.height;
  if (uses_whole_picture(r, width, height)) {
    const std::int64_t sum = static_cast<std::int64_t>(plane_sum(gray, width, height));
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    // v < sum - v x count holds for the levels below some bound, as the right
    // side falls while v rises: the bound is the number of such levels.
    int below = 0;
    while (below < 256 && below < sum - below * count) ++below;
    paint_plane_below(gray, below, dst, dark);
    return;
  }
  const auto below_differences = [](std::int64_t g, std::int64_t sum, std::int64_t count) {
    return g < sum - count * g;
  };
  if (columns.size() >= window_columns(width, 1) && fits_32_bits(width, height)) {
    window_picture<Rule::Differences>(gray, r, dst, dark, columns, below_differences);
    return;
  }
  for_each_window_sum(gray_plane(gray, width, height), r, Border::LeftOut, columns,
                      [&](int x, int y, const WindowSum<1>& s) {
                        select_dark(dst.at(x, y), below_differences(s.centre[0], s.sum[0], s.count), dark);
                      });
}

}  // namespace tessera::mono

namespace tessera {
namespace {

// Whether two screens' pixel buffers overlap.
bool shares_pixels(const ScreenRecord& a, const ScreenRecord& b) {
  const auto begin = [](const ScreenRecord& s) { return reinterpret_cast<std::uintptr_t>(s.pixels); };
  const auto end = [](const ScreenRecord& s) {
    return reinterpret_cast<std::uintptr_t>(s.pixels) +
           static_cast<std::uintptr_t>(row_stride(s.width)) * static_cast<std::uintptr_t>(s.height);
  };
  return begin(a) < end(b) && begin(b) < end(a);
}

// The front of the two window commands: checks, the gray plane, the fill,
// the kernel, the repaint.
template <const auto& kTable, typename Kernel>
std::int32_t run_window_command(HostInfo* host, Kernel kernel) {
  const auto a = fetch_params<kTable>(host);
  const Frame f = filter_prologue(host, a.template i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  {
    // One block: the window's column sums, then the gray plane.
    const std::size_t columns = window_columns(dst.width, 1);
    const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
    WorkBlock<std::int64_t> work = work_alloc<std::int64_t>(columns + (pixels + 7) / 8);
    if (!work) return kNoMemory;
    // The fill comes before the read: a source that is the active screen is
    // read blank and gives a uniform picture.
    Screen_Clear(*f.target, static_cast<std::uint32_t>(a.template i<"light">()));
    kernel(as_const(f.src()), dst, mono::gray_mode(a.template i<"mode">()), a.template i<"radius">(),
           static_cast<std::uint32_t>(a.template i<"dark">()), reinterpret_cast<std::uint8_t*>(work.data() + columns),
           std::span<std::int64_t>(work.data(), columns));
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace

std::int32_t Mono_TwoTone(HostInfo* host) {
  const auto a = fetch_params<kMonoTwoToneParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const int n = mono::clamp_block_count(a.i<"blocks">(), dst.width, dst.height);
  {
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // The gray plane in one working block with, when the grid is a single
    // block, the counters of level pairs that its pass of conversion and
    // counting uses (one -3 for both, as for the plane alone).
    const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
    const std::size_t pair_cells = n == 1 ? mono::kLevelPairs : 0;
    WorkBlock<std::uint32_t> plane = work_alloc<std::uint32_t>(pair_cells + (pixels + 3) / 4);
    if (!plane) return kNoMemory;
    std::uint8_t* const gray = reinterpret_cast<std::uint8_t*>(plane.data() + pair_cells);
    WorkBlock<std::uint8_t> raw = work_alloc<std::uint8_t>(cells);
    if (!raw) return kNoMemory;
    WorkBlock<std::uint8_t> smoothed = work_alloc<std::uint8_t>(cells);
    if (!smoothed) return kNoMemory;
    const auto light = static_cast<std::uint32_t>(a.i<"light">());
    const auto dark = static_cast<std::uint32_t>(a.i<"dark">());
    const int mode = mono::gray_mode(a.i<"mode">());
    ScreenRecord& target = *f.target;
    // The fill comes before the read (see run_window_command): the current
    // colour, then the whole screen with its brush.
    Screen_Set_Color(target, static_cast<std::int32_t>(light >> 16 & 0xFF),
                     static_cast<std::int32_t>(light >> 8 & 0xFF), static_cast<std::int32_t>(light & 0xFF));
    // With a brush the fill makes every pixel light, so a paint of both
    // colours gives the same pixels as the paint of the dark one. When
    // repaints do nothing and the source is another buffer, nothing can see
    // the filled screen before the paint: the paint's light pixels are the
    // fill.
    const bool whole = n == 1 && target.brush != nullptr;
    const bool paint_is_fill = whole && target.update_flag == 0 && !shares_pixels(*f.source, target);
    if (!paint_is_fill) Screen_Fill_Rect(target, 0, 0, dst.width, dst.height);
    if (whole)
      mono::two_tone_whole(as_const(f.src()), dst, mode, light, dark, gray,
                           std::span<std::uint32_t>(plane.data(), pair_cells));
    else
      mono::two_tone_blocks(as_const(f.src()), dst, mode, n, dark, gray, raw.data(), smoothed.data());
  }
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Mono_TwoTone_Average(HostInfo* host) {
  return run_window_command<kMonoTwoToneAverageParams>(host, mono::two_tone_average);
}

std::int32_t Mono_TwoTone_Laplacian(HostInfo* host) {
  return run_window_command<kMonoTwoToneLaplacianParams>(host, mono::two_tone_laplacian);
}

}  // namespace tessera

#endif  // HWY_ONCE
