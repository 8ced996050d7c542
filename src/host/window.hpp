// Square windows over a picture: the clipped bounds of the (2r + 1) x (2r + 1)
// window of a pixel, the two border rules, and running window sums per
// channel (blue, green, red of a pixel view) or on a gray plane, for the
// window rules of the two-tone, edge and smoothing commands.
//
// The window of (x, y) with radius r >= 0 is columns x - r..x + r and rows
// y - r..y + r; x and y are a column and a memory row (the window is
// symmetric, so the bottom-up storage of a screen changes nothing). A window
// command has one of two rules for the neighbours outside the picture:
//   LeftOut: they are neither counted nor repeated. The window is the clipped
//     rectangle (window_bounds); a weighted sum is renormalised by the weights
//     of the neighbours that remain (clipped_taps gives them for one axis).
//   CentreSubstituted: a neighbour whose column lies outside takes the
//     centre's column, one whose row lies outside the centre's row, so every
//     window has (2r + 1)^2 samples (substituted_tap maps one axis).
//
// for_each_window_sum visits every pixel, row by row in memory order and each
// row left to right, with the window's integer sum per channel, its sample
// count and the centre's own values; a mean filter with a weighted centre is
// then (S + k p) / (n + k) from what it is handed. With column room (one
// 64-bit cell per channel and column, window_columns()) the sums run in
// constant time per pixel whatever the radius: a sum per column over the
// window's rows moves down one row at a time (the row that enters added, the
// one that leaves taken off), and the row's sum moves right over those column
// sums. Without it the column sums of the two columns that enter and leave are
// summed directly, at a cost that grows with r; the sums are the same exact
// integers either way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/pixels.hpp"

namespace tessera {

// A gray plane: one level a sample, rows `stride` bytes apart, row 0 first in
// memory.
struct ConstGrayView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;

  const std::uint8_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
};

// A packed plane of width x height levels (stride = width).
inline ConstGrayView gray_plane(const std::uint8_t* data, int width, int height) {
  return {data, width, height, width};
}

enum class Border : std::uint8_t { LeftOut, CentreSubstituted };

// The positions c - r..c + r of one axis that lie in 0..n - 1 (first > last
// when none do: only for n = 0). r may be as large as the int range; the ends
// are taken in 64 bits.
struct ClippedSpan {
  int first = 0;
  int last = -1;
  constexpr int count() const { return last - first + 1; }
};
constexpr ClippedSpan clipped_span(int c, std::int64_t r, int n) {
  return {static_cast<int>(std::max<std::int64_t>(0, c - r)), static_cast<int>(std::min<std::int64_t>(n - 1, c + r))};
}

// The taps i = -r..r of one axis whose position c + i lies in 0..n - 1, as
// the first and last tap: a weighted sum over them, divided by their summed
// weights, is the LeftOut rule for one axis.
struct TapRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
};
constexpr TapRange clipped_taps(int c, std::int64_t r, int n) {
  const ClippedSpan s = clipped_span(c, r, n);
  return {s.first - std::int64_t{c}, s.last - std::int64_t{c}};
}

// The position tap i of centre c reads under CentreSubstituted: c + i when it
// lies in 0..n - 1, c otherwise.
constexpr int substituted_tap(int c, std::int64_t i, int n) {
  const std::int64_t p = c + i;
  return p >= 0 && p < n ? static_cast<int>(p) : c;
}

