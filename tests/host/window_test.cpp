// Window sums against the plain form: every window re-summed sample by sample.
#include "host/window.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "support/test_support.hpp"

namespace tessera {
namespace {

// The plain window sum of channel c at (x, y): every offset of the square
// visited, the border rule applied to each sample on its own.
template <typename At>
WindowSum<1> plain_sum(At at, int x, int y, int r, int width, int height, Border border) {
  // The centre is read once here and stays outside the loop, because no border rule changes it;
  // sum and count start at zero and grow together, one sample at a time.
  WindowSum<1> s{{0}, 0, {at(x, y)}};
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      int sx = x + dx, sy = y + dy;
      const bool outside_x = sx < 0 || sx >= width, outside_y = sy < 0 || sy >= height;
      if (border == Border::LeftOut) {
        // A sample left out adds to neither sum nor count, so the divisor shrinks at the border: r
        // = 1 at the corner (0, 0) of a 9 x 5 picture counts 4 samples, not 9.
        if (outside_x || outside_y) continue;
      } else {
        // Each axis is substituted on its own: a sample outside only in x keeps its row and takes
        // column x. With x = 1 and dx = -2, sx goes from -1 to 1. The count therefore stays (2r +
        // 1)^2 everywhere.
        if (outside_x) sx = x;
        if (outside_y) sy = y;
      }
      s.sum[0] += at(sx, sy);
      ++s.count;
    }
  return s;
}

// One combination of size, radius and border rule; with_columns chooses between handing over a
// column buffer and handing over an empty one.
struct Case {
  int width, height, r;
  Border border;
  bool with_columns;
};

std::string describe(const Case& c) {
  return std::to_string(c.width) + " x " + std::to_string(c.height) + " r " + std::to_string(c.r) +
         (c.border == Border::LeftOut ? " left out" : " centre") + (c.with_columns ? " columns" : " direct");
}

template <typename Visit>
void for_each_case(Visit visit) {
  // 2340 cases in all. Radii up to 12 exceed the largest width and height, so windows that stick
  // out on both sides at once are covered as well as windows that fit inside.
  for (int width = 1; width <= 9; ++width)
    for (int height = 1; height <= 5; ++height)
      for (int r = 0; r <= 12; ++r)
        for (Border border : {Border::LeftOut, Border::CentreSubstituted})
          for (bool with_columns : {true, false}) visit(Case{width, height, r, border, with_columns});
}

TEST(Window, GrayPlaneSumsMatchThePlainForm) {
  test::Prng rng(7);
  for_each_case([&](const Case& c) {
    // A padded plane (stride width + 3) whose padding holds values that must not be read.
    const std::ptrdiff_t stride = c.width + 3;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(stride) * c.height);
    // The fill runs over the padding too, so a read past the width would bring random values into
    // a sum and show as a mismatch.
    for (std::uint8_t& v : plane) v = static_cast<std::uint8_t>(rng.below(256));
    const ConstGrayView view{plane.data(), c.width, c.height, stride};
    auto at = [&](int x, int y) { return static_cast<int>(view.row(y)[x]); };
    // The buffer starts at -99 rather than zero, so a sum that relied on the caller to clear it
    // would come out wrong. Without columns the vector is empty, the case that describe calls
    // direct.
    std::vector<std::int64_t> columns(c.with_columns ? window_columns(c.width, 1) : 0, -99);
    int visits = 0;
    for_each_window_sum(view, c.r, c.border, columns, [&](int x, int y, const WindowSum<1>& s) {
      // The running number checks the order of the visits as well as their positions: at width 4,
      // the pixel (1, 2) has to be visit 9, counted from 0.
      ASSERT_EQ(y * c.width + x, visits++) << describe(c) << ": row by row, left to right";
      const WindowSum<1> want = plain_sum(at, x, y, c.r, c.width, c.height, c.border);
      ASSERT_EQ(s.sum[0], want.sum[0]) << describe(c) << " at " << x << ", " << y;
      ASSERT_EQ(s.count, want.count) << describe(c) << " at " << x << ", " << y;
      ASSERT_EQ(s.centre[0], want.centre[0]) << describe(c) << " at " << x << ", " << y;
    });
    // The checks above run only when the callback does, so this total is what catches a walk that
    // stops early or visits nothing.
    EXPECT_EQ(visits, c.width * c.height) << describe(c);
  });
}

