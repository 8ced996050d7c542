// Outline pictures: the threshold of each level value, the outline on the
// light side of every border, the filled style and its walk at the picture's
// borders. Refusals, the fill before the read and the -3 after the fill are
// tested with the other threshold commands (twotone_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/status.hpp"
#include "mono/outline.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// Source screen 3 drawn from text (rows top first, '#' black, '.' white) or
// from gray levels; active screen 0, filled 0x777777, read back as text ('#'
// the dark colour, '.' the light colour).
struct Fixture : test::Fixture {
  explicit Fixture(const std::vector<std::string>& rows)
      : test::Fixture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())) {
    add_screen(0, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 0x777777);
    for (std::size_t y = 0; y < rows.size(); ++y)
      for (std::size_t x = 0; x < rows[y].size(); ++x)
        rt.set_pixel(3, static_cast<int>(x), static_cast<int>(y), rows[y][x] == '#' ? 0 : 0xFFFFFF);
  }
  explicit Fixture(const std::vector<std::vector<int>>& levels)
      : test::Fixture(static_cast<int>(levels[0].size()), static_cast<int>(levels.size())) {
    add_screen(0, static_cast<int>(levels[0].size()), static_cast<int>(levels.size()), 0x777777);
    gray_levels(3, levels);
  }
  std::vector<std::string> outline(std::int32_t level, std::uint32_t light = 0xFFFFFF, std::uint32_t dark = 0) {
    EXPECT_EQ(rt.call("Mono_Outline", {Arg::val(3), Arg::val(static_cast<std::int32_t>(light)),
                                       Arg::val(static_cast<std::int32_t>(dark)), Arg::omit(), Arg::val(level)}),
              kDone);
    return marks(0, dark, light);
  }
};

using Picture = std::vector<std::string>;

const Picture kSmallRectangle = {
    ".......",  //
    ".......",  //
    "..###..",  //
    "..###..",  //
    ".......",  //
    ".......",
};

TEST(MonoOutline, FrameAroundADarkRectangle) {
  Fixture f(kSmallRectangle);
  EXPECT_EQ(f.outline(8), (Picture{
                              ".......",  //
                              ".#####.",  //
                              ".#...#.",  //
                              ".#...#.",  //
                              ".#####.",  //
                              ".......",
                          }))
      << "T = 120: the white pixels touching the rectangle, diagonals included";
  EXPECT_EQ(f.outline(1), f.outline(8)) << "automatic threshold";
  EXPECT_EQ(f.outline(8, 0x00FFFF, 0xFF00FF), f.outline(1, 0x00FFFF, 0xFF00FF)) << "colours";
}

TEST(MonoOutline, LevelsThatDrawNothing) {
  const std::int64_t wide = 757935412;  // 17A - 16 = 100 modulo 2^32, far above 255 in 64 bits
  for (std::int64_t level :
       {std::int64_t{0}, std::int64_t{17}, std::int64_t{-1}, std::int64_t{INT32_MAX}, std::int64_t{INT32_MIN}, wide}) {
    Fixture f(kSmallRectangle);
    EXPECT_EQ(f.outline(static_cast<std::int32_t>(level)), Picture(6, ".......")) << "level " << level;
  }
  Fixture f(kSmallRectangle);
  ASSERT_EQ(f.rt.call("Mono_Outline", {Arg::val(3)}), kDone);
  EXPECT_EQ(f.rt.picture(0), std::vector<std::uint32_t>(42, 0xFFFFFFu)) << "defaults: A = 0, T = -16";
}

TEST(MonoOutline, AutomaticThresholdOfTwoGrayLevels) {
  // Levels 50 and 200: T = 51, the same outline as any fixed T from 51 to
  // 199 (A = 4: T = 52; A = 12: T = 188).
  const std::vector<std::vector<int>> levels = {
      {200, 200, 200, 200, 200},
      {200, 50, 50, 200, 200},
      {200, 200, 200, 200, 200},
      {200, 200, 200, 200, 50},
  };
  const Picture want = {"####.", "#..#.", "#####", "...#."};
  for (std::int32_t level : {1, 4, 12}) {
    Fixture f(levels);
    EXPECT_EQ(f.outline(level), want) << "level " << level;
  }
  Fixture f(levels);
  EXPECT_EQ(f.outline(3), Picture(4, ".....")) << "T = 35: nothing is dark";
}

TEST(MonoOutline, LevelEqualToTheThresholdIsNeitherLightNorDark) {
  // A = 8: T = 120.
  Fixture f(std::vector<std::vector<int>>{{255, 120, 0, 255, 0, 120}, {255, 255, 255, 255, 255, 255}});
  EXPECT_EQ(f.outline(8), (Picture{"...#..", ".#####"}))
      << "the 120 next to black is not painted; the white next to only a 120 is not painted";
}

TEST(MonoOutline, FilledStyle) {
  Fixture f(Picture{
      "........",  //
      "........",  //
      "..####..",  //
      "..####..",  //
      "..####..",  //
      "..####..",  //
      "........",  //
      "........",
  });
  EXPECT_EQ(f.outline(16), (Picture{
                               "........",  //
                               ".######.",  //
                               ".#....#.",  //
                               ".#.##.#.",  //
                               ".#.##.#.",  //
                               ".#....#.",  //
                               ".######.",  //
                               "........",
                           }))
      << "outline, a light gap, and the inside filled";
}

TEST(MonoOutline, FilledStyleAtThePictureBorders) {
  // Every border adds 1 to the counter without the n = 4 test. An all-black
  // picture (T = 1): inside and on the top, left and right borders the fourth
  // count comes from a dark neighbour and paints; on the bottom row the fourth
  // comes from outside, and no later neighbour meets n = 4.
  Fixture black(Picture{"####", "####", "####"});
  EXPECT_EQ(black.outline(16), (Picture{"####", "####", "...."}));

  // A bottom-row pixel is painted when the diagonal (1, 1) after the border
  // count is not dark: n is 4 there.
  Fixture corner(Picture{"##.", "###"});
  EXPECT_EQ(corner.outline(16), (Picture{"#.#", ".#."}));
}

}  // namespace
}  // namespace tessera
