// Neighbour-difference edge kernels and their command fronts.
#include "edge/diff.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "filter/bytes.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/screen.hpp"
#include "host/window.hpp"
#include "mono/gray.hpp"
#include "mono/threshold.hpp"

namespace tessera::edge {

// Paints edges where a pixel's neighbours differ enough from it, by one of three measures: a
// channel step over a threshold, the spread or rise of gray levels in a window, or the rise of the
// colour channels in a window. The commands fetch parameters, clear the target, call a kernel and
// repaint. For a positive radius the windowed kernels can take extremes over rows first and
// columns second; range_edges_sliding does this with running blocks, so its cost per pixel does
// not grow with the radius, but it must visit rows in ascending order. Windowed strengths are
// scaled by a gain and capped at 255 to index an edge ramp.
bool diff_is_edge(ConstPixelView px, int x, int y, std::int32_t d) {
  const std::uint8_t* c = px.at(x, y);
  for (int k = 0; k < 4; ++k) {
    const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
    if (nx < 0 || ny < 0 || nx >= px.width || ny >= px.height) continue;
    const std::uint8_t* n = px.at(nx, ny);
    // The difference is signed, so a step marks its darker side alone when d is not negative: with
    // d = 20, levels 10 and 60 side by side flag the 10 (60 - 10 = 50) but not the 60 (-50).
    if (n[2] - c[2] > d || n[1] - c[1] > d || n[0] - c[0] > d) return true;
  }
  return false;
}

// Painting during the scan needs no flag plane, but if src and dst share pixels, later tests read
// the colour already painted.
void diff_paint_at_once(ConstPixelView src, PixelView dst, std::int32_t d, std::uint32_t edge) {
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x)
      if (diff_is_edge(src, x, y, d)) put_pixel_rgb(dst.at(x, y), edge);
}

void diff_marked(ConstPixelView src, PixelView dst, std::int32_t d, std::int32_t cleanup, std::uint32_t edge,
                 std::uint8_t* flags) {
  const EdgeMap map{flags, dst.width, dst.height};
  // The whole map is filled before any pixel is painted, so drop_isolated sees every mark and the
  // tests never read fresh paint.
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x) map.at(x, y) = diff_is_edge(src, x, y, d) ? 1 : 0;
  // Edge_Diff comes here for each non-zero cleanup, so negative values act like 1 and values above
  // 2 act like 2.
  drop_isolated(map, cleanup >= 2);
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x)
      if (map.at(x, y) != 0) put_pixel_rgb(dst.at(x, y), edge);
}

Extremes extremes_at(const std::uint8_t* gray, int width, int height, int x, int y, std::int32_t r) {
  const int p = gray[static_cast<std::ptrdiff_t>(y) * width + x];
  // The centre seeds both extremes, so lo <= p <= hi holds even when no neighbour lies inside the
  // picture.
  Extremes e{p, p};
  auto see = [&](int nx, int ny) {
    const int v = gray[static_cast<std::ptrdiff_t>(ny) * width + nx];
    e.hi = std::max(e.hi, v);
    e.lo = std::min(e.lo, v);
  };
  if (r <= 0) {
    for (int k = 0; k < 4; ++k) {
      const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
      if (nx >= 0 && ny >= 0 && nx < width && ny < height) see(nx, ny);
    }
    return e;
  }
  const WindowBounds b = window_bounds(x, y, r, width, height);
  for (int ny = b.y0; ny <= b.y1; ++ny)
    for (int nx = b.x0; nx <= b.x1; ++nx) see(nx, ny);
  return e;
}

namespace {

void paint_index(const EdgeRamp& ramp, std::int64_t s, std::uint8_t* p) {
  // A strength below 1 leaves the pixel as it was, so the target must already hold the background.
  if (s >= 1) paint(ramp, s > 255 ? 255 : static_cast<int>(s), p);
}

}  // namespace