TEST(Window, PixelSumsPerChannelMatchThePlainForm) {
  test::Prng rng(11);
  for_each_case([&](const Case& c) {
    // Screen rows: widths 1..9 give every row padding 0..3.
    const std::ptrdiff_t stride = row_stride(c.width);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * c.height);
    for (std::uint8_t& v : bytes) v = static_cast<std::uint8_t>(rng.below(256));
    const ConstPixelView view{bytes.data(), c.width, c.height, stride};
    std::vector<std::int64_t> columns(c.with_columns ? window_columns(c.width, 3) : 0, -99);
    for_each_window_sum(view, c.r, c.border, columns, [&](int x, int y, const WindowSum<3>& s) {
      for (int ch = 0; ch < 3; ++ch) {
        // The plain form knows one channel, so the reader is bound to ch and its sum[0] stands
        // against sum[ch]. The count is shared by the three channels, since the border rule
        // depends on position alone.
        auto at = [&](int px, int py) { return static_cast<int>(view.at(px, py)[ch]); };
        const WindowSum<1> want = plain_sum(at, x, y, c.r, c.width, c.height, c.border);
        ASSERT_EQ(s.sum[ch], want.sum[0]) << describe(c) << " channel " << ch << " at " << x << ", " << y;
        ASSERT_EQ(s.count, want.count) << describe(c) << " at " << x << ", " << y;
        ASSERT_EQ(s.centre[ch], want.centre[0]) << describe(c) << " channel " << ch;
      }
    });
  });
}

TEST(Window, LargeSamplesAndRadiiStayExact) {
  // A white 9 x 5 plane at a radius of the int range: every window is the
  // whole picture, and the centre rule counts (2r + 1)^2 samples.
  std::vector<std::uint8_t> white(45, 255);
  std::vector<std::int64_t> columns(window_columns(9, 1));
  // Here x + r passes the 32-bit range for every x above 0, so the window ends have to be worked
  // out in wider arithmetic before they are clipped to the picture.
  for_each_window_sum(gray_plane(white.data(), 9, 5), std::numeric_limits<std::int32_t>::max(), Border::LeftOut,
                      columns, [&](int, int, const WindowSum<1>& s) {
                        ASSERT_EQ(s.count, 45);
                        ASSERT_EQ(s.sum[0], 45 * 255);
                      });
  // Held in 64 bits so that the expected (2r + 1)^2 and its product with 255 are computed in 64
  // bits too. Substitution puts white for white, hence exactly 255 per counted sample.
  const std::int64_t r = kMaxSubstitutedRadius;
  for_each_window_sum(gray_plane(white.data(), 9, 5), r, Border::CentreSubstituted, columns,
                      [&](int, int, const WindowSum<1>& s) {
                        ASSERT_EQ(s.count, (2 * r + 1) * (2 * r + 1));
                        ASSERT_EQ(s.sum[0], 255 * s.count);
                      });
}

