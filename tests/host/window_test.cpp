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
  WindowSum<1> s{{0}, 0, {at(x, y)}};
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      int sx = x + dx, sy = y + dy;
      const bool outside_x = sx < 0 || sx >= width, outside_y = sy < 0 || sy >= height;
      if (border == Border::LeftOut) {
        if (outside_x || outside_y) continue;
      } else {
        if (outside_x) sx = x;
        if (outside_y) sy = y;
      }
      s.sum[0] += at(sx, sy);
      ++s.count;
    }
  return s;
}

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
    for (std::uint8_t& v : plane) v = static_cast<std::uint8_t>(rng.below(256));
    const ConstGrayView view{plane.data(), c.width, c.height, stride};
    auto at = [&](int x, int y) { return static_cast<int>(view.row(y)[x]); };
    std::vector<std::int64_t> columns(c.with_columns ? window_columns(c.width, 1) : 0, -99);
    int visits = 0;
    for_each_window_sum(view, c.r, c.border, columns, [&](int x, int y, const WindowSum<1>& s) {
      ASSERT_EQ(y * c.width + x, visits++) << describe(c) << ": row by row, left to right";
      const WindowSum<1> want = plain_sum(at, x, y, c.r, c.width, c.height, c.border);
      ASSERT_EQ(s.sum[0], want.sum[0]) << describe(c) << " at " << x << ", " << y;
      ASSERT_EQ(s.count, want.count) << describe(c) << " at " << x << ", " << y;
      ASSERT_EQ(s.centre[0], want.centre[0]) << describe(c) << " at " << x << ", " << y;
    });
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
  for_each_window_sum(gray_plane(white.data(), 9, 5), std::numeric_limits<std::int32_t>::max(), Border::LeftOut,
                      columns, [&](int, int, const WindowSum<1>& s) {
                        ASSERT_EQ(s.count, 45);
                        ASSERT_EQ(s.sum[0], 45 * 255);
                      });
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
  for (const Row& row : {Row{0, 0, 1, 0, 0}, Row{0, 2, 9, 0, 2}, Row{4, 2, 9, 2, 6}, Row{8, 2, 9, 6, 8},
                         Row{3, 12, 5, 0, 4}, Row{0, kHuge, 7, 0, 6}, Row{6, kHuge, 7, 0, 6}}) {
    const ClippedSpan s = clipped_span(row.c, row.r, row.n);
    EXPECT_EQ(s.first, row.first) << row.c << " " << row.r << " " << row.n;
    EXPECT_EQ(s.last, row.last) << row.c << " " << row.r << " " << row.n;
    const TapRange t = clipped_taps(row.c, row.r, row.n);
    EXPECT_EQ(t.first, row.first - row.c);
    EXPECT_EQ(t.last, row.last - row.c);
  }
  const WindowBounds b = window_bounds(1, 4, 2, 9, 5);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.x1, 3);
  EXPECT_EQ(b.y0, 2);
  EXPECT_EQ(b.y1, 4);
  EXPECT_EQ(b.count(), 12);

  EXPECT_EQ(substituted_tap(3, -2, 9), 1);
  EXPECT_EQ(substituted_tap(1, -2, 9), 1) << "outside on the left: the centre";
  EXPECT_EQ(substituted_tap(8, 1, 9), 8) << "outside on the right: the centre";
  EXPECT_EQ(substituted_tap(0, kHuge, 9), 0);
}

}  // namespace
}  // namespace tessera
