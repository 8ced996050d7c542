// The sharpening and correction commands: the worked cases of each, the
// borders, the in-place results in buffer order, the reach refusal and the
// JPEG filter's stages and grid.
#include <gtest/gtest.h>

#include "filter/jpeg.hpp"
#include "filter_support.hpp"
#include "host/status.hpp"

namespace tessera::filter_test {
namespace {

std::vector<int> out_levels(const Picture& p) {
  std::vector<int> v;
  for (std::uint32_t c : p) v.push_back(c == gray(static_cast<int>(c & 0xFF)) ? static_cast<int>(c & 0xFF) : -1);
  return v;
}

struct LevelCase {
  const char* what;
  const char* command;
  int w, h;
  std::vector<std::vector<int>> in;  // rows, top first
  std::vector<std::int32_t> args;
  std::vector<int> want;  // row-major, top first
  bool in_place = false;
};

void check_levels(const std::vector<LevelCase>& cases) {
  for (const LevelCase& c : cases) {
    const Result r = run(c.command, c.w, c.h, levels(c.in), vals(c.args), c.in_place);
    ASSERT_EQ(r.status, kDone) << c.what;
    EXPECT_EQ(out_levels(r.out), c.want) << c.what;
  }
}

const std::vector<std::vector<int>> kDot = {{100, 100, 100}, {100, 200, 100}, {100, 100, 100}};
std::vector<std::vector<int>> dot5(int field, int centre) {
  std::vector<std::vector<int>> p(5, std::vector<int>(5, field));
  p[2][2] = centre;
  return p;
}

TEST(FilterSharpness, WorkedCases) {
  // Interior p + 0.01 (8p − S); a corner has 3 neighbours, an edge 5.
  const std::vector<int> sharpened = {99, 99, 99, 99, 208, 99, 99, 99, 99};
  const std::vector<std::vector<int>> ring = {{10, 20, 30}, {40, 99, 50}, {60, 70, 81}};
  check_levels({
      {"defaults", "Filter_Sharpness", 3, 3, kDot, {}, sharpened},
      {"selector 7 as 1", "Filter_Sharpness", 3, 3, kDot, {10, 7}, sharpened},
      {"selector -1 as 1", "Filter_Sharpness", 3, 3, kDot, {10, -1}, sharpened},
      {"strength 0 copies", "Filter_Sharpness", 3, 3, ring, {0}, {10, 20, 30, 40, 99, 50, 60, 70, 81}},
      // k = −0.125 with the 8-neighbourhood: trunc(S / 8) = 361 / 8 in the middle.
      {"the mean of the ring", "Filter_Sharpness", 3, 3, ring, {-125, 1}, {26, 36, 39, 47, 45, 56, 63, 67, 78}},
  });
  // A dot of 101 on 100 with k = 0.5 counts the neighbours: 101 + 0.5 N.
  const std::pair<int, int> counts[] = {{0, 103}, {1, 105}, {2, 107}, {3, 111}, {4, 113}};
  for (auto [selector, want] : counts) {
    const Result r = run("Filter_Sharpness", 5, 5, levels(dot5(100, 101)), vals({500, selector}));
    EXPECT_EQ(r.out[12], gray(want)) << "selector " << selector;
  }
  // In place the left pixel is replaced before its right neighbour reads it.
  check_levels({
      {"separate", "Filter_Sharpness", 2, 1, {{100, 200}}, {500, 0}, {50, 250}},
      {"in place", "Filter_Sharpness", 2, 1, {{100, 200}}, {500, 0}, {50, 255}, true},
  });
}

TEST(FilterUnsharpMask, WorkedCases) {
  check_levels({
      // Blur 137 and 162 (the horizontal pass truncated), then p + 0.5 (p − B).
      {"defaults", "Filter_UnsharpMask", 2, 1, {{100, 200}}, {}, {81, 219}},
      {"negative sigma as its absolute value", "Filter_UnsharpMask", 2, 1, {{100, 200}}, {-1000}, {81, 219}},
      {"radius 0 as 1", "Filter_UnsharpMask", 2, 1, {{100, 200}}, {1000, 0}, {81, 219}},
      {"amount 0 copies", "Filter_UnsharpMask", 2, 1, {{100, 200}}, {1000, 1, 0}, {100, 200}},
      {"sigma 1: weights 0, 1, 0", "Filter_UnsharpMask", 2, 1, {{100, 200}}, {1, 1, 300}, {100, 200}},
      {"sigma 0 acts as 1", "Filter_UnsharpMask", 2, 1, {{100, 200}}, {0, 4, 300}, {100, 200}},
  });
}

TEST(FilterSharpKorvanel, WorkedCases) {
  // The pixel 100 with edge neighbours 90 (up), 100, 100 and 120 (down).
  const std::vector<std::vector<int>> four = {{100, 90, 100}, {100, 100, 100}, {100, 120, 100}};
  check_levels({
      {"one pixel, four-neighbour form: p + 255 k", "Filter_Sharp_KORVANEL", 1, 1, {{100}}, {100, 0}, {125}},
      {"one pixel, square form", "Filter_Sharp_KORVANEL", 1, 1, {{100}}, {100, 1}, {125}},
      {"strength 0 copies", "Filter_Sharp_KORVANEL", 1, 1, {{100}}, {0, 1}, {100}},
  });
  // Differences 10, 0, 0, −20: e = −20, 100 − 20 × 0.1.
  EXPECT_EQ(run("Filter_Sharp_KORVANEL", 3, 3, levels(four), vals({100, 0})).out[4], gray(98));
  // Square form, neighbours 110 and 90: a tie goes to hi = 10.
  EXPECT_EQ(run("Filter_Sharp_KORVANEL", 3, 1, levels({{110, 100, 90}}), vals({100, 1})).out[1], gray(101));
}

TEST(FilterRavevorEzuzo, WorkedCases) {
  const std::vector<std::vector<int>> darker = {{0, 90, 0}, {100, 100, 100}, {0, 120, 0}};
  const std::vector<std::vector<int>> brighter = {{0, 100, 0}, {110, 100, 120}, {0, 130, 0}};
  const std::vector<std::vector<int>> high = {{0, 120, 0}, {200, 200, 200}, {0, 200, 0}};
  const std::vector<std::vector<int>> seven = {{0, 93, 0}, {100, 100, 100}, {0, 100, 0}};
  auto centre = [](const char* what, const std::vector<std::vector<int>>& in, std::vector<std::int32_t> args,
                   int want) {
    EXPECT_EQ(run("Filter_Ravevor_Ezuzo", 3, 3, levels(in), vals(args)).out[4], gray(want)) << what;
  };
  centre("e = 10: 100 + 0.1 × 10", darker, {10, 1}, 101);
  centre("radius 0 alike", darker, {10, 0}, 101);
  centre("radius -5 alike", darker, {10, -5}, 101);
  centre("no darker neighbour", brighter, {10, 1}, 100);
  centre("k = 1: 280 stored as 255", high, {100, 1}, 255);
  centre("k = 0.15, e = 7: 101.05 truncated", seven, {15, 1}, 101);
  // Strength −100 is the minimum of the disc and its centre.
  test::Prng rng(30);
  const Picture in = random_picture(9, 7, rng);
  EXPECT_EQ(run("Filter_Ravevor_Ezuzo", 9, 7, in, vals({-100, 1})).out, run("Filter_Rank", 9, 7, in, vals({0, 0})).out);
  EXPECT_EQ(run("Filter_Ravevor_Ezuzo", 9, 7, in, vals({0, 4})).out, in);
  // Memory order is bottom row first: in place, the top right pixel reads
  // its left and lower neighbours already raised (175 and 255).
  check_levels({
      {"separate", "Filter_Ravevor_Ezuzo", 2, 2, {{150, 200}, {100, 250}}, {50, 1}, {175, 225, 100, 255}},
      {"in place", "Filter_Ravevor_Ezuzo", 2, 2, {{150, 200}, {100, 250}}, {50, 1}, {175, 212, 100, 255}, true},
  });
}

TEST(FilterDiff, WorkedCases) {
  test::Prng rng(31);
  const Picture in = random_picture(9, 7, rng);
  EXPECT_EQ(run("Filter_Diff_Mean_Easy", 9, 7, in, vals({0})).out, in) << "H = 0 accepts nothing";
  EXPECT_EQ(run("Filter_Diff_Gauss_Easy", 9, 7, in, vals({1000, 0})).out, in) << "H = 0 accepts nothing";
  EXPECT_EQ(run("Filter_Diff_Gauss_Easy", 9, 7, in, vals({0, 300, 3, 1})).out, in) << "σ 0: a copy, no blend";
  EXPECT_EQ(run("Filter_Diff_Gauss_Easy", 9, 7, in, vals({1000, 40, 0})).out,
            run("Filter_Diff_Gauss_Easy", 9, 7, in, vals({1000, 40, 1})).out)
      << "reach 0 as 1";
  // Reach below 1: -5 after the other checks, nothing written.
  const Result refused = run("Filter_Diff_Mean_Easy", 9, 7, in, vals({5, 0}));
  EXPECT_EQ(refused.status, kSizeBelowOne);
  EXPECT_EQ(refused.out, Picture(63, 0xFFFFFF));
  check_levels({
      // A ray ends at the first dissimilar pixel: 102 is taken, 98 after 200 is not.
      {"a ray stops", "Filter_Diff_Mean_Easy", 4, 1, {{100, 102, 200, 98}}, {5, 3}, {101, 101, 200, 98}},
      // The defaults take neighbours within 4 in every channel: 109 takes no one.
      {"defaults", "Filter_Diff_Mean_Easy", 3, 1, {{100, 104, 109}}, {}, {102, 102, 109}},
  });
  // With the edge blend, a pixel on a strong edge keeps its source colour
  // (E = 255) although every neighbour was taken.
  const std::vector<std::vector<int>> edge = {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
  const Result smoothed = run("Filter_Diff_Mean_Easy", 4, 3, levels(edge), vals({300, 1, 0}));
  const Result blended = run("Filter_Diff_Mean_Easy", 4, 3, levels(edge), vals({300, 1, 1}));
  for (int y = 0; y < 3; ++y)
    for (int x = 1; x <= 2; ++x) {
      EXPECT_NE(smoothed.out[static_cast<std::size_t>(y * 4 + x)], levels(edge)[static_cast<std::size_t>(y * 4 + x)]);
      EXPECT_EQ(blended.out[static_cast<std::size_t>(y * 4 + x)], levels(edge)[static_cast<std::size_t>(y * 4 + x)]);
    }
}

TEST(FilterJpeg, StagesAndGrid) {
  test::Prng rng(32);
  const Picture in = random_picture(19, 13, rng, 60);
  auto jpeg = [&](std::vector<std::int32_t> args) { return run("Filter_JPEG2_Gauss_RGB3", 19, 13, in, vals(args)); };
  EXPECT_EQ(jpeg({0, 1000, 0}).out, in) << "H = 0: every threshold 0";
  const Result plain = jpeg({});
  EXPECT_NE(plain.out, in);
  EXPECT_EQ(plain.source, in) << "the first stage alone leaves the source";
  // With the second stage the source holds the smoothed copy: the result of
  // stage 2 (no first repair with method 0).
  const Result second = jpeg({0, 1000, 5, 1, 1, 35, 0});
  EXPECT_EQ(second.source, plain.out);
  EXPECT_NE(second.out, plain.out);
  // Grid offsets modulo 8, negative ones into 0..7.
  for (int repair : {0, 1, 2, 3, 4, 5}) {
    const std::vector<std::int32_t> base = {0, 1000, 10, 2, 1, 35, repair};
    auto with = [&](int ox, int oy) {
      std::vector<std::int32_t> a = base;
      a.push_back(ox);
      a.push_back(oy);
      return jpeg(a).out;
    };
    EXPECT_EQ(with(8, 16), with(0, 0)) << repair;
    EXPECT_EQ(with(-1, -13), with(7, 3)) << repair;
    EXPECT_EQ(with(11, 3), with(3, 3)) << repair;
    EXPECT_NE(with(3, 0), with(0, 0)) << repair;
  }
  EXPECT_EQ(filter::grid_offset(-1), 7);
  EXPECT_EQ(filter::grid_offset(-16), 0);
  EXPECT_EQ(filter::grid_offset(2147483647), 7);
}

}  // namespace
}  // namespace tessera::filter_test
