// Local-mean and unsharp edges: the stated pictures and stretch table, the
// negative offset, one-pixel pictures, the second blur pass against the
// shared vertical pass; and, for every edge command, a flat picture and a
// source that is the active screen.
#include <gtest/gtest.h>

#include <vector>

#include "edge/mean.hpp"
#include "edge_fixture.hpp"
#include "filter/gauss.hpp"

namespace tessera {
namespace {

using edge_test::Fixture;
using edge_test::kOmit;
using edge_test::Rows;

TEST(EdgeAverageMove, StatedPictures) {
  {
    // Mean floor(2040 / 9) = 226: v = 226 = vmax, the full edge colour.
    Fixture f(5, 5);
    f.levels(edge_test::dot(5, 5, 2, 2, 0, 255));
    ASSERT_EQ(f.call("Edge_Average_Move", {}), 0);
    EXPECT_EQ(f.strengths(), edge_test::dot(5, 5, 2, 2, 255, 0));
    ASSERT_EQ(f.call("Edge_Average_Move", {kOmit, kOmit, kOmit, kOmit, kOmit, kOmit, 2}), 0);
    EXPECT_EQ(f.strengths(), Rows(5, std::vector<int>(5, 0)));
  }
  {
    // Black | white: only the black column at the boundary (mean 85).
    Fixture f(4, 3);
    f.levels(Rows(3, {0, 0, 255, 255}));
    ASSERT_EQ(f.call("Edge_Average_Move", {}), 0);
    EXPECT_EQ(f.strengths(), Rows(3, {0, 255, 0, 0}));
  }
  {
    // Offset 10: a pixel 10 below its mean is not drawn, 11 below is.
    Fixture f(3, 1);
    f.levels({{100, 90, 100}});  // mean of the cross 100, or of the 3 x 3 window floor(290 / 3) = 96
    ASSERT_EQ(f.call("Edge_Average_Move", {kOmit, kOmit, kOmit, kOmit, 10, 0}), 0);
    EXPECT_EQ(f.strengths(), Rows(1, {0, 0, 0}));
    ASSERT_EQ(f.call("Edge_Average_Move", {kOmit, kOmit, kOmit, kOmit, 9, 0}), 0);
    EXPECT_EQ(f.strengths(), Rows(1, {0, 255, 0}));
  }
}

TEST(EdgeAverageMove, NegativeOffsetSaturatesAndOnePixelUsesTheWholePicture) {
  Fixture f(3, 1);
  f.levels({{0, 100, 200}});
  ASSERT_EQ(f.call("Edge_Average_Move", {kOmit, kOmit, kOmit, kOmit, -300, 0}), 0);
  // Cross means 100, 100, 100; M' = 400: v = 255 (saturated), 255, 200: t = 255, 255, 200.
  EXPECT_EQ(f.strengths(), Rows(1, {255, 255, 200}));
  for (const std::int64_t r : {-1, 0, 5}) {
    Fixture one(1, 1);
    one.levels({{77}});
    ASSERT_EQ(one.call("Edge_Average_Move", {kOmit, kOmit, kOmit, kOmit, 10, r}), 0) << r;
    EXPECT_EQ(one.strengths(), Rows(1, {0})) << r;
    ASSERT_EQ(one.call("Edge_Average_Move", {kOmit, kOmit, kOmit, kOmit, -10, r}), 0) << r;
    EXPECT_EQ(one.strengths(), Rows(1, {255})) << r;
  }
}

TEST(EdgeAverageMove, StretchTable) {
  const edge::Stretch s = edge::stretch_table(100, 2);  // A = 50
  EXPECT_EQ(s.t[50], 255);
  EXPECT_EQ(s.t[100], 255);
  EXPECT_EQ(s.t[25], 127);
  EXPECT_EQ(s.t[1], 5);
  const edge::Stretch none = edge::stretch_table(0, 1);  // A = 1
  EXPECT_EQ(none.t[1], 255);
}

TEST(EdgeUnsharpMask, SingleBlackPixelAndModes) {
  Fixture f(5, 5);
  f.levels(edge_test::dot(5, 5, 2, 2, 0, 255));
  ASSERT_EQ(f.call("Edge_UnsharpMask", {}), 0);  // blurred 202 = vmax, A = 40
  EXPECT_EQ(f.strengths(), edge_test::dot(5, 5, 2, 2, 255, 0));
  for (const std::int64_t r : {0, -4}) {
    ASSERT_EQ(f.call("Edge_UnsharpMask", {kOmit, kOmit, kOmit, kOmit, kOmit, r}), 0);
    EXPECT_EQ(f.strengths(), edge_test::dot(5, 5, 2, 2, 255, 0)) << r;
  }
  // Mode 1 measures blue, mode 3 red: a pixel dark only in blue.
  struct Case {
    std::int64_t mode;
    int want;
  };
  for (const Case c : {Case{1, 255}, Case{3, 0}, Case{2, 0}, Case{4, 255}}) {
    f.colours({{0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0xFFFFFF, 0xFFFF00, 0xFFFFFF}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}});
    ASSERT_EQ(f.call("Edge_UnsharpMask", {kOmit, kOmit, kOmit, kOmit, kOmit, kOmit, kOmit, c.mode}), 0);
    EXPECT_EQ(f.strengths()[1][1], c.want) << "mode " << c.mode;
  }
  // The screen's current colour is not set: the background is written pixel by pixel.
  f.rt.screen(0)->current_color = 0x123456;
  ASSERT_EQ(f.call("Edge_UnsharpMask", {}), 0);
  EXPECT_EQ(f.rt.screen(0)->current_color, 0x123456u);
}

TEST(EdgeUnsharpMask, SecondPassEqualsTheSharedVerticalPass) {
  test::Prng rng(31);
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 5; ++h)
      for (const int r : {1, 2, 7}) {
        const filter::GaussTable t = filter::gauss_table(filter::gauss_sigma(1700), r, std::max(w, h) - 1);
        std::vector<double> sums(static_cast<std::size_t>(h));
        filter::window_weight_sums(t, h, sums.data());
        const std::vector<std::uint8_t> inter = edge_test::random_pixels(rng, w, h);
        const std::vector<std::uint8_t> src = edge_test::random_pixels(rng, w, h);
        const std::ptrdiff_t stride = (w * 3 + 3) & ~3;
        const ConstPixelView iv{inter.data(), w, h, stride}, sv{src.data(), w, h, stride};
        std::vector<std::uint8_t> blurred(inter.size()), screen(inter.size()), map(static_cast<std::size_t>(w * h));
        const PixelView bv{blurred.data(), w, h, stride};
        for (int ch = 0; ch < 3; ++ch)
          filter::gauss_pass_vertical(filter::channel_plane(iv, ch), filter::channel_plane(bv, ch), t,
                                      filter::VerticalTaps::MemoryOrder, sums.data());
        for (const int mode : {0, 1, 3, 5, 7}) {
          edge::unsharp_map(iv, sv, PixelView{screen.data(), w, h, stride}, t, sums.data(), mode, 0x010203,
                            edge::EdgeMap{map.data(), w, h});
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              int d[3];
              for (int ch = 0; ch < 3; ++ch) d[ch] = std::max(0, bv.at(x, y)[ch] - sv.at(x, y)[ch]);
              ASSERT_EQ(map[static_cast<std::size_t>(y * w + x)], edge::unsharp_strength(mode, d[2], d[1], d[0]));
              ASSERT_EQ(pixel_rgb(PixelView{screen.data(), w, h, stride}.at(x, y)), 0x010203u);
            }
        }
      }
}

