// Sobel edges: the stated boundary, gain and size fallbacks, the
// centre-substitution border rule, and the fast interior against the
// straightforward gradient at every size.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "edge/sobel.hpp"
#include "edge_fixture.hpp"

namespace tessera {
namespace {

using edge_test::Fixture;
using edge_test::kOmit;
using edge_test::Rows;

// Builds rows with columns 0 to split - 1 black and the rest white, the same in every row so that
// there is no vertical gradient.
Rows boundary(int w, int h, int split) {
  Rows rows(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w), 255));
  for (auto& row : rows)
    for (int x = 0; x < split; ++x) row[static_cast<std::size_t>(x)] = 0;
  return rows;
}

TEST(EdgeSobel, BlackWhiteBoundaryTakesTheFullEdgeColourOnBothSides) {
  Fixture f(6, 3);
  f.levels(boundary(6, 3, 3));
  ASSERT_EQ(f.call("Edge_Sobel", {}), 0);
  // Columns 2 and 3 each have the step inside their 3-wide window: Gx = (1 + 2 + 1) x 255 = 1020,
  // and 1020 x 5 / 16 = 318 is clamped. Columns 1 and 4 see a single level.
  const std::vector<int> row = {0, 0, 255, 255, 0, 0};  // m = 1020, s = 318 -> 255
  EXPECT_EQ(f.strengths(), Rows(3, row));
}

TEST(EdgeSobel, GainBelowOneActsAsOne) {
  Fixture f(5, 4);
  f.levels({{0, 40, 80, 120, 160}, {10, 50, 90, 130, 170}, {200, 0, 30, 60, 90}, {1, 2, 3, 4, 5}});
  ASSERT_EQ(f.call("Edge_Sobel", {kOmit, kOmit, kOmit, 1}), 0);
  const Rows one = f.strengths();
  // Gain 1 is the reference; 0 would otherwise blank the picture and -5 give negative strengths.
  for (std::int64_t g : {0, -5}) {
    ASSERT_EQ(f.call("Edge_Sobel", {kOmit, kOmit, kOmit, g}), 0);
    EXPECT_EQ(f.strengths(), one) << "gain " << g;
  }
}

TEST(EdgeSobelEx, SizeFallbacksAndTheCross) {
  Fixture f(5, 4);
  f.levels({{0, 40, 80, 120, 160}, {10, 50, 90, 130, 170}, {200, 0, 30, 60, 90}, {1, 2, 3, 4, 5}});
  ASSERT_EQ(f.call("Edge_Sobel_EX", {kOmit, kOmit, kOmit, kOmit, 1}), 0);
  const Rows one = f.strengths();
  // Sizes 0 to 7 have a meaning of their own; 8 and -1 are the first values outside on either
  // side, and they act as 1, not as the nearest valid size.
  for (std::int64_t k : {8, -1, 100}) {
    ASSERT_EQ(f.call("Edge_Sobel_EX", {kOmit, kOmit, kOmit, kOmit, k}), 0);
    EXPECT_EQ(f.strengths(), one) << "size " << k;
  }
  // Size 0: the cross with weights 2 and T = 8; at (1, 1) Gx = 2 x (90 - 10)
  // and Gy = 2 x (40 - 0) (the row above is the next one in memory).
  ASSERT_EQ(f.call("Edge_Sobel_EX", {kOmit, kOmit, kOmit, 1, 0}), 0);
  // The root is truncated before it is scaled: sqrt(32000) gives 178, and 178 x 3 / 8 gives 66.
  const int m = static_cast<int>(std::sqrt(160.0 * 160.0 + 80.0 * 80.0));
  EXPECT_EQ(f.strengths()[1][1], m * 3 / 8);
}

