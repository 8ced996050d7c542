/*
 * Paints each pixel with the posterised mean of whichever of five overlapping neighbourhoods
 * varies least. A command fetches its parameters, builds the offset lists once for the call and
 * hands them to a painter that walks the rows; each row then picks the bounds-checked or the
 * unchecked pixel code column by column. The two forms share that path and differ in the score:
 * one reads a luminance plane filled beforehand, the other the colour channels, and only the
 * latter can stop between rows. Results go to a separate picture, since neighbours must be read
 * unpainted.
 */
#include "effect/oilpaint.hpp"

#include <cstddef>

#include "effect/common.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/row_steps.hpp"
#include "mono/gray.hpp"

namespace tessera::effect {
namespace {

// The easy regions, as listed: the offsets each size selector adds to region
// 0 and to region 1, on top of those of every smaller selector; the base is
// the 3 x 3 square (region 0: dx −1..1, region 1: dx 0..2; dy −1..1).
struct EasyRow {
  Offset centred[8];
  Offset fan[8];
  // Rows with 4 offsets leave the other four slots as (0, 0), so loops must stop at count or the
  // centre pixel would be weighed several times.
  int count;  // offsets of each list in this row
};
// Both lists of a row must have the same length, because the five regions share one count.
// Selector 3 takes the first three rows: 9 + 4 + 8 + 4 = 25 offsets.
constexpr EasyRow kEasyRows[6] = {
    {{{2, 0}, {-2, 0}, {0, 2}, {0, -2}}, {{2, 2}, {2, -2}, {3, 0}, {4, 0}}, 4},
    {{{3, 0}, {-3, 0}, {0, 3}, {0, -3}, {2, 2}, {2, -2}, {-2, 2}, {-2, -2}},
     {{3, 3}, {3, -3}, {4, 2}, {4, -2}, {5, 2}, {5, -2}, {5, 0}, {6, 0}},
     8},
    {{{4, 0}, {-4, 0}, {0, 4}, {0, -4}}, {{4, 4}, {4, -4}, {7, 0}, {8, 0}}, 4},
    {{{5, 0}, {-5, 0}, {0, 5}, {0, -5}, {3, 3}, {3, -3}, {-3, 3}, {-3, -3}},
     {{5, 5}, {5, -5}, {7, 3}, {7, -3}, {8, 3}, {8, -3}, {9, 0}, {10, 0}},
     8},
    {{{6, 0}, {-6, 0}, {0, 6}, {0, -6}, {4, 4}, {4, -4}, {-4, 4}, {-4, -4}},
     {{6, 6}, {6, -6}, {9, 5}, {9, -5}, {11, 3}, {11, -3}, {11, 0}, {12, 0}},
     8},
    {{{7, 0}, {-7, 0}, {0, 7}, {0, -7}, {5, 5}, {5, -5}, {-5, 5}, {-5, -5}},
     {{7, 7}, {7, -7}, {10, 5}, {10, -5}, {12, 3}, {12, -3}, {13, 0}, {14, 0}},
     8},
};

// Regions 2, 3 and 4 are region 1 turned.
void turn_fan(Regions& r) {
  // Reads region 1, so it must run once that list is complete. (2, 1) becomes (1, 2), (−2, 1) and
  // (1, −2).
  for (int k = 0; k < r.count; ++k) {
    const Offset o = r.offsets[1][k];
    r.offsets[2][k] = {o.dy, o.dx};
    r.offsets[3][k] = {-o.dx, o.dy};
    r.offsets[4][k] = {o.dy, -o.dx};
  }
}

// How far the regions reach in each direction.
struct Reach {
  int left = 0, right = 0, down = 0, up = 0;
};
// Takes the extremes over all five regions, so one border test serves them all. Easy selector 1
// has (4, 0) in region 1, which the turns carry to the other sides: all four reaches are 4.
Reach reach_of(const Regions& r) {
  Reach e;
  for (int g = 0; g < 5; ++g)
    for (int k = 0; k < r.count; ++k) {
      const Offset o = r.offsets[g][k];
      e.left = o.dx < -e.left ? -o.dx : e.left;
      e.right = o.dx > e.right ? o.dx : e.right;
      e.down = o.dy < -e.down ? -o.dy : e.down;
      e.up = o.dy > e.up ? o.dy : e.up;
    }
  return e;
}

// The pixel's output from the chosen region: means of the inside pixels,
// posterised.
template <bool kChecked>
void paint_mean(ConstPixelView src, int x, int y, const Regions& r, int g, std::int32_t level, std::uint8_t* out) {
  int sum[3] = {0, 0, 0};
  int n = 0;
  for (int k = 0; k < r.count; ++k) {
    const int px = x + r.offsets[g][k].dx, py = y + r.offsets[g][k].dy;
    // kChecked is a template constant, so the false instance does no border test; its caller must
    // know that the whole reach lies inside.
    if (kChecked && (px < 0 || py < 0 || px >= src.width || py >= src.height)) continue;
    const std::uint8_t* p = src.at(px, py);
    sum[0] += p[0];
    sum[1] += p[1];
    sum[2] += p[2];
    ++n;
  }
  // n is at least 1, because each region holds (0, 0) and the pixel itself is inside.
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(posterise(sum[c] / n, level));
}

// Scores one pixel's regions and paints it. Score: the luminance range
// (easy form, luma non-null) or the summed channel ranges.
template <bool kChecked>
void paint_pixel(ConstPixelView src, const std::uint8_t* luma, int x, int y, const Regions& r, std::int32_t level,
                 std::uint8_t* out) {
  // The largest possible score is 3 × 255 = 765, so region 0 always replaces the starting value.
  int best = 1000000, chosen = 0;
  for (int g = 0; g < 5; ++g) {
    int score = 0;
    if (luma != nullptr) {
      int hi = 0, lo = 255;
      for (int k = 0; k < r.count; ++k) {
        const int px = x + r.offsets[g][k].dx, py = y + r.offsets[g][k].dy;
        if (kChecked && (px < 0 || py < 0 || px >= src.width || py >= src.height)) continue;
        const int v = luma[static_cast<std::ptrdiff_t>(py) * src.width + px];
        hi = v > hi ? v : hi;
        lo = v < lo ? v : lo;
      }
      score = hi - lo;
    } else {
      int hi[3] = {0, 0, 0}, lo[3] = {255, 255, 255};
      for (int k = 0; k < r.count; ++k) {
        const int px = x + r.offsets[g][k].dx, py = y + r.offsets[g][k].dy;
        if (kChecked && (px < 0 || py < 0 || px >= src.width || py >= src.height)) continue;
        const std::uint8_t* p = src.at(px, py);
        for (int c = 0; c < 3; ++c) {
          hi[c] = p[c] > hi[c] ? p[c] : hi[c];
          lo[c] = p[c] < lo[c] ? p[c] : lo[c];
        }
      }
      // The extremes of each channel may come from different pixels. Ranges of 10, 4 and 6 score
      // 20.
      score = (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]);
    }
    if (score < best) {
      best = score;
      chosen = g;
    }
  }
  paint_mean<kChecked>(src, x, y, r, chosen, level, out);
}

void paint_row(ConstPixelView src, PixelView dst, const std::uint8_t* luma, int y, const Regions& r, const Reach& e,
               std::int32_t level) {
  const bool rows_inside = y - e.down >= 0 && y + e.up < src.height;
  for (int x = 0; x < src.width; ++x) {
    std::uint8_t* out = dst.at(x, y);
    // With a reach of 4 on each side and a width of 100, columns 4 to 95 skip the per-sample
    // tests; a picture too small for the reach takes the checked code throughout.
    if (rows_inside && x - e.left >= 0 && x + e.right < src.width) {
      paint_pixel<false>(src, luma, x, y, r, level, out);
    } else {
      paint_pixel<true>(src, luma, x, y, r, level, out);
    }
  }
}

}  // namespace

