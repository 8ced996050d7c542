// Laplacian edges: the constants, the single dark pixel with each clean-up
// mode, the clean-up scan itself, and the running sums and whole-picture
// tables against the straightforward windows.
#include <gtest/gtest.h>

#include <vector>

#include "edge/frame.hpp"
#include "edge/laplacian.hpp"
#include "edge_fixture.hpp"
#include "host/window.hpp"
#include "mono/gray.hpp"

namespace tessera {
namespace {

using edge_test::Fixture;
using edge_test::kOmit;
using edge_test::Rows;

TEST(EdgeLaplacian, Constants) {
  struct Case {
    std::int32_t r;
    int w, h;
    std::int32_t gain;
    double a;
    bool cross, whole;
  };
  // The gains are whole multiples of N, or N itself, so A = gain / N is exact and can be compared
  // without a tolerance: 8 / 4 = 2, 11 / 11 = 1. The single pixel has N = 0 and must give A = 0
  // instead of dividing by it.
  const Case cases[] = {
      {1, 9, 9, 8, 1.0, false, false},           // N = 8
      {0, 9, 9, 8, 2.0, true, false},            // the cross: N = 4
      {-7, 9, 9, 8, 2.0, true, false},           //
      {2, 9, 9, 24, 1.0, false, false},          // N = 24
      {2, 3, 3, 8, 1.0, false, true},            // 24 > 9: N = W x H - 1 = 8, every window the whole picture
      {2, 5, 5, 24, 1.0, false, false},          // 24 is not greater than 25: N stays 24
      {1, 1, 1, 8, 0.0, false, true},            // one pixel: N = 0, A = 0
      {2147483647, 4, 3, 11, 1.0, false, true},  // a huge radius: the square is taken in 64 bits
  };
  for (const Case& c : cases) {
    const edge::LaplacianConstants k = edge::laplacian_constants(c.r, 5, c.gain, 0, c.w, c.h);
    EXPECT_EQ(k.a, c.a) << "r " << c.r << " " << c.w << "x" << c.h;
    EXPECT_EQ(k.cross, c.cross) << "r " << c.r;
    EXPECT_EQ(k.whole, c.whole) << "r " << c.r;
    EXPECT_EQ(k.h, 4.0);
  }
}

// The gray and the RGB command must agree here. The black centre is far below its surroundings and
// clamps to 255, while the white pixels come out negative and clamp to 0. That leaves one lone
// mark, which modes 1 and 2 remove; mode 3 acts like 0 and keeps it.
TEST(EdgeLaplacian, SingleBlackPixelByCleanUpMode) {
  const Rows none(5, std::vector<int>(5, 0));
  const Rows lone = edge_test::dot(5, 5, 2, 2, 255, 0);
  struct Case {
    std::int64_t cleanup;
    // A reference, so the pictures none and lone must outlive the table.
    const Rows& want;
  };
  const Case cases[] = {{0, lone}, {3, lone}, {1, none}, {2, none}};
  for (const char* command : {"Edge_Laplacian_EX", "Edge_Laplacian_RGB_EX"})
    for (const Case& c : cases) {
      Fixture f(5, 5);
      f.levels(edge_test::dot(5, 5, 2, 2, 0, 255));
      ASSERT_EQ(f.call(command, {kOmit, kOmit, kOmit, kOmit, kOmit, c.cleanup}), 0);
      EXPECT_EQ(f.strengths(), c.want) << command << " clean-up " << c.cleanup;
    }
}

TEST(EdgeLaplacian, RadiusTwoOnThreeByThreeIsTheWholePicture) {
  // N = 8, A = 1, h = 4: L = S - (9 + 4) p with S = 8 x 255 over the picture.
  Fixture f(3, 3);
  // The centre gives 2040 - 0, clamped to 255. A white pixel gives 2040 - 13 x 255 = -1275,
  // clamped to 0.
  f.levels(edge_test::dot(3, 3, 1, 1, 0, 255));
  ASSERT_EQ(f.call("Edge_Laplacian_EX", {kOmit, kOmit, kOmit, kOmit, 2}), 0);
  EXPECT_EQ(f.strengths(), edge_test::dot(3, 3, 1, 1, 255, 0));
  // A gray dot of 150: 8 x 255 + 150 - 13 x 150 = 240.
  f.levels(edge_test::dot(3, 3, 1, 1, 150, 255));
  ASSERT_EQ(f.call("Edge_Laplacian_EX", {kOmit, kOmit, kOmit, kOmit, 2}), 0);
  // 240 lies inside the range, so this case checks the formula itself where the one before just
  // reaches the clamp.
  EXPECT_EQ(f.strengths(), edge_test::dot(3, 3, 1, 1, 240, 0));
}

// The map is cleaned in place. Without pairs, a pixel needs one set neighbour among the eight
// around it to stay; with pairs, two pixels that have just each other go as well.
TEST(EdgeCleanUp, IsolatedPixelsAndPairs) {
  struct Case {
    const char* what;
    Rows map;
    Rows pairs_removed;  // drop_isolated with pairs
    Rows isolated_removed;
  };
  // The marks are 9, not 255, so a set pixel is one that is not zero, and a kept one must keep its
  // value. In the line of three the ends have a single neighbour each, yet they stay because the
  // middle one has two.
  const Case cases[] = {
      {"lone pixel", {{0, 0, 0}, {0, 9, 0}, {0, 0, 0}}, Rows(3, {0, 0, 0}), Rows(3, {0, 0, 0})},
      {"diagonal pair",
       {{0, 0, 0, 0}, {0, 9, 0, 0}, {0, 0, 9, 0}, {0, 0, 0, 0}},
       Rows(4, {0, 0, 0, 0}),
       {{0, 0, 0, 0}, {0, 9, 0, 0}, {0, 0, 9, 0}, {0, 0, 0, 0}}},
      {"line of three",
       {{0, 0, 0, 0, 0}, {0, 9, 9, 9, 0}, {0, 0, 0, 0, 0}},
       {{0, 0, 0, 0, 0}, {0, 9, 9, 9, 0}, {0, 0, 0, 0, 0}},
       {{0, 0, 0, 0, 0}, {0, 9, 9, 9, 0}, {0, 0, 0, 0, 0}}},
      {"pair in a corner", {{9, 9, 0}, {0, 0, 0}}, Rows(2, {0, 0, 0}), {{9, 9, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases)
    for (const bool pairs : {true, false}) {
      const int h = static_cast<int>(c.map.size()), w = static_cast<int>(c.map[0].size());
      std::vector<std::uint8_t> data;
      for (const auto& row : c.map)
        for (int v : row) data.push_back(static_cast<std::uint8_t>(v));
      edge::drop_isolated(edge::EdgeMap{data.data(), w, h}, pairs);
      const Rows& want = pairs ? c.pairs_removed : c.isolated_removed;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          EXPECT_EQ(data[static_cast<std::size_t>(y * w + x)], want[y][x]) << c.what << " pairs " << pairs;
    }
}

// The straightforward value: the clipped window (or the cross) summed
// directly.
double plain_value(const std::vector<std::uint8_t>& window, int ch, int step, std::ptrdiff_t stride, int w, int h,
                   int x, int y, const edge::LaplacianConstants& c, int p) {
  // step and ch let one routine read both layouts: 1 and 0 for a gray plane, 3 and the channel
  // number for 24-bit pixels. p is the level of the pixel itself and may come from a different
  // picture than the window.
  std::int64_t sum = 0, n = 0;
  if (c.cross) {
    for (int k = 0; k < 4; ++k) {
      const int nx = x + edge::kNeighbourDx[k], ny = y + edge::kNeighbourDy[k];
      // Neighbours off the picture are left out of the count too, so a corner of a larger picture
      // has n = 2, not 4.
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
      sum += window[static_cast<std::size_t>(ny * stride + nx * step + ch)];
      ++n;
    }
  } else {
    // The bounds are clipped to the picture and inclusive at both ends. Unlike the cross, the
    // square includes the pixel itself in both sum and n.
    const WindowBounds b = window_bounds(x, y, c.radius, w, h);
    for (int yy = b.y0; yy <= b.y1; ++yy)
      for (int xx = b.x0; xx <= b.x1; ++xx) sum += window[static_cast<std::size_t>(yy * stride + xx * step + ch)];
    n = b.count();
  }
  return edge::laplacian_value(c, sum, n, p);
}

TEST(EdgeLaplacian, RunningSumsAndTablesEqualTheStraightforwardWindows) {
  test::Prng rng(9);
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 5; ++h)
      for (const std::int32_t r : {-1, 0, 1, 2, 3, 5, 12}) {
        const edge::LaplacianConstants c = edge::laplacian_constants(r, 3, 7, 2, w, h);
        // The window and the pixel's own levels come from separate random planes, so swapping the
        // two inputs would change the result.
        const std::vector<std::uint8_t> window = edge_test::random_plane(rng, w, h);
        const std::vector<std::uint8_t> levels = edge_test::random_plane(rng, w, h);
        std::vector<std::uint8_t> map(window.size());
        // Room for three channels, allocated once; the gray map is handed just the part that one
        // channel needs.
        std::vector<std::int64_t> columns(window_columns(w, 3));
        edge::laplacian_gray_map(window.data(), levels.data(), c, edge::EdgeMap{map.data(), w, h},
                                 {columns.data(), window_columns(w, 1)});
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const std::size_t k = static_cast<std::size_t>(y * w + x);
            ASSERT_EQ(map[k], edge::clamp_strength(plain_value(window, 0, 1, w, w, h, x, y, c, levels[k])))
                << w << "x" << h << " r " << r << " at " << x << "," << y;
          }
        const std::vector<std::uint8_t> pixels = edge_test::random_pixels(rng, w, h);
        const std::vector<std::uint8_t> raw = edge_test::random_pixels(rng, w, h);
        const std::ptrdiff_t stride = (w * 3 + 3) & ~3;
        const ConstPixelView pv{pixels.data(), w, h, stride}, rv{raw.data(), w, h, stride};
        for (const int mode : {0, 4, 5, 7}) {
          edge::laplacian_rgb_map(pv, rv, mode, c, edge::EdgeMap{map.data(), w, h}, columns);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const std::uint8_t* p = rv.at(x, y);
              double l[3];
              for (int ch = 0; ch < 3; ++ch) l[ch] = plain_value(pixels, ch, 3, stride, w, h, x, y, c, p[ch]);
              // The channels are passed in reverse order, byte 2 first. Here they are combined
              // unclamped, so a negative channel can offset a positive one before the final clamp.
              int want = edge::clamp_strength(edge::combine_channels(mode, l[2], l[1], l[0]));
              // The whole-picture form gives a different result by design, since clamping first
              // turns a negative channel into 0 before it is weighed in. The expected value has to
              // follow the same order of steps.
              if (c.whole) {
                // Each channel clamped first, then the integer gray conversion.
                const std::uint8_t clamped[3] = {edge::clamp_strength(l[0]), edge::clamp_strength(l[1]),
                                                 edge::clamp_strength(l[2])};
                want = mono::gray_level(mode, clamped);
              }
              ASSERT_EQ(map[static_cast<std::size_t>(y * w + x)], want)
                  << w << "x" << h << " r " << r << " mode " << mode << " at " << x << "," << y;
            }
        }
      }
}

}  // namespace
}  // namespace tessera