// The clipped window of (x, y): columns x0..x1, rows y0..y1.
struct WindowBounds {
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  std::int64_t count() const { return std::int64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
};
inline WindowBounds window_bounds(int x, int y, std::int64_t r, int width, int height) {
  const ClippedSpan cx = clipped_span(x, r, width), cy = clipped_span(y, r, height);
  return {cx.first, cx.last, cy.first, cy.last};
}

// The largest radius the CentreSubstituted sums take: (2r + 1)^2 samples of
// 255 stay well inside 64 bits.
inline constexpr std::int64_t kMaxSubstitutedRadius = std::int64_t{1} << 24;

// What a visit is handed for one pixel, C channels.
template <int C>
struct WindowSum {
  std::int64_t sum[C];     // the window's samples summed per channel, under the border rule
  std::int64_t count = 0;  // the samples in the window: the clipped count, or (2r + 1)^2
  int centre[C];           // the pixel's own values
};

// 64-bit cells of column room for a picture width and C channels.
constexpr std::size_t window_columns(int width, int channels) {
  return static_cast<std::size_t>(width < 0 ? 0 : width) * static_cast<std::size_t>(channels);
}

namespace window_detail {

// Sample access: channel c of column x in row y.
struct GrayAccess {
  static constexpr int kChannels = 1;
  ConstGrayView v;
  int width() const { return v.width; }
  int height() const { return v.height; }
  int at(int x, int y, int) const { return v.row(y)[x]; }
};
struct PixelAccess {
  static constexpr int kChannels = 3;
  ConstPixelView v;
  int width() const { return v.width; }
  int height() const { return v.height; }
  int at(int x, int y, int c) const { return v.at(x, y)[c]; }
};

// The running sums; see the header comment. columns holds window_columns()
// cells or is empty.
template <typename Access, typename Visit>
void run(const Access& a, std::int64_t r, Border border, std::span<std::int64_t> columns, Visit&& visit) {
  constexpr int C = Access::kChannels;
  const int w = a.width(), h = a.height();
  if (w <= 0 || h <= 0) return;
  const bool substitute = border == Border::CentreSubstituted;
  const std::int64_t side = 2 * r + 1;
  const bool has_columns = columns.size() >= window_columns(w, C);
  std::int64_t* col = columns.data();

  // The column sum of column x over rows y0..y1, channel c.
  auto column_sum = [&](int x, int y0, int y1, int c) {
    if (has_columns) return col[static_cast<std::ptrdiff_t>(x) * C + c];
    std::int64_t s = 0;
    for (int i = y0; i <= y1; ++i) s += a.at(x, i, c);
    return s;
  };
  auto add_row = [&](int y, std::int64_t sign) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < C; ++c) col[static_cast<std::ptrdiff_t>(x) * C + c] += sign * a.at(x, y, c);
  };

  if (has_columns) {
    std::fill(col, col + window_columns(w, C), 0);
    for (int y = 0, end = clipped_span(0, r, h).last; y <= end; ++y) add_row(y, 1);
  }
  for (int y = 0; y < h; ++y) {
    const ClippedSpan rows = clipped_span(y, r, h);
    if (has_columns && y > 0) {
      if (const std::int64_t in = y + r; in < h) add_row(static_cast<int>(in), 1);
      if (const std::int64_t out = y - r - 1; out >= 0) add_row(static_cast<int>(out), -1);
    }
    const std::int64_t missing_rows = substitute ? side - rows.count() : 0;
    // The window sum over the clipped rectangle, and for the substitution
    // the centre row's sum over the clipped columns.
    std::int64_t box[C] = {}, centre_row[C] = {};
    const ClippedSpan first = clipped_span(0, r, w);
    for (int x = first.first; x <= first.last; ++x)
      for (int c = 0; c < C; ++c) {
        box[c] += column_sum(x, rows.first, rows.last, c);
        if (substitute) centre_row[c] += a.at(x, y, c);
      }
    for (int x = 0; x < w; ++x) {
      if (x > 0) {
        if (const std::int64_t in = x + r; in < w)
          for (int c = 0; c < C; ++c) {
            box[c] += column_sum(static_cast<int>(in), rows.first, rows.last, c);
            if (substitute) centre_row[c] += a.at(static_cast<int>(in), y, c);
          }
        if (const std::int64_t out = x - r - 1; out >= 0)
          for (int c = 0; c < C; ++c) {
            box[c] -= column_sum(static_cast<int>(out), rows.first, rows.last, c);
            if (substitute) centre_row[c] -= a.at(static_cast<int>(out), y, c);
          }
      }
      const ClippedSpan cols = clipped_span(x, r, w);
      WindowSum<C> s;
      for (int c = 0; c < C; ++c) s.centre[c] = a.at(x, y, c);
      if (!substitute) {
        for (int c = 0; c < C; ++c) s.sum[c] = box[c];
        s.count = std::int64_t{cols.count()} * rows.count();
      } else {
        // Rows outside repeat the centre row's clipped columns; columns
        // outside repeat the centre column, over every window row.
        const std::int64_t missing_columns = side - cols.count();
        for (int c = 0; c < C; ++c) {
          const std::int64_t centre_column = column_sum(x, rows.first, rows.last, c) + missing_rows * s.centre[c];
          s.sum[c] = box[c] + missing_rows * centre_row[c] + missing_columns * centre_column;
        }
        s.count = side * side;
      }
      visit(x, y, s);
    }
  }
}

}  // namespace window_detail