Regions easy_regions(std::int32_t selector) {
  // Only count is initialised; the offsets are not, so nothing may read entries at or past count.
  Regions r;
  const int rows = selector >= 1 && selector <= 6 ? static_cast<int>(selector) : 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      r.offsets[0][r.count] = {dx, dy};
      r.offsets[1][r.count] = {dx + 1, dy};
      ++r.count;
    }
  for (int s = 0; s < rows; ++s)
    for (int k = 0; k < kEasyRows[s].count; ++k) {
      r.offsets[0][r.count] = kEasyRows[s].centred[k];
      r.offsets[1][r.count] = kEasyRows[s].fan[k];
      ++r.count;
    }
  turn_fan(r);
  return r;
}

Regions solid_regions(std::int32_t selector) {
  Regions r;
  // Selector 6 gives k = 7 and 141 offsets, exactly kMaxPixels; a larger k needs longer lists.
  const int k = selector >= 1 && selector <= 6 ? static_cast<int>(selector) + 1 : 1;
  const Offset centres[5] = {{0, 0}, {k, 0}, {0, k}, {-k, 0}, {0, -k}};
  for (int v = -k; v <= k; ++v)
    for (int u = -k; u <= k; ++u) {
      // Cuts the corners: with k = 2 only the four (±2, ±2) exceed the sum of 3, leaving 25 − 4 =
      // 21 offsets.
      if ((u < 0 ? -u : u) + (v < 0 ? -v : v) > k + 1) continue;
      for (int g = 0; g < 5; ++g) r.offsets[g][r.count] = {centres[g].dx + u, centres[g].dy + v};
      ++r.count;
    }
  return r;
}