void range_edges(const std::uint8_t* gray, int width, int height, std::int32_t r, std::int64_t gain, bool range,
                 const EdgeRamp& ramp, PixelView dst, std::uint8_t* scratch) {
  const std::ptrdiff_t w = width;
  auto strength = [&](int p, Extremes e) {
    const std::int64_t hi = e.hi - p, lo = e.lo - p;
    // The centre cancels in hi - lo, which leaves the spread of the window: extremes 200 and 50
    // with gain 2 give 150 * 2 / 3 = 100. The other form counts only a rise above the centre. The
    // products are 64-bit, so a large 32-bit gain cannot overflow them.
    return range ? (hi - lo) * gain / 3 : (hi >= 1 ? hi * gain : 0);
  };
  std::uint8_t* col_hi = scratch;
  std::uint8_t* col_lo = scratch + w;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = gray + y * w;
    std::uint8_t* out = dst.row(y);
    if (r <= 0) {
      for (int x = 0; x < width; ++x)
        paint_index(ramp, strength(row[x], extremes_at(gray, width, height, x, y, r)), out + 3 * x);
      continue;
    }
    // The square's extremes: first over its rows per column, then over its
    // columns.
    const ClippedSpan rows = clipped_span(y, r, height);
    // The first row of the window seeds both column extremes, which is why the loop starts one row
    // further down.
    std::copy(gray + rows.first * w, gray + rows.first * w + w, col_hi);
    std::copy(gray + rows.first * w, gray + rows.first * w + w, col_lo);
    for (int i = rows.first + 1; i <= rows.last; ++i) {
      const std::uint8_t* g = gray + i * w;
      for (int x = 0; x < width; ++x) {
        col_hi[x] = std::max(col_hi[x], g[x]);
        col_lo[x] = std::min(col_lo[x], g[x]);
      }
    }
    for (int x = 0; x < width; ++x) {
      const ClippedSpan cols = clipped_span(x, r, width);
      Extremes e{col_hi[cols.first], col_lo[cols.first]};
      // Each pixel rescans its columns, so the work grows with r; sliding_row avoids this.
      for (int c = cols.first + 1; c <= cols.last; ++c) {
        e.hi = std::max<int>(e.hi, col_hi[c]);
        e.lo = std::min<int>(e.lo, col_lo[c]);
      }
      paint_index(ramp, strength(row[x], e), out + 3 * x);
    }
  }
}

namespace {

template <bool kMax>
std::uint8_t pick(std::uint8_t a, std::uint8_t b) {
  if constexpr (kMax) {
    return a > b ? a : b;
  } else {
    return a < b ? a : b;
  }
}

// acc is both operand and result, so it must hold neutral values or a copied row before the call.
template <bool kMax>
void combine_rows(std::uint8_t* acc, const std::uint8_t* b, std::size_t n) {
  if constexpr (kMax) {
    filter::max_bytes(acc, b, n);
  } else {
    filter::min_bytes(acc, b, n);
  }
}

// The extremes of row[0..n) over the clipped windows x − r..x + r into out:
// the row is padded with r neutral values either side, cut into blocks of
// k = 2r + 1, and each window, exactly k long in the padded row, is the
// suffix of one block joined with the prefix of the next. pad, prefix and
// suffix: n + 2r bytes each.
template <bool kMax>
void sliding_row(const std::uint8_t* row, int n, int r, std::uint8_t* out, std::uint8_t* pad, std::uint8_t* prefix,
                 std::uint8_t* suffix) {
  // The neutral value cannot win a comparison, so the padding has the same effect as clipping the
  // window at the picture's edge.
  constexpr std::uint8_t kNeutral = kMax ? 0 : 255;
  const std::ptrdiff_t k = 2 * static_cast<std::ptrdiff_t>(r) + 1, len = n + 2 * static_cast<std::ptrdiff_t>(r);
  std::memset(pad, kNeutral, static_cast<std::size_t>(r));
  std::memcpy(pad + r, row, static_cast<std::size_t>(n));
  std::memset(pad + r + n, kNeutral, static_cast<std::size_t>(r));
  for (std::ptrdiff_t q0 = 0; q0 < len; q0 += k) {
    // The last block may be short: n = 5 and r = 1 give seven padded cells, cut into blocks of 3,
    // 3 and 1.
    const std::ptrdiff_t q1 = q0 + k < len ? q0 + k : len;
    prefix[q0] = pad[q0];
    for (std::ptrdiff_t q = q0 + 1; q < q1; ++q) prefix[q] = pick<kMax>(prefix[q - 1], pad[q]);
    suffix[q1 - 1] = pad[q1 - 1];
    for (std::ptrdiff_t q = q1 - 2; q >= q0; --q) suffix[q] = pick<kMax>(suffix[q + 1], pad[q]);
  }
  // For a maximum over 5 9 2 7 1 with r = 1, the padded row is 0 5 9 2 7 1 0. At x = 2 the window
  // is 9 2 7: suffix[2] is 9, prefix[4] is max(2, 7) = 7, and the result is 9. When x is a
  // multiple of k both parts cover the same block, which does no harm to an extreme.
  for (int x = 0; x < n; ++x) out[x] = pick<kMax>(suffix[x], prefix[x + k - 1]);
}

// The column extremes over rows y − r..y + r (clipped) for y = 0, 1, ... in
// turn: the same blocks over the padded rows, with the suffix rows of the
// current block kept (k rows) and the prefix of the next one run along.
template <bool kMax>
struct SlidingRows {
  const std::uint8_t* plane;
  int width, height, r;
  std::uint8_t* suffix;  // k rows
  std::uint8_t* prefix;  // one row

