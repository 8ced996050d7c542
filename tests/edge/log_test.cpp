// Laplacian-of-Gaussian edges: the stated weights and their limit when every
// off-centre weight underflows, the single dark pixel, the clamps, the RGB
// combination, the blur radius of the "2" form, the in-place blur, and the
// row form against the straightforward sums.
#include <gtest/gtest.h>

#include <vector>

#include "edge/laplacian.hpp"
#include "edge/log.hpp"
#include "edge_fixture.hpp"
#include "filter/gauss.hpp"
#include "host/window.hpp"

namespace tessera {
namespace {

using edge_test::Fixture;
using edge_test::kOmit;
using edge_test::Rows;

TEST(EdgeLog, WeightsAndTheirLimitWhenTheyUnderflow) {
  struct Case {
    std::int32_t sigma;
    double edge, corner;
  };
  // Radius 1 has four edge and four corner neighbours, and their weights total the 8 passed in: 4
  // x 1.24492 + 4 x 0.75508 = 8 at sigma 1000, and 4 x 2 + 4 x 0 = 8 in the limit.
  const Case cases[] = {
      {1000, 1.24492, 0.75508},
      {10, 2.0, 0.0},  // exp(-5000) is 0: S0 = 0, the limit a / 4 on the edge neighbours
      {25, 2.0, 0.0},
      {0, 2.0, 0.0},  // 0 acts as 1 (σ = 0.001)
  };
  // At 25 (σ = 0.025) the exponent of an edge neighbour is already -800, which a double rounds to
  // 0, so the limit applies well before sigma reaches 0.
  for (const Case& c : cases) {
    edge::LogWeights w;
    edge::log_weights(filter::gauss_sigma(c.sigma), 1, 8, w);
    // k runs row by row over the 3 x 3 window: 1 and 3 are edge neighbours, 0 is a corner and 4
    // the centre.
    EXPECT_NEAR(w.k[1], c.edge, 5e-6) << c.sigma;
    EXPECT_NEAR(w.k[3], c.edge, 5e-6) << c.sigma;
    EXPECT_NEAR(w.k[0], c.corner, 5e-6) << c.sigma;
    EXPECT_EQ(w.k[4], 0.0);
  }
}

// The dot's neighbours are all white, so the split of the weight between edges and corners cannot
// change its sum, and one expected picture serves every sigma, 0 and negative included.
TEST(EdgeLog, SingleBlackPixelAtAnySigma) {
  for (const char* command : {"Edge_Laplacian_of_Gaussian", "Edge_Laplacian_of_Gaussian_RGB"})
    for (const std::int64_t sigma : {1000, 20, 0, -1000})
      for (const std::int64_t cleanup : {0, 3}) {
        Fixture f(5, 5);
        f.levels(edge_test::dot(5, 5, 2, 2, 0, 255));
        // kOmit holds the places in between, so that cleanup lands in the sixth slot and sigma in
        // the ninth.
        ASSERT_EQ(f.call(command, {kOmit, kOmit, kOmit, kOmit, kOmit, cleanup, kOmit, kOmit, sigma}), 0);
        EXPECT_EQ(f.strengths(), edge_test::dot(5, 5, 2, 2, 255, 0)) << command << " sigma " << sigma;
      }
}

TEST(EdgeLog, RadiusClamps) {
  // At radius 16 the window is 33 x 33, which leaves 4 x 3 pixels with a complete window, so the
  // largest radius meets both the interior and the borders.
  Fixture f(36, 35);
  test::Prng rng(4);
  test::random_picture(f.rt, 3, rng, 5);
  // A sigma of 5000 lets distant taps carry weight; with a very small one, radius 1 and 16 would
  // give the same picture.
  auto run = [&](std::int64_t r) {
    EXPECT_EQ(f.call("Edge_Laplacian_of_Gaussian", {kOmit, kOmit, kOmit, 9, r, kOmit, kOmit, kOmit, 5000}), 0);
    return f.strengths();
  };
  const Rows one = run(1), sixteen = run(16);
  EXPECT_EQ(run(0), one);
  EXPECT_EQ(run(-3), one);
  EXPECT_EQ(run(20), sixteen);
  // Without this the equalities above would also hold if the radius were ignored.
  EXPECT_NE(one, sixteen);
}

TEST(EdgeLog, RgbModeSevenCountsOnlyPositiveChannels) {
  // Channels at or below 0 are left out of the divisor as well as the sum: dividing by 3 here
  // would give about 52 instead of 90.
  EXPECT_EQ(edge::log_combine(7, 90, -5, -20), 90.0);
  EXPECT_EQ(edge::log_combine(7, -1, -5, -20), 0.0);
  EXPECT_EQ(edge::log_combine(7, 3, 4, 0), std::sqrt(25.0 / 2));
  EXPECT_EQ(edge::log_combine(1, 3, 4, 5), 3.0);
}

TEST(EdgeLog2, BlurRadius) {
  // Radius 0 still blurs with radius 1, while -1 and below give 0.
  const std::pair<std::int32_t, std::int64_t> cases[] = {{5, 5}, {1, 1}, {0, 1}, {-1, 0}, {-2, 0}, {-100, 0}};
  for (const auto& [r, rho] : cases) EXPECT_EQ(edge::log2_blur_radius(r), rho) << r;
  // r = 0: three taps, then the cross with A = a / 4.
  const edge::LaplacianConstants c = edge::laplacian_constants(0, 5, 8, 0, 9, 9);
  EXPECT_TRUE(c.cross);
  EXPECT_EQ(c.a, 2.0);
}

TEST(EdgeLog, RowFormEqualsTheStraightforwardSums) {
  test::Prng rng(13);
  for (const int r : {1, 2, 3, 16})
    for (int w = 1; w <= 9; ++w)
      for (int h = 1; h <= 5; ++h) {
        // Sizes start at 2r, one short of a full window, so the first pictures have no interior
        // pixel and the last have 8 columns of them.
        const int width = w + 2 * r - 1, height = h + 2 * r - 1;
        edge::LogWeights weights;
        edge::log_weights(filter::gauss_sigma(1300), r, 7, weights);
        const edge::LogSettings s{3.0, 2.0, 0};
        const std::vector<std::uint8_t> gray = edge_test::random_plane(rng, width, height);
        std::vector<std::uint8_t> map(gray.size());
        std::vector<double> row(3 * static_cast<std::size_t>(width + 1));
        edge::log_gray_map(gray.data(), weights, s, edge::EdgeMap{map.data(), width, height}, row.data());
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            ASSERT_EQ(map[static_cast<std::size_t>(y * width + x)],
                      edge::clamp_strength(edge::log_value_at(gray.data(), width, 1, width, height, x, y, weights, s)))
                << width << "x" << height << " r " << r << " at " << x << "," << y;
        const std::vector<std::uint8_t> pixels = edge_test::random_pixels(rng, width, height);
        // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16.
        const ConstPixelView pv{pixels.data(), width, height, (width * 3 + 3) & ~3};
        for (const int mode : {0, 4, 7}) {
          const edge::LogSettings sm{3.0, 2.0, mode};
          edge::log_rgb_map(pv, weights, sm, edge::EdgeMap{map.data(), width, height}, row.data());
          for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
              // The samples of one channel lie 3 bytes apart, starting at its own offset; memory
              // holds blue, green, red, so the combination below takes l[2], the red one, first.
              double l[3];
              for (int ch = 0; ch < 3; ++ch)
                l[ch] = edge::log_value_at(pv.data + ch, pv.stride, 3, width, height, x, y, weights, sm);
              ASSERT_EQ(map[static_cast<std::size_t>(y * width + x)],
                        edge::clamp_strength(edge::log_combine(mode, l[2], l[1], l[0])))
                  << width << "x" << height << " r " << r << " mode " << mode;
            }
        }
      }
}

TEST(EdgeLog2, RgbOnTheActiveScreenBlursTheOriginalAndReadsTheClearedPixels) {
  const int w = 7, h = 5;
  Fixture f(w, h);
  test::Prng rng(8);
  test::random_picture(f.rt, 0, rng, 0);
  // The expected map: the blur of the original picture, against raw values
  // that are the background (black) everywhere; the ramp to white is then the
  // identity.
  const std::span<std::uint8_t> screen = f.rt.buffer(0);
  // The command overwrites screen 0, so the original has to be copied before the call.
  const std::vector<std::uint8_t> original(screen.begin(), screen.end());
  const std::ptrdiff_t stride = (w * 3 + 3) & ~3;
  std::vector<std::uint8_t> middle(original.size()), blurred(original.size()), black(original.size(), 0);
  const filter::GaussTable t = filter::gauss_table(filter::gauss_sigma(1000), 1, w - 1, false);
  std::vector<double> sums_w(w), sums_h(h);
  filter::window_weight_sums(t, w, sums_w.data());
  filter::window_weight_sums(t, h, sums_h.data());
  const ConstPixelView ov{original.data(), w, h, stride};
  const PixelView mv{middle.data(), w, h, stride}, bv{blurred.data(), w, h, stride};
  // Each channel is blurred on its own, rows first into middle and then columns into blurred; both
  // passes truncate to bytes, so their order matters to the result.
  for (int ch = 0; ch < 3; ++ch) {
    filter::gauss_pass_horizontal(filter::channel_plane(ov, ch), filter::channel_plane(mv, ch), t, sums_w.data());
    filter::gauss_pass_vertical(filter::channel_plane(as_const(mv), ch), filter::channel_plane(bv, ch), t,
                                filter::VerticalTaps::MemoryOrder, sums_h.data());
  }
  const edge::LaplacianConstants c = edge::laplacian_constants(1, 5, 8, 0, w, h);
  std::vector<std::uint8_t> map(static_cast<std::size_t>(w * h));
  std::vector<std::int64_t> columns(window_columns(w, 3));
  edge::laplacian_rgb_map(as_const(bv), ConstPixelView{black.data(), w, h, stride}, 0, c,
                          edge::EdgeMap{map.data(), w, h}, columns);
  ASSERT_EQ(f.call("Edge_Laplacian_of_Gaussian2_RGB", {0, 0, 0xFFFFFF}), 0);
  int painted = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The map is in memory order, bottom row first, while pixel() counts from the top: y = 0
      // reads map row 4.
      const int want = map[static_cast<std::size_t>((h - 1 - y) * w + x)];
      painted += want > 0;
      EXPECT_EQ(f.rt.pixel(0, x, y), edge_test::gray(want)) << x << "," << y;
    }
  // More than 17 of the 35 pixels must be painted, as an empty map and a black screen would also
  // agree.
  EXPECT_GT(painted, w * h / 2);
}

}  // namespace
}  // namespace tessera
