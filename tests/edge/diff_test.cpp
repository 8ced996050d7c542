// Neighbour-difference edges: the stated pictures, thresholds, clean-up and
// radius rules, and the separable window extremes against the direct ones.
#include <gtest/gtest.h>

#include <vector>

#include "edge/diff.hpp"
#include "edge_fixture.hpp"

namespace tessera {
namespace {

using edge_test::Fixture;
using edge_test::kOmit;
using edge_test::Rows;

// A pixel is marked when one of its four direct neighbours is brighter, so the line falls on the
// dark side. The white dot leaves itself and its diagonal neighbours unmarked, and the step from
// column 1 to column 2 marks column 1.
TEST(EdgeDiff, StatedPictures) {
  {
    Fixture f(5, 5);
    f.levels(edge_test::dot(5, 5, 2, 2, 255, 0));
    ASSERT_EQ(f.call("Edge_Diff", {}), 0);
    EXPECT_EQ(f.strengths(),
              (Rows{{0, 0, 0, 0, 0}, {0, 0, 255, 0, 0}, {0, 255, 0, 255, 0}, {0, 0, 255, 0, 0}, {0, 0, 0, 0, 0}}));
  }
  {
    Fixture f(4, 2);
    f.levels({{0, 0, 255, 255}, {0, 0, 255, 255}});
    ASSERT_EQ(f.call("Edge_Diff", {}), 0);
    EXPECT_EQ(f.strengths(), Rows(2, {0, 255, 0, 0}));
  }
}

TEST(EdgeDiff, ThresholdIsStrict) {
  struct Case {
    std::uint32_t neighbour;
    bool edge;
  };
  // The default threshold is 20, or 0x14. A difference of 20 in the three channels is not enough,
  // while 21 in a single channel is, whether that is the top or the low byte.
  const Case cases[] = {{0x141414, false}, {0x151414, true}, {0x141415, true}, {0x000000, false}};
  for (const Case& c : cases) {
    Fixture f(2, 1);
    f.colours({{0x000000, c.neighbour}});
    ASSERT_EQ(f.call("Edge_Diff", {}), 0);
    EXPECT_EQ(f.strengths()[0][0], c.edge ? 255 : 0) << std::hex << c.neighbour;
  }
  // A negative threshold follows the comparison: on a flat picture 0 > -1
  // marks every pixel; a neighbour darker by 20 does not pass it.
  Fixture f(3, 1);
  // The last pixel shows that the difference keeps its sign: its neighbour gives 0 - 20 = -20,
  // which is not above -1, whereas an absolute difference of 20 would have marked it.
  f.colours({{0x000000, 0x000000, 0x141414}});
  ASSERT_EQ(f.call("Edge_Diff", {kOmit, kOmit, kOmit, -1}), 0);
  EXPECT_EQ(f.strengths(), Rows(1, {255, 255, 0}));
}

TEST(EdgeDiff, CleanUpModes) {
  // Dark pixels below a bright field mark themselves: a lone one, and a
  // diagonal pair.
  Fixture f(7, 5);
  // The lone dark pixel is at (1, 1), the pair at (4, 2) and (5, 3), far enough apart not to count
  // as neighbours.
  f.levels({{255, 255, 255, 255, 255, 255, 255},
            {255, 0, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 0, 255, 255},
            {255, 255, 255, 255, 255, 0, 255},
            {255, 255, 255, 255, 255, 255, 255}});
  const Rows pair = {{0, 0, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 255, 0, 0},
                     {0, 0, 0, 0, 0, 255, 0},
                     {0, 0, 0, 0, 0, 0, 0}};
  // Mode -1 has to act like 1: the lone pixel goes, and the pair stays because touching at a
  // corner counts as having a neighbour.
  for (const std::int64_t mode : {1, -1}) {
    ASSERT_EQ(f.call("Edge_Diff", {kOmit, kOmit, kOmit, kOmit, mode}), 0);
    EXPECT_EQ(f.strengths(), pair) << mode;
  }
  // Mode 2 also removes two pixels that have just each other.
  ASSERT_EQ(f.call("Edge_Diff", {kOmit, kOmit, kOmit, kOmit, 2}), 0);
  EXPECT_EQ(f.strengths(), Rows(5, std::vector<int>(7, 0)));
}

TEST(EdgeRange, StatedValues) {
  // The darkest pixel with a neighbour 30 brighter: hi - lo = 30, s = 50.
  Fixture f(3, 3);
  // The two commands scale differently with the default gain of 5. Edge_Range takes (hi - lo) x 5
  // / 3 = 50, and Edge_KORVANEL takes the brightest level minus the pixel's own, times 5.
  f.levels({{10, 10, 10}, {10, 0, 30}, {10, 10, 10}});
  ASSERT_EQ(f.call("Edge_Range", {}), 0);
  EXPECT_EQ(f.strengths()[1][1], 50);
  ASSERT_EQ(f.call("Edge_KORVANEL", {}), 0);
  EXPECT_EQ(f.strengths()[1][1], 150);  // F = 30, 30 x 5
  // A gain of zero or below has to leave the picture blank instead of giving negative strengths.
  for (const std::int64_t g : {0, -3}) {
    ASSERT_EQ(f.call("Edge_KORVANEL", {kOmit, kOmit, kOmit, g}), 0);
    EXPECT_EQ(f.strengths(), Rows(3, {0, 0, 0})) << g;
    ASSERT_EQ(f.call("Edge_Range", {kOmit, kOmit, kOmit, g}), 0);
    EXPECT_EQ(f.strengths(), Rows(3, {0, 0, 0})) << g;
  }
  // Radius 0: the cross only, the corners do not count.
  f.levels({{90, 10, 10}, {10, 10, 10}, {10, 10, 10}});
  ASSERT_EQ(f.call("Edge_KORVANEL", {kOmit, kOmit, kOmit, 1, 0}), 0);
  EXPECT_EQ(f.strengths()[1][1], 0);
  // Radius 1 takes in the full 3 x 3 square, so the corner counts: 90 - 10 = 80 with gain 1.
  ASSERT_EQ(f.call("Edge_KORVANEL", {kOmit, kOmit, kOmit, 1, 1}), 0);
  EXPECT_EQ(f.strengths()[1][1], 80);
}

// A single bright pixel at column 0 makes the reach readable: a dark pixel is marked when its
// window still includes that column. With radius 20 asked for, the gray command stops at column 16
// and the RGB one at column 20. The difference of 255 times the gain clamps to 255.
TEST(EdgeRange, RadiusAboveSixteenActsAsSixteenButNotForRgb) {
  Fixture f(45, 1);
  Rows rows(1, std::vector<int>(45, 0));
  rows[0][0] = 255;
  f.levels(rows);
  ASSERT_EQ(f.call("Edge_KORVANEL", {kOmit, kOmit, kOmit, kOmit, 20}), 0);
  const Rows gray = f.strengths();
  EXPECT_EQ(gray[0][16], 255);
  EXPECT_EQ(gray[0][17], 0);
  ASSERT_EQ(f.call("Edge_KORVANEL_RGB", {kOmit, kOmit, kOmit, kOmit, 20}), 0);
  const Rows rgb = f.strengths();
  EXPECT_EQ(rgb[0][20], 255);
  EXPECT_EQ(rgb[0][21], 0);
}

TEST(EdgeKorvanelRgb, ChannelModes) {
  struct Case {
    std::int64_t mode;
    int want;
  };
  // The top byte is equal in both pixels and the other two differ by 255. Mode 1 therefore gives
  // 0, and modes 2 and 3 give full strength.
  const Case cases[] = {{1, 0}, {2, 255}, {3, 255}, {0, 255}, {6, 0}};
  for (const Case& c : cases) {
    Fixture f(2, 1);
    f.colours({{0xFF0000, 0xFFFFFF}});
    ASSERT_EQ(f.call("Edge_KORVANEL_RGB", {kOmit, kOmit, kOmit, kOmit, kOmit, c.mode}), 0);
    EXPECT_EQ(f.strengths()[0][0], c.want) << "mode " << c.mode;
  }
}

TEST(EdgeRange, SeparableExtremesEqualTheDirectWindows) {
  test::Prng rng(17);
  // White background and black edges make a drawn byte 255 - s, which is how the comparison below
  // gets the strength back.
  const edge::EdgeRamp ramp = edge::make_edge_ramp(0xFFFFFF, 0);
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 5; ++h)
      for (const std::int32_t r : {-1, 0, 1, 2, 4, 16}) {
        const std::vector<std::uint8_t> gray = edge_test::random_plane(rng, w, h);
        // Rows are padded to a multiple of four bytes: w = 1 takes 4 bytes, w = 3 takes 12.
        const std::ptrdiff_t stride = (w * 3 + 3) & ~3;
        for (const bool range : {true, false}) {
          std::vector<std::uint8_t> out(static_cast<std::size_t>(stride * h), 255), scratch(2 * w);
          const PixelView dst{out.data(), w, h, stride};
          edge::range_edges(gray.data(), w, h, r, 3, range, ramp, dst, scratch.data());
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const int p = gray[y * w + x];
              const edge::Extremes e = edge::extremes_at(gray.data(), w, h, x, y, r);
              // With gain 3 the range form comes to hi - lo itself, while the other form can pass
              // 255 and tests the clamp, as 200 - 100 gives 300.
              const std::int64_t s = range ? (e.hi - e.lo) * 3 / 3 : (e.hi - p) * 3;
              ASSERT_EQ(255 - dst.at(x, y)[0], s > 255 ? 255 : s) << w << "x" << h << " r " << r;
            }
        }
        const std::vector<std::uint8_t> pixels = edge_test::random_pixels(rng, w, h);
        std::vector<std::uint8_t> a(pixels.size(), 255), b(pixels.size(), 255), scratch(3 * w);
        const ConstPixelView src{pixels.data(), w, h, stride};
        for (const int mode : {0, 5, 7}) {
          edge::korvanel_rgb_edges(src, PixelView{a.data(), w, h, stride}, r, mode, 2, ramp, scratch.data());
          // The call without scratch space is the reference for the one with it. Both buffers
          // start at 255, so the whole vectors can be compared, padding included.
          edge::korvanel_rgb_edges(src, PixelView{b.data(), w, h, stride}, r, mode, 2, ramp, nullptr);
          ASSERT_EQ(a, b) << w << "x" << h << " r " << r << " mode " << mode;
        }
      }
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

TEST(EdgeRange, SlidingExtremesEqualTheSeparableWindows) {
  // Widths and heights below, at and past several blocks of 2r + 1, radii
  // past the picture, gains that clamp and that draw nothing.
  test::Prng rng(23);
  const edge::EdgeRamp ramp = edge::make_edge_ramp(0xF0E0D0, 0x102030);
  // Widths run 1 to 9, then 16, 23, 30 and 37; heights run 1 to 5, then 14, 23 and 32.
  for (int w = 1; w <= 40; w += (w < 9 ? 1 : 7))
    for (int h = 1; h <= 40; h += (h < 5 ? 1 : 9))
      for (const std::int32_t r : {-1, 0, 1, 2, 3, 5, 16}) {
        const std::vector<std::uint8_t> gray = edge_test::random_plane(rng, w, h);
        const std::ptrdiff_t stride = (w * 3 + 3) & ~3;
        for (const bool range : {true, false})
          for (const std::int64_t gain : {1, 3, 0, 1000000}) {
            // The 0xEE bytes stay in the row padding, so a write past the end of a row shows up in
            // the comparison.
            std::vector<std::uint8_t> want(static_cast<std::size_t>(stride * h), 0xEE);
            const PixelView wv{want.data(), w, h, stride};
            // Strength 0 is painted first, so a pixel that either form leaves untouched still
            // holds the background colour.
            for (int y = 0; y < h; ++y)
              for (int x = 0; x < w; ++x) edge::paint(ramp, 0, wv.at(x, y));
            // The copy has to be taken before range_edges draws into want through wv; otherwise
            // got would start with the answer.
            std::vector<std::uint8_t> got = want, scratch(2 * static_cast<std::size_t>(w));
            // The scratch space is filled with junk, so a result that relied on it starting at
            // zero would differ.
            std::vector<std::uint8_t> room(edge::range_scratch_bytes(w, r), 0xA5);
            edge::range_edges(gray.data(), w, h, r, gain, range, ramp, wv, scratch.data());
            edge::range_edges_sliding(gray.data(), w, h, r, gain, range, ramp, PixelView{got.data(), w, h, stride},
                                      room.data());
            ASSERT_EQ(got, want) << w << "x" << h << " r " << r << " range " << range << " gain " << gain;
          }
      }
}

}  // namespace
}  // namespace tessera
