// The dotted and animated frames: the stated cases on a 4 x 3 picture, the
// phases, the counts, and clipping against the frame drawn whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "draw/frames.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

constexpr std::uint32_t W = 0xFFFFFF, B = 0x000000, G = 0x808080;

// A gray picture, so that both white and black pixels show.
struct Gray : test::Fixture {
  Gray(int w, int h) : test::Fixture(w, h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rt.set_pixel(0, x, y, G);
  }
};

TEST(Draw1dotFrame, DefaultsOnFourByThreeAndTheSinglePixel) {
  Gray f(4, 3);
  f.int_array("w", {0});
  f.int_array("h", {0});
  ASSERT_EQ(
      f.call("Draw_1dotFrame", {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::var("w"), Arg::var("h")}),
      kDone);
  EXPECT_EQ(f.rt.ints("w")[0], 4);
  EXPECT_EQ(f.rt.ints("h")[0], 3);
  EXPECT_EQ(f.rt.picture(0), (std::vector<std::uint32_t>{B, B, W, B,  //
                                                         W, G, G, W,  //
                                                         B, B, W, B}));
  // The active screen is looked up first, and its size gives the defaults.
  const std::vector<FetchRecord>& fetches = f.rt.fetches();
  ASSERT_GE(fetches.size(), 5u);
  EXPECT_EQ(fetches[0], (FetchRecord{FetchRecord::Kind::Screen, 0}));
  EXPECT_EQ(fetches[3], (FetchRecord{FetchRecord::Kind::IntOr, 3}));
  EXPECT_EQ(fetches[4], (FetchRecord{FetchRecord::Kind::IntOr, 2}));
  EXPECT_TRUE(f.rt.repaints.empty());

  Gray one(4, 3);
  one.int_array("w", {0});
  one.int_array("h", {0});
  ASSERT_EQ(
      one.call("Draw_1dotFrame", {Arg::val(2), Arg::val(1), Arg::val(2), Arg::val(1), Arg::var("w"), Arg::var("h")}),
      kDone);
  EXPECT_EQ(one.rt.pixel(0, 2, 1), B);
  EXPECT_EQ(one.rt.ints("w")[0], 1);
  EXPECT_EQ(one.rt.ints("h")[0], 1);
}

TEST(Draw1dotFrame, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    bool palette, text_variable, empty_variable;
  };
  const Case cases[] = {{"palette screen", true, false, false},
                        {"text variable", false, true, false},
                        {"empty array", false, false, true}};
  for (const Case& c : cases) {
    Gray f(4, 3);
    if (c.palette) f.rt.screen(0)->palette_mode = 1;
    f.int_array("w", {0});
    if (c.text_variable)
      f.text("h", 16);
    else
      f.int_array("h", c.empty_variable ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{0});
    const test::Snapshot before = f.snapshot();
    EXPECT_EQ(
        f.call("Draw_1dotFrame", {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::var("w"), Arg::var("h")}),
        kUnsuitable)
        << c.what;
    EXPECT_EQ(f.snapshot(), before) << c.what;
  }
}

// The top row of a picture wide enough for the dashes, from the top-left corner.
std::string top_row(std::int32_t dash, std::int32_t phase, bool dash_given = true) {
  Gray f(14, 3);
  std::vector<Arg> args = {
      dash_given ? Arg::val(dash) : Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(phase)};
  EXPECT_EQ(f.call("Draw_Animation_DotFrame", args), kDone);
  std::string out;
  for (int x = 0; x < 14; ++x) out += f.rt.pixel(0, x, 0) == W ? 'w' : f.rt.pixel(0, x, 0) == B ? 'b' : '.';
  return out;
}

TEST(DrawAnimationDotFrame, DashesAndPhases) {
  struct Case {
    std::int32_t dash, phase;
    const char* top;
  };
  const Case cases[] = {
      {3, 0, "wwwbbbwwwbbbww"},  {3, 1, "wwbbbwwwbbbwww"}, {3, 3, "bbbwwwbbbwwwbb"},  {3, 6, "wwwbbbwwwbbbww"},
      {3, 50, "wwwbbbwwwbbbww"}, {0, 0, "wbwbwbwbwbwbwb"}, {-4, 1, "bwbwbwbwbwbwbw"}, {3, -2, "wwwwwbbbwwwbbb"},
  };
  for (const Case& c : cases) EXPECT_EQ(top_row(c.dash, c.phase), c.top) << "L " << c.dash << " P " << c.phase;
  EXPECT_EQ(top_row(0, 0, false), "wwwbbbwwwbbbww");  // the default dash is 3
}

TEST(DrawAnimationDotFrame, BothPathsMeetAtTheCornersAndFourByThree) {
  Gray f(4, 3);
  ASSERT_EQ(f.call("Draw_Animation_DotFrame", {Arg::val(1)}), kDone);
  // Path one: top w b w, right w b w (j = 3, 4, 5); path two: left w b, bottom w b w b (j = 2..5).
  EXPECT_EQ(f.rt.picture(0), (std::vector<std::uint32_t>{W, B, W, B,  //
                                                         B, G, G, W,  //
                                                         W, B, W, B}));
  // Reversed columns skip the top and the bottom side.
  Gray r(4, 3);
  ASSERT_EQ(r.call("Draw_Animation_DotFrame", {Arg::val(1), Arg::val(3), Arg::val(0), Arg::val(0), Arg::val(2)}),
            kDone);
  EXPECT_EQ(r.rt.picture(0), (std::vector<std::uint32_t>{W, G, G, W,  //
                                                         B, G, G, B,  //
                                                         W, G, G, G}));
}

// Frames partly or wholly outside the picture: every pixel inside has the
// colour of the frame drawn whole on a larger picture.
TEST(DrawDotFrames, ClippedFramesKeepEachPixelsColour) {
  const int margin = 6, w = 7, h = 5;
  const std::int32_t corners[][4] = {{-3, -2, 9, 6}, {8, 7, -4, -1}, {-6, 2, 3, 2}, {2, -6, 2, 10}, {-5, -5, -1, -2}};
  for (const auto& k : corners) {
    for (const char* command : {"Draw_1dotFrame", "Draw_Animation_DotFrame"}) {
      const bool dots = std::string_view(command) == "Draw_1dotFrame";
      auto args = [&](int shift) {
        std::vector<Arg> a;
        if (!dots) a.push_back(Arg::val(2));
        for (int i = 0; i < 4; ++i) a.push_back(Arg::val(k[i] + shift));
        if (dots) {
          a.push_back(Arg::var("w"));
          a.push_back(Arg::var("h"));
        } else {
          a.push_back(Arg::val(1));
        }
        return a;
      };
      Gray small(w, h), big(w + 2 * margin, h + 2 * margin);
      for (Gray* f : {&small, &big}) f->int_array("w", {0}), f->int_array("h", {0});
      ASSERT_EQ(small.call(command, args(0)), kDone);
      ASSERT_EQ(big.call(command, args(margin)), kDone);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          EXPECT_EQ(small.rt.pixel(0, x, y), big.rt.pixel(0, x + margin, y + margin))
              << command << " corners " << k[0] << "," << k[1] << "," << k[2] << "," << k[3] << " at " << x << "," << y;
      if (dots) {
        EXPECT_EQ(small.rt.ints("w")[0], big.rt.ints("w")[0]);
      }
    }
  }
  EXPECT_EQ(draw::side_length(INT32_MIN, INT32_MAX), INT32_MAX);
}

}  // namespace
}  // namespace tessera