TEST(Window, BoundsAndTapsOfOneAxis) {
  constexpr std::int64_t kHuge = std::numeric_limits<std::int32_t>::max();
  struct Row {
    int c;
    std::int64_t r;
    int n;
    int first, last;
  };
  // The rows cover a single sample, clipping on the left, no clipping, clipping on the right, and
  // spans wider than the axis: centre 8 with radius 2 of 9 samples keeps 6..8 of 6..10.
  for (const Row& row : {Row{0, 0, 1, 0, 0}, Row{0, 2, 9, 0, 2}, Row{4, 2, 9, 2, 6}, Row{8, 2, 9, 6, 8},
                         Row{3, 12, 5, 0, 4}, Row{0, kHuge, 7, 0, 6}, Row{6, kHuge, 7, 0, 6}}) {
    const ClippedSpan s = clipped_span(row.c, row.r, row.n);
    EXPECT_EQ(s.first, row.first) << row.c << " " << row.r << " " << row.n;
    EXPECT_EQ(s.last, row.last) << row.c << " " << row.r << " " << row.n;
    const TapRange t = clipped_taps(row.c, row.r, row.n);
    // Taps are the same clipped span measured from the centre: for centre 8, radius 2 and 9
    // samples, 6..8 becomes -2..0.
    EXPECT_EQ(t.first, row.first - row.c);
    EXPECT_EQ(t.last, row.last - row.c);
  }
  // Columns -1..3 are clipped to 0..3 and rows 2..6 to 2..4. Both ends are inclusive, so the count
  // is 4 * 3 = 12.
  const WindowBounds b = window_bounds(1, 4, 2, 9, 5);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.x1, 3);
  EXPECT_EQ(b.y0, 2);
  EXPECT_EQ(b.y1, 4);
  EXPECT_EQ(b.count(), 12);

  // The result is a position on the axis, not an offset: 3 - 2 = 1 lies inside and is kept.
  EXPECT_EQ(substituted_tap(3, -2, 9), 1);
  EXPECT_EQ(substituted_tap(1, -2, 9), 1) << "outside on the left: the centre";
  EXPECT_EQ(substituted_tap(8, 1, 9), 8) << "outside on the right: the centre";
  EXPECT_EQ(substituted_tap(0, kHuge, 9), 0);
}

// The 32-bit cells: column sums moved down row by row, running sums along the
// row and the weighted-centre run, vector and plain forms, against the plain
// window sums and the plain quotient.
TEST(Window, CellSumsAndMeanRunsMatchThePlainForm) {
  test::Prng rng(5);
  for (bool vector : {true, false}) {
    set_vector_kernels(vector);
    // Rows of 3 to 123 cells, so the vector form also meets rows too short for a full step and
    // rows with cells left over at the end.
    for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 23, 41})
      for (int height = 1; height <= 5; ++height)
        for (int r : {0, 1, 2, 3, 5, 12}) {
          const std::ptrdiff_t stride = row_stride(width);
          std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height);
          for (std::uint8_t& v : bytes) v = static_cast<std::uint8_t>(rng.below(256));
          const ConstPixelView view{bytes.data(), width, height, stride};
          const std::size_t cells = static_cast<std::size_t>(width) * 3;
          std::vector<std::uint32_t> col(cells), pre(cells);
          std::vector<std::uint8_t> fast(cells), plain(cells);
          for (int y = 0; y < height; ++y) {
            // The column sums are carried in col from one row to the next, so row 0 has to build
            // them and the rows must then follow in order without a gap.
            if (y == 0)
              window_columns_first(cell_rows(view), r, col.data());
            else
              window_columns_next(cell_rows(view), r, y, col.data());
            window_row_prefix(col.data(), width, 3, pre.data());
            for (int x = 0; x < width; ++x)
              for (int c = 0; c < 3; ++c) {
                const ClippedSpan cs = clipped_span(x, r, width);
                // The prefix includes its own column, so the part to take off ends one column
                // before the span, and is zero when the span starts at column 0. For x = 4, r = 2
                // and width 9, column 6 minus column 1 leaves columns 2..6.
                const std::uint32_t before = cs.first == 0 ? 0 : pre[static_cast<std::size_t>(cs.first - 1) * 3 + c];
                auto at = [&](int px, int py) { return static_cast<int>(view.at(px, py)[c]); };
                ASSERT_EQ(pre[static_cast<std::size_t>(cs.last) * 3 + c] - before,
                          plain_sum(at, x, y, r, width, height, Border::LeftOut).sum[0])
                    << width << " x " << height << " r " << r << " at " << x << ", " << y;
              }
            // The run over the windows inside the row, for a few weights.
            if (r + 1 > width - 1 - r) continue;
            // Column r + 1 is the first with a prefix entry to subtract, and width - r is the
            // first whose right end leaves the row. Width 9 with r = 2 gives columns 3..6, cells
            // 9..20.
            const std::size_t j0 = static_cast<std::size_t>(r + 1) * 3, j1 = static_cast<std::size_t>(width - r) * 3;
            // These windows are whole across the row but may be clipped in height: r = 2 on row 0
            // of five gives 5 * 3 = 15 samples.
            const std::uint32_t n = static_cast<std::uint32_t>((2 * r + 1) * clipped_span(y, r, height).count());
            // Weight 0 is the plain window mean; a larger k pulls the result towards the centre
            // sample, which is added k times while the divisor grows by k.
            for (std::uint32_t k : {0u, 1u, 7u, 1000u, 65535u}) {
              window_mean_run(pre.data(), view.row(y), fast.data(), j0, j1, 3 * r, 3 * (r + 1), k, n + k);
              for (std::size_t j = j0; j < j1; ++j) {
                // The same two offsets as in the call, 3r cells ahead and 3(r + 1) cells back,
                // stay within one channel because both are multiples of 3.
                const std::uint32_t sum = pre[j + 3 * static_cast<std::size_t>(r)] - pre[j - 3 * (r + 1)];
                ASSERT_EQ(fast[j], (sum + k * view.row(y)[j]) / (n + k))
                    << width << " x " << height << " r " << r << " k " << k << " cell " << j;
              }
            }
          }
        }
  }
  // The switch outlasts the loop, which leaves it on the plain form, so it is turned on again for
  // the tests that follow.
  set_vector_kernels(true);
}

