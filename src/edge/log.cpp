// Laplacian-of-Gaussian edge kernels and their command fronts.
#include "edge/log.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "edge/laplacian.hpp"
#include "filter/gauss.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/screen.hpp"
#include "host/window.hpp"
#include "mono/threshold.hpp"

namespace tessera::edge {

// Scales the off-centre weights so that they add up to the gain. With gain 8 and r = 1, eight
// equal weights would become 1 each.
void log_weights(double sigma, int r, std::int32_t gain, LogWeights& out) {
  out.radius = r;
  const int side = 2 * r + 1;
  filter::gauss_square_shape(sigma, r, out.k);
  // The pixel itself carries no weight here; log_value_at subtracts it separately through h and
  // the sum of the neighbour weights.
  out.k[r * side + r] = 0;
  double s0 = 0;
  for (int at = 0; at < side * side; ++at)
    if (at != r * side + r) s0 += out.k[at];
  const double a = gain;
  // When every off-centre weight is 0 there is nothing to scale and the division below would be by
  // zero, so the gain goes in quarters to the four cross neighbours. The entries next to the
  // centre are addressed directly, which needs r >= 1.
  if (s0 == 0) {
    for (int at = 0; at < side * side; ++at) out.k[at] = 0;
    out.k[(r - 1) * side + r] = out.k[(r + 1) * side + r] = out.k[r * side + r - 1] = out.k[r * side + r + 1] = a / 4;
    return;
  }
  for (int at = 0; at < side * side; ++at)
    if (at != r * side + r) out.k[at] = (a * out.k[at]) / s0;
}

// Mode 7 differs from combine_channels: channels at or below 0 are left out and the mean is taken
// over the rest, so a strongly negative channel cannot raise the result by being squared. For 30,
// −50 and 40 this is √((900 + 1600) / 2), about 35.4, where combine_channels gives about 40.8.
double log_combine(int mode, double r, double g, double b) {
  if (mode != 7) return combine_channels(mode, r, g, b);
  double sum = 0;
  int count = 0;
  for (const double c : {r, g, b})
    if (c > 0) {
      sum += c * c;
      ++count;
    }
  // With no positive channel the result is 0, which also avoids dividing by a zero count.
  return count == 0 ? 0.0 : std::sqrt(sum / count);
}

// The reference form for one pixel, checked at every offset. Gain 8, balance 5 and offset 0, with
// a pixel of 10 inside a ring of 20s, give skp = 160, sk = 8, h = 4 and so 160 − 12 × 10 = 40.
double log_value_at(const std::uint8_t* data, std::ptrdiff_t stride, std::ptrdiff_t step, int width, int height, int x,
                    int y, const LogWeights& w, const LogSettings& s) {
  const int r = w.radius, side = 2 * r + 1;
  double sk = 0, skp = 0;
  for (int dy = -r; dy <= r; ++dy) {
    const int ny = y + dy;
    if (ny < 0 || ny >= height) continue;
    for (int dx = -r; dx <= r; ++dx) {
      const int nx = x + dx;
      if ((dx == 0 && dy == 0) || nx < 0 || nx >= width) continue;
      const double k = w.k[(dy + r) * side + (dx + r)];
      // Weight and weighted level are added only for neighbours inside the picture, so near the
      // border sk falls below the gain in step with skp and a flat area still gives −h × p − o.
      sk += k;
      skp += k * data[ny * stride + nx * step];
    }
  }
  const int p = data[y * stride + x * step];
  return skp - (s.h + sk) * p - s.o;
}

namespace {

// The values of memory row y of one plane into out[0..W): interior pixels
// over every offset at once per row (the same order per pixel as
// log_value_at; weights of exactly 0 add nothing and are left out), the
// others by log_value_at.
void log_plane_row(const std::uint8_t* data, std::ptrdiff_t stride, std::ptrdiff_t step, int width, int height, int y,
                   const LogWeights& w, const LogSettings& s, double* out) {
  const int r = w.radius, side = 2 * r + 1;
  const bool rows_inside = y >= r && y < height - r;
  // Columns first to last have their whole window inside the picture. With r = 2 and width 5 that
  // is column 2 alone; a narrower picture has last < first and no such column.
  const int first = r, last = width - 1 - r;
  if (rows_inside && first <= last) {
    // The weights are added in the same order as in log_value_at, so both ways round alike and no
    // seam appears where the interior meets the border columns.
    double sk = 0;
    for (int at = 0; at < side * side; ++at)
      if (at != r * side + r) sk += w.k[at];
    // The interior part of out serves as the accumulator for the loops below and has to start at
    // 0, as the buffer still holds the previous row.
    std::fill(out + first, out + last + 1, 0.0);
    for (int dy = -r; dy <= r; ++dy) {
      const std::uint8_t* row = data + (y + dy) * stride;
      for (int dx = -r; dx <= r; ++dx) {
        const double k = w.k[(dy + r) * side + (dx + r)];
        if ((dx == 0 && dy == 0) || k == 0) continue;
        const std::uint8_t* v = row + dx * step;
        // One weight is applied to all interior columns before the next is taken; each column
        // still collects its terms in row-by-row window order.
        for (int x = first; x <= last; ++x) out[x] += k * v[x * step];
      }
    }
    const double centre = s.h + sk;
    const std::uint8_t* row = data + y * stride;
    for (int x = first; x <= last; ++x) out[x] = out[x] - centre * row[x * step] - s.o;
  }
  // Fills what the interior pass left out: the whole row near the top or bottom, otherwise the
  // side columns. When last < first, every column passes one of the two tests, so none stays
  // unset.
  for (int x = 0; x < width; ++x)
    if (!rows_inside || x < first || x > last) out[x] = log_value_at(data, stride, step, width, height, x, y, w, s);
}

}  // namespace

// row needs room for map.width values and is reused for each row. gray is read around every pixel,
// so map must be separate memory.
void log_gray_map(const std::uint8_t* gray, const LogWeights& w, const LogSettings& s, const EdgeMap& map,
                  double* row) {
  for (int y = 0; y < map.height; ++y) {
    log_plane_row(gray, map.width, 1, map.width, map.height, y, w, s, row);
    std::uint8_t* m = map.row(y);
    for (int x = 0; x < map.width; ++x) m[x] = clamp_strength(row[x]);
  }
}

void log_rgb_map(ConstPixelView src, const LogWeights& w, const LogSettings& s, const EdgeMap& map, double* row) {
  // row holds three runs of width + 1 values, blue at 0, green at n and red at 2n, so it needs 3 ×
  // (width + 1) cells.
  const std::ptrdiff_t n = map.width + 1;
  for (int y = 0; y < map.height; ++y) {
    for (int ch = 0; ch < 3; ++ch)
      log_plane_row(src.data + ch, src.stride, 3, map.width, map.height, y, w, s, row + ch * n);
    std::uint8_t* m = map.row(y);
    // The channels are combined while still signed and unclamped; the red run is passed first.
    for (int x = 0; x < map.width; ++x) m[x] = clamp_strength(log_combine(s.mode, row[2 * n + x], row[n + x], row[x]));
  }
}

// The screen is source and target in one: a pixel painted here is read as a neighbour by the
// pixels after it, so the scan order is part of the result. Going through a map would give a
// different picture.
void log_rgb_paint_at_once(PixelView screen, const LogWeights& w, const LogSettings& s, const EdgeRamp& ramp) {
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x) {
      double l[3];
      // All three channels are read before the pixel is painted, so its own paint does not enter
      // its value.
      for (int ch = 0; ch < 3; ++ch)
        l[ch] = log_value_at(screen.data + ch, screen.stride, 3, screen.width, screen.height, x, y, w, s);
      const double v = log_combine(s.mode, l[2], l[1], l[0]);
      // A value between 0 and 1 passes this test and is truncated to strength 0, which paints ramp
      // entry 0, the background colour.
      if (v > 0) paint(ramp, clamp_strength(v), screen.at(x, y));
    }
}

}  // namespace tessera::edge