void oil_paint_easy(ConstPixelView src, PixelView dst, const Regions& regions, std::int32_t level, std::uint8_t* luma,
                    RowHook after_row) {
  // The whole plane is filled before painting starts, because regions also read rows after y.
  for (int y = 0; y < src.height; ++y)
    mono::gray_row(0, src.row(y), src.width, luma + static_cast<std::ptrdiff_t>(y) * src.width);
  const Reach e = reach_of(regions);
  for (int y = 0; y < src.height; ++y) {
    paint_row(src, dst, luma, y, regions, e, level);
    after_row();
  }
}

bool oil_paint(ConstPixelView src, PixelView dst, const Regions& regions, std::int32_t level, RowHook before_row,
               RowHook after_row) {
  const Reach e = reach_of(regions);
  for (int y = 0; y < src.height; ++y) {
    // Asked before the row is touched, so a stop at y = 0 leaves dst unchanged, and after_row does
    // not run for the stopped row.
    if (before_row()) return false;
    // The null luma makes paint_pixel score by channel ranges.
    paint_row(src, dst, nullptr, y, regions, e, level);
    after_row();
  }
  return true;
}

}  // namespace tessera::effect

namespace tessera {

std::int32_t Effect_OilPaint_Easy(HostInfo* host) {
  const auto a = fetch_params<kEffectOilPaintEasyParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  {
    // The inner scope ends the plane and the progress steps before the repaint.
    WorkBlock<std::uint8_t> luma =
        work_alloc<std::uint8_t>(static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height));
    if (!luma) return kNoMemory;
    const effect::Regions regions = effect::easy_regions(a.i<"size">());
    ProgressSteps steps{handle_from_script(a.i<"progress">())};
    effect::oil_paint_easy(as_const(f.src()), dst, regions, a.i<"posterise">(), luma.data(), steps.hook());
  }
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Effect_OilPaint(HostInfo* host) {
  const auto a = fetch_params<kEffectOilPaintParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  // An abort id naming no screen leaves the abort off, like -1.
  effect::ForegroundEscapeYield escape;
  if (const std::int32_t id = a.i<"abort">(); id != -1)
    if (const ScreenRecord* s = host->GetScreen(id); s != nullptr) escape.window = s->window;
  const effect::Regions regions = effect::solid_regions(a.i<"size">());
  ProgressSteps steps{handle_from_script(a.i<"progress">())};
  // A stopped paint returns without the repaint.
  if (!effect::oil_paint(as_const(f.src()), f.dst(), regions, a.i<"posterise">(), escape.hook(), steps.hook()))
    return kEscaped;
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