TEST(Window, MeanRunDividesExactlyForEveryDivisor) {
  // Numerators up to 255 d for divisors across the 32-bit range, powers of
  // two and their neighbours included: S_j is pre[j] − pre[j − 1].
  for (bool vector : {true, false}) {
    set_vector_kernels(vector);
    for (std::uint32_t d :
         {1u, 2u, 3u, 7u, 255u, 256u, 257u, 4095u, 4096u, 4097u, 65535u, 65536u, 1000003u, (1u << 23) - 1, 1u << 23}) {
      // Entry 0 stays zero as the prefix before the first cell; the 64 cells under test start at
      // 1.
      std::vector<std::uint32_t> pre(65, 0);
      std::vector<std::uint8_t> centre(65, 0), out(65);
      test::Prng rng(d);
      for (std::size_t j = 1; j < pre.size(); ++j) {
        // The largest numerator is 255 d, whose quotient still fits a byte; for d = 2^23 it is
        // 2139095040, just under the bound of 2^31.
        const std::uint64_t most = 255 * std::uint64_t{d} < (1u << 31) ? 255 * std::uint64_t{d} : (1u << 31) - 1;
        // Every fourth cell takes the top value, the next an exact multiple of d, where a quotient
        // rounded slightly low would show: d = 3 and j = 5 give 15 / 3 = 5. The others are random.
        const std::uint64_t want = j % 4 == 0   ? most
                                   : j % 4 == 1 ? d * (j % 256)
                                                : rng.below(static_cast<std::uint32_t>(most));
        // For the large divisors the running total passes 2^32 and wraps. The unsigned difference
        // of two neighbours still gives the numerator exactly, since each numerator is below 2^32.
        pre[j] = static_cast<std::uint32_t>(pre[j - 1] + want);
      }
      // Offsets 0 and 1 make each window a single prefix step, and weight 0 with a zero centre
      // leaves d as the whole divisor.
      window_mean_run(pre.data(), centre.data(), out.data(), 1, 65, 0, 1, 0, d);
      for (std::size_t j = 1; j < 65; ++j) ASSERT_EQ(out[j], (pre[j] - pre[j - 1]) / d) << d << " cell " << j;
    }
  }
  set_vector_kernels(true);
}

}  // namespace
}  // namespace tessera