  static constexpr std::uint8_t kNeutral = kMax ? 0 : 255;
  // Padded row q: picture row q − r, or none outside the picture.
  const std::uint8_t* row(std::ptrdiff_t q) const {
    const std::ptrdiff_t y = q - r;
    // A null result stands for a row of neutral values, so callers skip the combine step.
    return y >= 0 && y < height ? plane + y * width : nullptr;
  }
  // The extremes of output row y into out (width bytes); rows in order.
  void next(int y, std::uint8_t* out) {
    const std::ptrdiff_t k = 2 * static_cast<std::ptrdiff_t>(r) + 1, w = width;
    // Output row y covers padded rows y..y + k - 1, starting j rows into the block at base. With r
    // = 1 and y = 4, k is 3, j is 1 and base is 3: suffix row 1 holds padded rows 4 and 5, and
    // prefix adds row 6, together picture rows 3 to 5.
    const std::ptrdiff_t j = y % k, base = y - j;
    // suffix and prefix carry over between calls: a block start rebuilds the suffixes and each
    // later call folds one more row into prefix. A skipped row would be missing from the windows
    // that follow, so y must start at 0 and rise by one.
    if (j == 0) {
      std::memset(suffix + (k - 1) * w, kNeutral, static_cast<std::size_t>(w));
      if (const std::uint8_t* last = row(base + k - 1))
        std::memcpy(suffix + (k - 1) * w, last, static_cast<std::size_t>(w));
      // Filled from the bottom up: row i starts as a copy of row i + 1, so it ends with the
      // extremes of padded rows base + i to base + k - 1.
      for (std::ptrdiff_t i = k - 2; i >= 0; --i) {
        std::uint8_t* s = suffix + i * w;
        std::memcpy(s, s + w, static_cast<std::size_t>(w));
        if (const std::uint8_t* g = row(base + i)) combine_rows<kMax>(s, g, static_cast<std::size_t>(w));
      }
      std::memset(prefix, kNeutral, static_cast<std::size_t>(w));
      // Here the window is the block itself, so suffix row 0 is the complete answer and prefix is
      // merely reset.
      std::memcpy(out, suffix, static_cast<std::size_t>(w));
      return;
    }
    if (const std::uint8_t* g = row(base + k + j - 1)) combine_rows<kMax>(prefix, g, static_cast<std::size_t>(w));
    std::memcpy(out, suffix + j * w, static_cast<std::size_t>(w));
    combine_rows<kMax>(out, prefix, static_cast<std::size_t>(w));
  }
};

}  // namespace

std::size_t range_scratch_bytes(int width, std::int32_t r) {
  if (r <= 0) return 2 * static_cast<std::size_t>(width);
  const std::size_t w = static_cast<std::size_t>(width), k = 2 * static_cast<std::size_t>(r) + 1;
  // The terms are two suffix blocks of k rows, two prefix rows, four rows of column and window
  // extremes, and three padded rows. Width 100 with r = 1 gives 600 + 200 + 400 + 309 = 1509
  // bytes. The take calls in range_edges_sliding must add up to this sum, so change both together.
  return 2 * k * w + 2 * w + 4 * w + 3 * (w + k);
}