const char* const kEdgeCommands[] = {
    "Edge_Sobel",
    "Edge_Sobel_EX",
    "Edge_Laplacian_EX",
    "Edge_Laplacian_RGB_EX",
    "Edge_Canny",
    "Edge_Canny_Bold",
    "Edge_Laplacian_of_Gaussian",
    "Edge_Laplacian_of_Gaussian_RGB",
    "Edge_Laplacian_of_Gaussian2",
    "Edge_Laplacian_of_Gaussian2_RGB",
    "Edge_Diff",
    "Edge_Range",
    "Edge_KORVANEL",
    "Edge_KORVANEL_RGB",
    "Edge_Average_Move",
    "Edge_UnsharpMask",
};

// Every parameter omitted but Canny's progress window, which has no default.
std::vector<std::int64_t> defaults(const char* command) {
  if (std::string_view(command).starts_with("Edge_Canny"))
    return {kOmit, kOmit, kOmit, kOmit, kOmit, kOmit, kOmit, kOmit, 0};
  return {};
}

TEST(EdgeCommands, FlatPictureAndTheActiveScreenAsSourceGiveTheBackground) {
  for (const char* command : kEdgeCommands) {
    Fixture f(6, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) f.rt.set_pixel(3, x, y, 0x5a7d31);
    ASSERT_EQ(f.call(command, defaults(command)), 0) << command;
    EXPECT_EQ(f.strengths(), Rows(5, std::vector<int>(6, 0))) << command << " on a flat picture";
    EXPECT_EQ(f.rt.repaints.size(), std::string_view(command) == "Edge_UnsharpMask" ? 1u : 2u) << command;
    // The source is the active screen: cleared before it is read (or, for
    // the unsharp mask, read pixel by pixel before it is written).
    test::Prng rng(2);
    test::random_picture(f.rt, 0, rng, 0);
    std::vector<std::int64_t> p = defaults(command);
    if (p.empty()) p.push_back(kOmit);
    p[0] = 0;
    ASSERT_EQ(f.call(command, p), 0) << command << " on the active screen";
    const std::string_view name = command;
    if (name != "Edge_UnsharpMask" && name != "Edge_Laplacian_of_Gaussian2_RGB") {
      EXPECT_EQ(f.strengths(), Rows(5, std::vector<int>(6, 0))) << command << " on the active screen";
    }
  }
}

}  // namespace
}  // namespace tessera