namespace tessera {
namespace {

template <const auto& kTable>
edge::LogSettings log_settings(const Args<kTable>& a, int mode) {
  // The centre term h is 9 minus the balance, as in laplacian_constants. The mode is passed in
  // because the gray command has none for combining channels: its mode parameter selects the gray
  // conversion instead.
  edge::LogSettings s;
  s.h = 9.0 - static_cast<double>(a.template i<"balance">());
  s.o = a.template i<"offset">();
  s.mode = mode;
  return s;
}

// Widened before multiplying, so the product is not formed in int.
std::size_t pixels_of(const PixelView& v) {
  return static_cast<std::size_t>(v.width) * static_cast<std::size_t>(v.height);
}

}  // namespace

std::int32_t Edge_Laplacian_of_Gaussian(HostInfo* host) {
  const auto a = fetch_params<kEdgeLogParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const auto background = static_cast<std::uint32_t>(a.i<"background">());
  // Must come before the gray read below: a source that is the active screen is then read as plain
  // background.
  Screen_Clear(*f.target, background);
  {
    WorkBlock<std::uint8_t> gray = work_alloc<std::uint8_t>(pixels_of(dst));
    if (!gray) return kNoMemory;
    WorkBlock<std::uint8_t> map = work_alloc<std::uint8_t>(pixels_of(dst));
    if (!map) return kNoMemory;
    WorkBlock<double> row = work_alloc<double>(static_cast<std::size_t>(dst.width) + 1);
    if (!row) return kNoMemory;
    edge::LogWeights w;
    edge::log_weights(filter::gauss_sigma(a.i<"sigma">()), a.clamped<"radius">(), a.i<"gain">(), w);
    const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.i<"edge">()));
    mono::read_gray_plane(as_const(f.src()), mono::gray_mode(a.i<"mode">()), gray.data());
    const edge::EdgeMap m{map.data(), dst.width, dst.height};
    // Mode 0 is only a filler, as log_gray_map works on a single plane and does not look at it.
    edge::log_gray_map(gray.data(), w, log_settings(a, 0), m, row.data());
    // Without a clean-up each pixel is painted as soon as its value is known;
    // as the values come from the gray plane, painting the map is the same.
    edge::clean_up_and_paint(m, edge::laplacian_cleanup(a.i<"cleanup">()), ramp, dst);
  }
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Edge_Laplacian_of_Gaussian_RGB(HostInfo* host) {
  const auto a = fetch_params<kEdgeLogRgbParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const std::int32_t cleanup = edge::laplacian_cleanup(a.i<"cleanup">());
  {
    WorkBlock<std::uint8_t> map = work_alloc<std::uint8_t>(pixels_of(dst));
    if (!map) return kNoMemory;
    // Three runs of width + 1 values, the layout log_rgb_map expects.
    WorkBlock<double> row = work_alloc<double>(3 * (static_cast<std::size_t>(dst.width) + 1));
    if (!row) return kNoMemory;
    const auto background = static_cast<std::uint32_t>(a.i<"background">());
    Screen_Clear(*f.target, background);
    edge::LogWeights w;
    edge::log_weights(filter::gauss_sigma(a.i<"sigma">()), a.clamped<"radius">(), a.i<"gain">(), w);
    const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.i<"edge">()));
    const edge::LogSettings s = log_settings(a, edge::combination_mode(a.i<"mode">()));
    const PixelView src = f.src();
    // Painting during the scan matters only when source and target are the same screen and no
    // clean-up is asked for; otherwise the map is finished first and painted afterwards, so no
    // pixel reads earlier paint.
    if (cleanup == 0 && src.data == dst.data) {
      edge::log_rgb_paint_at_once(dst, w, s, ramp);
    } else {
      const edge::EdgeMap m{map.data(), dst.width, dst.height};
      edge::log_rgb_map(as_const(src), w, s, m, row.data());
      edge::clean_up_and_paint(m, cleanup, ramp, dst);
    }
  }
  Screen_Repaint(*f.target);
  return kDone;
}