TEST(EdgeSobelEx, OutsideColumnsReadTheCentreColumnNotTheNearestEdge) {
  // Column 0 is 0, the rest 100; pixel (1, 3) with size 3: the columns -2 and
  // -1 read column 1, so only ring 1 sees column 0: Gx = 400, Gy = 0.
  std::vector<std::uint8_t> gray(49, 100);
  for (int y = 0; y < 7; ++y) gray[static_cast<std::size_t>(y) * 7] = 0;
  // Ring 1 weighs column 0 by 1, 2, 1, hence 4 x (100 - 0) = 400. Reading the nearest edge instead
  // would bring in the zeros of column 0 for the outer rings too and raise Gx.
  const edge::Gradient g = edge::sobel_gradient_at(gray.data(), 7, 7, 1, 3, 3);
  EXPECT_EQ(g.gx, 400);
  EXPECT_EQ(g.gy, 0);
  Fixture f(7, 7);
  Rows rows(7, std::vector<int>(7, 100));
  for (auto& row : rows) row[0] = 0;
  f.levels(rows);
  ASSERT_EQ(f.call("Edge_Sobel_EX", {kOmit, kOmit, kOmit, kOmit, 3}), 0);
  // The factor 15 is 3 x gain for a gain of 5, and 72 is the weight total of size 3: 6000 / 72
  // gives 83.
  EXPECT_EQ(f.strengths()[3][1], 400 * 15 / 72);
}

TEST(EdgeSobelEx, InteriorEqualsTheStraightforwardGradient) {
  test::Prng rng(5);
  const edge::EdgeRamp ramp = edge::make_edge_ramp(0xFFFFFF, 0);
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 5; ++h)
      for (int size = 0; size <= 7; ++size) {
        // Widths run from one short of the full window, 2 x size, to 8 more, so both the pictures
        // without any interior and the first interior columns are met. Size 0 reaches one pixel
        // like size 1 and shares its range.
        const int width = w + (size > 0 ? 2 * size : 2) - 1, height = h + (size > 0 ? 2 * size : 2) - 1;
        const std::vector<std::uint8_t> gray = edge_test::random_plane(rng, width, height);
        // With the largest gain the factor is 3000000000, beyond 32 bits, so the product with the
        // magnitude has to be formed in 64 bits.
        for (const std::int64_t gain : {1, 5, 1000000000}) {
          const auto stride = static_cast<std::ptrdiff_t>((width * 3 + 3) & ~3);
          // The ramp goes from white to black, so a byte is 255 minus the strength, and a pixel
          // that is left untouched reads as strength 0.
          std::vector<std::uint8_t> out(static_cast<std::size_t>(stride * height), 255);
          std::vector<std::int32_t> scratch(4 * static_cast<std::size_t>(width + 1));
          const PixelView dst{out.data(), width, height, stride};
          const std::int64_t factor = 3 * gain;
          edge::sobel_ex_edges(gray.data(), width, height, size, factor, ramp, dst, scratch.data());
          std::vector<std::uint8_t> sobel(out.size(), 255);
          const PixelView sdst{sobel.data(), width, height, stride};
          // sobel_edges has a fixed 3 x 3 window, so it can be compared at size 1 alone; it
          // divides by 16 with a shift where the general form divides by the weight total.
          if (size == 1) edge::sobel_edges(gray.data(), width, height, gain, ramp, sdst, scratch.data());
          for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
              const edge::Gradient g = edge::sobel_gradient_at(gray.data(), width, height, x, y, size);
              const auto m = static_cast<std::int64_t>(std::sqrt(static_cast<double>(g.gx * g.gx + g.gy * g.gy)));
              const std::int64_t s = m * factor / edge::sobel_weight_total(size);
              const int want = s < 1 ? 0 : s > 255 ? 255 : static_cast<int>(s);
              ASSERT_EQ(255 - dst.at(x, y)[0], want)
                  << width << "x" << height << " size " << size << " at " << x << "," << y;
              if (size == 1) {
                const std::int64_t t = (m * gain) >> 4;
                ASSERT_EQ(255 - sdst.at(x, y)[0], t < 1 ? 0 : t > 255 ? 255 : t) << width << "x" << height;
              }
            }
        }
      }
}