// Visits every pixel of a gray plane as visit(x, y, const WindowSum<1>&).
// r >= 0 (at most kMaxSubstitutedRadius for CentreSubstituted); columns holds
// window_columns(width, 1) cells, or is empty for the form without them.
template <typename Visit>
void for_each_window_sum(ConstGrayView plane, std::int64_t r, Border border, std::span<std::int64_t> columns,
                         Visit&& visit) {
  window_detail::run(window_detail::GrayAccess{plane}, r, border, columns, visit);
}

// The same per channel of a pixel view: sum[0] blue, sum[1] green, sum[2]
// red; columns holds window_columns(width, 3) cells or is empty.
template <typename Visit>
void for_each_window_sum(ConstPixelView pixels, std::int64_t r, Border border, std::span<std::int64_t> columns,
                         Visit&& visit) {
  window_detail::run(window_detail::PixelAccess{pixels}, r, border, columns, visit);
}

// ---------------------------------------------------------------------------
// Square-window sums in 32-bit cells
//
// The constant-time sums of for_each_window_sum in the form a mean filter runs
// at memory speed. A row is `cells` interleaved channel cells (width x C: the
// bytes of a pixel row without its padding, or a gray row). The column sums
// of a row are, per cell, the sum over the window's rows (clipped); they move
// down one row at a time, the row that enters added and the one that leaves
// taken off. The window sum of cell x C + c is then the difference of two
// running sums along the row (window_row_prefix). Cells are 32 bits: the
// caller makes sure 255 x window_largest_count() stays below 2^31 (prefix
// sums may wrap; their differences are exact modulo 2^32).

// The samples in the largest clipped window of radius r: min(2r + 1, width) x
// min(2r + 1, height).
constexpr std::int64_t window_largest_count(int width, int height, std::int64_t r) {
  const std::int64_t side = 2 * r + 1;
  return std::min<std::int64_t>(side, width) * std::min<std::int64_t>(side, height);
}

// The rows of a picture as interleaved cells: memory row y at data + y x
// stride, `cells` bytes each.
struct CellRows {
  const std::uint8_t* data = nullptr;
  std::ptrdiff_t stride = 0;
  int height = 0;
  std::size_t cells = 0;
  const std::uint8_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
};
inline CellRows cell_rows(ConstPixelView v) {
  return {v.data, v.stride, v.height, static_cast<std::size_t>(v.width < 0 ? 0 : v.width) * 3};
}

// The column sums of memory row 0's window (rows 0..min(r, height − 1)).
void window_columns_first(CellRows rows, std::int64_t r, std::uint32_t* col);
// From the column sums of row y − 1 to those of row y (1 <= y < height).
void window_columns_next(CellRows rows, std::int64_t r, int y, std::uint32_t* col);
// The column sums of memory row y's window (rows max(0, y − r)..min(y + r,
// height − 1)), made afresh: where a split of the rows starts.
void window_columns_at(CellRows rows, std::int64_t r, int y, std::uint32_t* col);

// pre[x C + c] = col[c] + col[C + c] + ... + col[x C + c] (modulo 2^32), so
// the window sum of cell x C + c over columns x0..x1 is pre[x1 C + c] −
// pre[(x0 − 1) C + c] (0 for x0 = 0). C is 1 or 3.
void window_row_prefix(const std::uint32_t* col, int width, int channels, std::uint32_t* pre);

// The weighted-centre mean of a run of cells whose windows all have the same
// divisor d: out[j] = floor((S_j + k p_j) / d) for j in j0..j1 − 1, S_j =
// pre[j + ahead] − pre[j − behind] (ahead = C r, behind = C (r + 1) for
// windows inside the row with x − r >= 1), p_j = centre[j]. Needs
// S_j + k p_j < 2^31.
void window_mean_run(const std::uint32_t* pre, const std::uint8_t* centre, std::uint8_t* out, std::size_t j0,
                     std::size_t j1, std::ptrdiff_t ahead, std::ptrdiff_t behind, std::uint32_t k, std::uint32_t d);

// out[j] = floor(sums[j] / d) for j < n, each sum below 2^31 and below 256 d.
void window_divide_run(const std::uint32_t* sums, std::uint8_t* out, std::size_t n, std::uint32_t d);

// The vector kernels (Highway, across cells or pixels) and their plain C++
// forms give the same bytes; off runs the plain forms (for the tests).
void set_vector_kernels(bool on);
bool vector_kernels();

}  // namespace tessera