namespace {

// The separable blur of the "2" form into blurred: shape-only weights of
// radius ρ normalised by their sum, the horizontal pass into intermediate,
// the vertical pass (memory-row tap order) into blurred, per plane.
struct Log2Blur {
  filter::GaussTable table;
  WorkBlock<double> sums;  // the renormalising sums over the width, then the height

  // Prepares the weights and border sums once for a picture size; run can then be used for several
  // planes of that size. False means an allocation failed, and run must not be called.
  bool take(std::int32_t radius, std::int32_t sigma, int width, int height) {
    const int longer = width > height ? width : height;
    // longer − 1 is the greatest distance between two pixels along either axis, so a tap beyond it
    // could not reach a pixel.
    table = filter::gauss_table(filter::gauss_sigma(sigma), edge::log2_blur_radius(radius), longer - 1, false);
    if (!table) return false;
    sums = work_alloc<double>(static_cast<std::size_t>(width) + static_cast<std::size_t>(height));
    if (!sums) return false;
    filter::window_weight_sums(table, width, sums.data());
    // The sums for the height follow directly after those for the width; run finds them at the
    // offset src.width, so its planes must have the width given here.
    filter::window_weight_sums(table, height, sums.data() + width);
    return true;
  }
  // The second pass reads what the first one wrote, so intermediate must hold the complete
  // horizontal result. src has to stay separate from it where the caller still needs the unblurred
  // levels.
  void run(filter::ConstPlane src, filter::Plane intermediate, filter::Plane blurred) const {
    filter::gauss_pass_horizontal(src, intermediate, table, sums.data());
    filter::gauss_pass_vertical(filter::ConstPlane{intermediate.data, intermediate.width, intermediate.height,
                                                   intermediate.stride, intermediate.step},
                                blurred, table, filter::VerticalTaps::MemoryOrder, sums.data() + src.width);
  }
};

}  // namespace