TEST(EdgeSobelEx, LargestGradientsAtSizeSeven) {
  // White on the right columns, the upper rows and the corners both share:
  // Gx = Gy = (70 - 7) x 255 at the centre, the largest both reach at once.
  const int n = 15;
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int dx = x - 7, dy = y - 7;
      // On each of the seven rings the corner with dx = -dy stays black, which costs Gx and Gy a
      // weight of 1 per ring: 70 - 7 = 63.
      gray[static_cast<std::size_t>(y * n + x)] =
          dx > std::abs(dy) || dy > std::abs(dx) || (dx == dy && dx > 0) ? 255 : 0;
    }
  const edge::Gradient g = edge::sobel_gradient_at(gray.data(), n, n, 7, 7, 7);
  EXPECT_EQ(g.gx, 63 * 255);
  EXPECT_EQ(g.gy, 63 * 255);
  std::vector<std::int32_t> scratch(4 * (n + 1));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(((n * 3 + 3) & ~3) * n), 255);
  const PixelView dst{out.data(), n, n, (n * 3 + 3) & ~3};
  edge::sobel_ex_edges(gray.data(), n, n, 7, 15, edge::make_edge_ramp(0xFFFFFF, 0), dst, scratch.data());
  EXPECT_EQ(dst.at(7, 7)[0], 0);  // full strength
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

TEST(EdgeSobel, VectorRowsEqualTheStraightforwardGradientAtEveryWidth) {
  // Widths past two vectors of every instruction set, with every row padding,
  // and gains up to the largest.
  test::Prng rng(13);
  // The edge colour has three different channel values, so swapped channels would show.
  const edge::EdgeRamp ramp = edge::make_edge_ramp(0xFFFFFF, 0x203040);
  for (int width = 1; width <= 40; ++width)
    for (int height = 1; height <= 5; ++height) {
      const std::vector<std::uint8_t> gray = edge_test::random_plane(rng, width, height);
      // The largest gain is the 32-bit maximum: almost any magnitude times it overflows 32 bits,
      // and the shift by 4 must come after the 64-bit product.
      for (const std::int64_t gain : {1, 5, 77, 2147483647}) {
        const auto stride = static_cast<std::ptrdiff_t>((width * 3 + 3) & ~3);
        // 0xEE marks the bytes after each row's pixels, so that a vector store running past the
        // last pixel is noticed.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(stride * height), 0xEE);
        const PixelView dst{out.data(), width, height, stride};
        // Only the pixels get the background, leaving the padding marks in place; strength 0 then
        // reads correctly whether or not sobel_edges writes it.
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) edge::paint(ramp, 0, dst.at(x, y));
        std::vector<std::int32_t> scratch(2 * static_cast<std::size_t>(width + 1));
        edge::sobel_edges(gray.data(), width, height, gain, ramp, dst, scratch.data());
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const edge::Gradient g = edge::sobel_gradient_at(gray.data(), width, height, x, y, 1);
            const auto m = static_cast<std::int64_t>(std::sqrt(static_cast<double>(g.gx * g.gx + g.gy * g.gy)));
            const std::int64_t s = (m * gain) >> 4;
            const int want = s > 255 ? 255 : static_cast<int>(s);
            const std::uint8_t* p = dst.at(x, y);
            ASSERT_TRUE(p[0] == ramp.blue[want] && p[1] == ramp.green[want] && p[2] == ramp.red[want])
                << width << "x" << height << " gain " << gain << " at " << x << "," << y;
          }
          // Width 5 has one such byte, number 15 of a 16-byte row; width 4 has none.
          for (std::ptrdiff_t k = 3 * width; k < stride; ++k) ASSERT_EQ(dst.row(y)[k], 0xEE) << "padding";
        }
      }
    }
}

}  // namespace
}  // namespace tessera