void range_edges_sliding(const std::uint8_t* gray, int width, int height, std::int32_t r, std::int64_t gain, bool range,
                         const EdgeRamp& ramp, PixelView dst, std::uint8_t* scratch) {
  if (r <= 0) return range_edges(gray, width, height, r, gain, range, ramp, dst, scratch);
  const std::size_t w = static_cast<std::size_t>(width), k = 2 * static_cast<std::size_t>(r) + 1;
  std::uint8_t* at = scratch;
  auto take = [&](std::size_t n) {
    std::uint8_t* p = at;
    at += n;
    return p;
  };
  // Braced initialisers are evaluated left to right and fill the fields in declaration order, so
  // the k * w block becomes suffix and the single row prefix.
  SlidingRows<true> rows_hi{gray, width, height, r, take(k * w), take(w)};
  SlidingRows<false> rows_lo{gray, width, height, r, take(k * w), take(w)};
  std::uint8_t* col_hi = take(w);
  std::uint8_t* col_lo = take(w);
  std::uint8_t* hi = take(w);
  std::uint8_t* lo = take(w);
  std::uint8_t* pad = take(w + k);
  std::uint8_t* prefix = take(w + k);
  std::uint8_t* suffix = take(w + k);
  for (int y = 0; y < height; ++y) {
    rows_hi.next(y, col_hi);
    sliding_row<true>(col_hi, width, r, hi, pad, prefix, suffix);
    const std::uint8_t* row = gray + static_cast<std::ptrdiff_t>(y) * width;
    std::uint8_t* out = dst.row(y);
    // Without range the minima are skipped and lo stays unset; the strength below reads lo only
    // under the same flag.
    if (range) {
      rows_lo.next(y, col_lo);
      sliding_row<false>(col_lo, width, r, lo, pad, prefix, suffix);
    }
    for (int x = 0; x < width; ++x) {
      // The window includes the centre, so hi[x] - row[x] is never negative and needs no test for
      // a rise, unlike the general form in range_edges.
      const std::int64_t s = range ? std::int64_t{hi[x] - lo[x]} * gain / 3 : std::int64_t{hi[x] - row[x]} * gain;
      // A strength below 1 is written too, as ramp entry 0, whereas paint_index would leave the
      // pixel alone.
      const int v = s < 1 ? 0 : s > 255 ? 255 : static_cast<int>(s);
      std::uint8_t* p = out + 3 * static_cast<std::ptrdiff_t>(x);
      p[0] = ramp.blue[v];
      p[1] = ramp.green[v];
      p[2] = ramp.red[v];
    }
  }
}

void korvanel_rgb_edges(ConstPixelView src, PixelView screen, std::int32_t r, int mode, std::int64_t gain,
                        const EdgeRamp& ramp, std::uint8_t* scratch) {
  const int width = screen.width, height = screen.height;
  // A radius beyond the picture's longer side reaches no further pixel.
  const std::int64_t reach = std::min<std::int64_t>(r, std::max(width, height));
  auto finish = [&](int x, int y, const int(&hi)[3]) {
    const std::uint8_t* c = src.at(x, y);
    // hi includes the centre, so each difference lies in 0..255 and the casts lose nothing. The
    // gray level is taken from the three differences, not as a difference of two gray levels.
    const std::uint8_t d[3] = {static_cast<std::uint8_t>(hi[0] - c[0]), static_cast<std::uint8_t>(hi[1] - c[1]),
                               static_cast<std::uint8_t>(hi[2] - c[2])};
    const std::int64_t v = mono::gray_level(mode, d);
    if (v >= 1) paint_index(ramp, v * gain, screen.at(x, y));
  };
  auto direct = [&](int x, int y) {
    const std::uint8_t* c = src.at(x, y);
    int hi[3] = {c[0], c[1], c[2]};
    auto see = [&](int nx, int ny) {
      const std::uint8_t* n = src.at(nx, ny);
      for (int ch = 0; ch < 3; ++ch) hi[ch] = std::max<int>(hi[ch], n[ch]);
    };
    if (r <= 0) {
      for (int k = 0; k < 4; ++k) {
        const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
        if (nx >= 0 && ny >= 0 && nx < width && ny < height) see(nx, ny);
      }
    } else {
      const WindowBounds b = window_bounds(x, y, reach, width, height);
      for (int ny = b.y0; ny <= b.y1; ++ny)
        for (int nx = b.x0; nx <= b.x1; ++nx) see(nx, ny);
    }
    finish(x, y, hi);
  };
  // The separable form gathers a row's column maxima before painting that row, so with shared
  // pixels it would not match the pixel-by-pixel order of direct.
  if (scratch == nullptr || r <= 0) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) direct(x, y);
    return;
  }
  const std::ptrdiff_t w3 = 3 * static_cast<std::ptrdiff_t>(width);
  for (int y = 0; y < height; ++y) {
    const ClippedSpan rows = clipped_span(y, reach, height);
    std::copy(src.row(rows.first), src.row(rows.first) + w3, scratch);
    for (int i = rows.first + 1; i <= rows.last; ++i) {
      const std::uint8_t* g = src.row(i);
      for (std::ptrdiff_t k = 0; k < w3; ++k) scratch[k] = std::max(scratch[k], g[k]);
    }
    for (int x = 0; x < width; ++x) {
      const ClippedSpan cols = clipped_span(x, reach, width);
      // Zero is a sufficient start because the spans include row y and column x, and so the
      // centre's own channels.
      int hi[3] = {0, 0, 0};
      for (int c = cols.first; c <= cols.last; ++c)
        for (int ch = 0; ch < 3; ++ch) hi[ch] = std::max<int>(hi[ch], scratch[3 * c + ch]);
      finish(x, y, hi);
    }
  }
}

}  // namespace tessera::edge