// Compares each unblurred pixel with the sum of a blurred neighbourhood. All blocks, including
// those of the blur, are taken before the clear, so running out of memory leaves the screen
// unchanged.
std::int32_t Edge_Laplacian_of_Gaussian2(HostInfo* host) {
  const auto a = fetch_params<kEdgeLog2Params>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const int w = dst.width, h = dst.height;
  const edge::LaplacianConstants c =
      edge::laplacian_constants(a.i<"radius">(), a.i<"balance">(), a.i<"gain">(), a.i<"offset">(), w, h);
  {
    WorkBlock<std::uint8_t> gray = work_alloc<std::uint8_t>(pixels_of(dst));
    if (!gray) return kNoMemory;
    WorkBlock<std::uint8_t> blurred = work_alloc<std::uint8_t>(pixels_of(dst));
    if (!blurred) return kNoMemory;
    WorkBlock<std::uint8_t> intermediate = work_alloc<std::uint8_t>(pixels_of(dst));
    if (!intermediate) return kNoMemory;
    Log2Blur blur;
    if (!blur.take(a.i<"radius">(), a.i<"sigma">(), w, h)) return kNoMemory;
    WorkBlock<std::int64_t> columns = work_alloc<std::int64_t>(window_columns(w, 1));
    if (!columns) return kNoMemory;
    const auto background = static_cast<std::uint32_t>(a.i<"background">());
    const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.i<"edge">()));
    Screen_Clear(*f.target, background);
    // Read after the clear, so the active screen as source yields a uniform plane.
    mono::read_gray_plane(as_const(f.src()), mono::gray_mode(a.i<"mode">()), gray.data());
    blur.run(filter::ConstPlane{gray.data(), w, h, w, 1}, filter::Plane{intermediate.data(), w, h, w, 1},
             filter::Plane{blurred.data(), w, h, w, 1});
    const edge::EdgeMap m{intermediate.data(), w, h};  // the intermediate is done with: it becomes the edge map
    // Sums come from the blurred plane and p from the sharp one, which is why gray was kept out of
    // the blur's output.
    edge::laplacian_gray_map(blurred.data(), gray.data(), c, m, {columns.data(), columns.size()});
    edge::clean_up_and_paint(m, a.i<"cleanup">(), ramp, dst);
  }
  Screen_Repaint(*f.target);
  return kDone;
}

// The same comparison per channel, but in another order: the blur runs before the clear because
// the screen may serve as its intermediate picture.
std::int32_t Edge_Laplacian_of_Gaussian2_RGB(HostInfo* host) {
  const auto a = fetch_params<kEdgeLog2RgbParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const PixelView src = f.src();
  const int w = dst.width, h = dst.height;
  const edge::LaplacianConstants c =
      edge::laplacian_constants(a.i<"radius">(), a.i<"balance">(), a.i<"gain">(), a.i<"offset">(), w, h);
  {
    WorkBlock<std::uint8_t> blurred = work_alloc<std::uint8_t>(dst.bytes());
    if (!blurred) return kNoMemory;
    WorkBlock<std::uint8_t> map = work_alloc<std::uint8_t>(pixels_of(dst));
    if (!map) return kNoMemory;
    Log2Blur blur;
    if (!blur.take(a.i<"radius">(), a.i<"sigma">(), w, h)) return kNoMemory;
    WorkBlock<std::int64_t> columns = work_alloc<std::int64_t>(window_columns(w, 3));
    if (!columns) return kNoMemory;
    // The horizontal pass goes into the active screen, which is cleared
    // afterwards; when the source is the active screen that would overwrite
    // pixels still to be read, so a heap block takes its place.
    WorkBlock<std::uint8_t> own;
    std::uint8_t* intermediate = dst.data;
    if (src.data == dst.data) {
      own = work_alloc<std::uint8_t>(dst.bytes());
      if (!own) return kNoMemory;
      intermediate = own.data();
    }
    // Both views take the stride of dst, which is why their blocks are dst.bytes() long.
    const PixelView iv{intermediate, w, h, dst.stride};
    const PixelView bv{blurred.data(), w, h, dst.stride};
    // The channels are blurred one after another with the same weights. They interleave in the
    // same buffers without touching each other's bytes.
    for (int ch = 0; ch < 3; ++ch)
      blur.run(filter::channel_plane(as_const(src), ch), filter::channel_plane(iv, ch), filter::channel_plane(bv, ch));
    const auto background = static_cast<std::uint32_t>(a.i<"background">());
    const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.i<"edge">()));
    // This has to follow the blur: it wipes the horizontal pass out of the screen, and the
    // painting below writes edge pixels only.
    Screen_Clear(*f.target, background);
    const edge::EdgeMap m{map.data(), w, h};
    // The centre values p are read from src at this point, after the clear. With the active screen
    // as source they are the background colour, while the blurred sums come from the picture
    // before the clear.
    edge::laplacian_rgb_map(as_const(bv), as_const(src), edge::combination_mode(a.i<"mode">()), c, m,
                            {columns.data(), columns.size()});
    edge::clean_up_and_paint(m, a.i<"cleanup">(), ramp, dst);
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