namespace tessera {

std::int32_t Edge_Diff(HostInfo* host) {
  const auto a = fetch_params<kEdgeDiffParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  Screen_Clear(*f.target, static_cast<std::uint32_t>(a.i<"background">()));
  const auto edge_colour = static_cast<std::uint32_t>(a.i<"edge">());
  const std::int32_t cleanup = a.i<"cleanup">();
  // Without clean-up no mark depends on another, so the pixels are painted in one pass and no flag
  // plane is allocated.
  if (cleanup == 0) {
    edge::diff_paint_at_once(as_const(f.src()), dst, a.i<"threshold">(), edge_colour);
  } else {
    WorkBlock<std::uint8_t> flags =
        work_alloc<std::uint8_t>(static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height));
    if (!flags) return kNoMemory;
    edge::diff_marked(as_const(f.src()), dst, a.i<"threshold">(), cleanup, edge_colour, flags.data());
  }
  Screen_Repaint(*f.target);
  return kDone;
}

namespace {

// Edge_Range and Edge_KORVANEL share this body; kTable supplies the parameters and range selects
// the spread of the window or the rise above the centre.
template <const auto& kTable>
std::int32_t run_range(HostInfo* host, bool range) {
  const auto a = fetch_params<kTable>(host);
  const Frame f = filter_prologue(host, a.template i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const std::int32_t r = a.template clamped<"radius">();
  const auto background = static_cast<std::uint32_t>(a.template i<"background">());
  const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.template i<"edge">()));
  Screen_Clear(*f.target, background);
  {
    WorkBlock<std::uint8_t> gray =
        work_alloc<std::uint8_t>(static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height));
    if (!gray) return kNoMemory;
    WorkBlock<std::uint8_t> scratch = work_alloc<std::uint8_t>(edge::range_scratch_bytes(dst.width, r));
    if (!scratch) return kNoMemory;
    // The gray plane is complete before the first pixel is painted, so windows never pick up fresh
    // paint.
    mono::read_gray_plane(as_const(f.src()), mono::gray_mode(a.template i<"mode">()), gray.data());
    edge::range_edges_sliding(gray.data(), dst.width, dst.height, r, a.template i<"gain">(), range, ramp, dst,
                              scratch.data());
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace

std::int32_t Edge_Range(HostInfo* host) { return run_range<kEdgeRangeParams>(host, true); }

std::int32_t Edge_KORVANEL(HostInfo* host) { return run_range<kEdgeKorvanelParams>(host, false); }

std::int32_t Edge_KORVANEL_RGB(HostInfo* host) {
  const auto a = fetch_params<kEdgeKorvanelRgbParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const auto background = static_cast<std::uint32_t>(a.i<"background">());
  const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.i<"edge">()));
  Screen_Clear(*f.target, background);
  const PixelView src = f.src();
  // Room for the separable form; without it (or with the source the screen
  // painted, whose later pixels read earlier paint) the windows are read
  // directly.
  WorkBlock<std::uint8_t> scratch;
  // A failed allocation is no error here, unlike in run_range: korvanel_rgb_edges checks for a
  // null scratch and takes the slower direct path.
  if (src.data != dst.data && a.i<"radius">() >= 1)
    scratch = work_alloc<std::uint8_t>(3 * static_cast<std::size_t>(dst.width));
  edge::korvanel_rgb_edges(as_const(src), dst, a.i<"radius">(), mono::gray_mode(a.i<"mode">()), a.i<"gain">(), ramp,
                           scratch.data());
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
