// Oil paint: the region tables, posterising, ties, corners, the paint against
// a plain per-pixel form, and the Escape abort of the full form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tessera/runtime.hpp>

#include "effect/common.hpp"
#include "effect/oilpaint.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using effect::Regions;

// Offsets go into a set so that repeated ones collapse: a set as large as r.count proves the table
// holds no duplicate, which would weigh a pixel twice in the mean.
std::set<std::pair<int, int>> region_set(const Regions& r, int g) {
  std::set<std::pair<int, int>> s;
  for (int k = 0; k < r.count; ++k) s.insert({r.offsets[g][k].dx, r.offsets[g][k].dy});
  return s;
}

// Selectors run past both ends of the valid range on purpose: -1, 0, 7 and 8 must all give the
// tables of entry 0, with 9 offsets per region, while 1..6 pick their own entry.
TEST(EffectOilPaint, RegionSizesAndShapes) {
  const int easy[] = {9, 13, 21, 25, 33, 41, 49};
  const int solid[] = {9, 21, 37, 57, 81, 109, 141};
  for (int sel = -1; sel <= 8; ++sel) {
    const int want = sel >= 1 && sel <= 6 ? sel : 0;
    const Regions e = effect::easy_regions(sel), s = effect::solid_regions(sel);
    EXPECT_EQ(e.count, easy[want]) << sel;
    EXPECT_EQ(s.count, solid[want]) << sel;
    for (const Regions* r : {&e, &s})
      for (int g = 0; g < 5; ++g) {
        // Only the first r->count offsets of a region are read, and the five regions of a selector
        // share that one count.
        const auto set = region_set(*r, g);
        EXPECT_EQ(static_cast<int>(set.size()), r->count) << "distinct offsets, selector " << sel;
        EXPECT_TRUE(set.count({0, 0})) << "every region holds the pixel, selector " << sel << " region " << g;
      }
    // Regions 2..4 are region 1 turned; the solid ones are D(k) moved.
    for (const Regions* r : {&e, &s})
      for (int k = 0; k < r->count; ++k) {
        // Containment one way is enough here. Each turn maps distinct offsets to distinct offsets
        // and the regions have equal counts, so if every image is found the two sets are equal.
        // For example (2, -1) must appear as (-1, 2) in region 2, (-2, -1) in region 3 and (-1,
        // -2) in region 4.
        const effect::Offset o = r->offsets[1][k];
        EXPECT_TRUE(region_set(*r, 2).count({o.dy, o.dx}));
        EXPECT_TRUE(region_set(*r, 3).count({-o.dx, o.dy}));
        EXPECT_TRUE(region_set(*r, 4).count({o.dy, -o.dx}));
      }
  }
  // The largest easy regions: the ray ends and the fan's tip.
  const auto centred = region_set(effect::easy_regions(6), 0), fan = region_set(effect::easy_regions(6), 1);
  for (std::pair<int, int> o : {std::pair{7, 0}, {0, -7}, {-5, 5}, {4, -4}, {1, 1}}) EXPECT_TRUE(centred.count(o));
  for (std::pair<int, int> o : {std::pair{14, 0}, {12, -3}, {7, 7}, {0, 1}, {2, -1}}) EXPECT_TRUE(fan.count(o));
  EXPECT_FALSE(fan.count({-1, 0}));
  // D(2) around (2, 0): the 5 x 5 square without its corners.
  const auto d2 = region_set(effect::solid_regions(1), 1);
  EXPECT_TRUE(d2.count({4, 1}) && d2.count({0, 0}) && d2.count({2, 2}));
  EXPECT_FALSE(d2.count({4, 2}) || d2.count({0, -2}));
}

// The results for levels 1 to 8 fit one pattern: round to the nearest multiple of 2^level, halves
// up, then take one off, but not below 0. At level 5, 100 goes to 96 and then 95; at level 3, 3
// goes to 0 while 4 goes to 8 and then 7. Level 0 keeps the value. Levels outside 0..8 do not act
// as 0: -1 and 9 turn 100 into 99 and leave 0 at 0.
TEST(EffectOilPaint, PosteriseLevels) {
  struct Case {
    int m;
    std::int32_t level;
    int want;
  };
  const Case cases[] = {
      {100, 5, 95},  {0, 5, 0},     {255, 5, 255}, {100, 0, 100}, {0, 1, 0},     {1, 1, 1},    {2, 1, 1}, {3, 1, 3},
      {254, 1, 253}, {255, 1, 255}, {127, 8, 0},   {128, 8, 255}, {255, 8, 255}, {100, 9, 99}, {0, 9, 0}, {100, -1, 99},
      {1, -1, 0},    {7, 3, 7},     {3, 3, 0},     {4, 3, 7},     {11, 3, 7},    {12, 3, 15},
  };
  for (const Case& c : cases) EXPECT_EQ(effect::posterise(c.m, c.level), c.want) << c.m << " level " << c.level;
}

// The paint as the behaviour states it, pixel by pixel, every region pixel
// bounds-checked.
void plain_paint(const test::Fixture& f, bool easy, const Regions& r, std::int32_t level,
                 std::vector<std::uint32_t>& out, Runtime& rt) {
  const ScreenRecord* s = rt.screen(3);
  const int w = s->width, h = s->height;
  (void)f;
  // Offsets are applied in memory rows, which run bottom up, while rt.pixel counts from the top.
  // Without the flip, regions pointing up and down would trade places.
  auto px = [&](int x, int y) { return rt.pixel(3, x, h - 1 - y); };                           // y: memory row
  auto ch = [](std::uint32_t rgb, int c) { return static_cast<int>(rgb >> (8 * c) & 0xFF); };  // 0 blue
  // The weights add up to 1024, so the shift by 10 keeps a gray at its own level and the result
  // within 0..255.
  auto luma = [&](std::uint32_t rgb) { return (601 * ch(rgb, 1) + 306 * ch(rgb, 2) + 117 * ch(rgb, 0)) >> 10; };
  out.assign(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The start value lies above any possible score (at most 3 x 255 = 765), so region 0 is
      // always taken first.
      int best = 1000000, chosen = 0;
      for (int g = 0; g < 5; ++g) {
        int hi[3] = {0, 0, 0}, lo[3] = {255, 255, 255}, yh = 0, yl = 255;
        for (int k = 0; k < r.count; ++k) {
          const int nx = x + r.offsets[g][k].dx, ny = y + r.offsets[g][k].dy;
          // Neighbours outside the picture are dropped, not clamped to the edge. A corner pixel
          // keeps 4 of the 9 offsets of a centred 3 x 3, and its mean is over those 4.
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const std::uint32_t p = px(nx, ny);
          yh = std::max(yh, luma(p));
          yl = std::min(yl, luma(p));
          for (int c = 0; c < 3; ++c) {
            hi[c] = std::max(hi[c], ch(p, c));
            lo[c] = std::min(lo[c], ch(p, c));
          }
        }
        // The easy form scores the spread of the luma, the full form the sum of the three channel
        // spreads. Grays 30 and 90 score 60 in the first and 180 in the second.
        const int score = easy ? yh - yl : hi[0] - lo[0] + hi[1] - lo[1] + hi[2] - lo[2];
        // The strict comparison settles ties: an equal score later on does not replace the earlier
        // region, so the lowest number wins.
        if (score < best) {
          best = score;
          chosen = g;
        }
      }
      int sum[3] = {0, 0, 0}, n = 0;
      for (int k = 0; k < r.count; ++k) {
        const int nx = x + r.offsets[chosen][k].dx, ny = y + r.offsets[chosen][k].dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        for (int c = 0; c < 3; ++c) sum[c] += ch(px(nx, ny), c);
        ++n;
      }
      std::uint32_t rgb = 0;
      // n is at least 1, because every region holds the offset (0, 0) and that pixel is always
      // inside. The mean is truncated before it is posterised; the other order would give
      // different levels.
      for (int c = 0; c < 3; ++c) rgb |= static_cast<std::uint32_t>(effect::posterise(sum[c] / n, level)) << (8 * c);
      out[static_cast<std::size_t>(h - 1 - y) * w + x] = rgb;
    }
}

// Most sizes are smaller than the regions, so clipping happens on every side. At 17 wide, the
// longest easy ray (dx = 14) still fits for the leftmost columns, which covers the unclipped reach
// as well.
TEST(EffectOilPaint, BothFormsEqualThePlainFormOverSizesAndSelectors) {
  test::Prng rng(91);
  for (bool easy : {true, false})
    for (int w : {1, 2, 3, 5, 9, 17})
      for (int h : {1, 2, 4, 5, 16})
        for (std::int32_t sel : {0, 1, 3, 6}) {
          test::Fixture f(w, h);
          test::random_picture(f.rt, 3, rng, w * h > 20 ? 4 : 0);
          // Gives levels -1 to 9, one step beyond the posterising range at each end.
          const std::int32_t level = static_cast<std::int32_t>(rng.below(11)) - 1;
          const Regions r = easy ? effect::easy_regions(sel) : effect::solid_regions(sel);
          std::vector<std::uint32_t> want;
          plain_paint(f, easy, r, level, want, f.rt);
          // The full form takes one argument more than the easy one: the abort window before the
          // last, here -1 for none.
          const std::int32_t status =
              easy
                  ? f.call("Effect_OilPaint_Easy", {Arg::val(3), Arg::val(sel), Arg::val(level), Arg::val(0)})
                  : f.call("Effect_OilPaint", {Arg::val(3), Arg::val(sel), Arg::val(level), Arg::val(-1), Arg::val(0)});
          ASSERT_EQ(status, kDone);
          EXPECT_EQ(f.rt.picture(0), want)
              << (easy ? "easy" : "full") << " " << w << "x" << h << " selector " << sel << " level " << level;
        }
}

// On the flat picture each region scores 0 and the mean must come out exact although selector 6
// loses many offsets at the edges. Dividing by the region's full count instead of the pixels found
// would darken it.
TEST(EffectOilPaint, FlatPictureUnchangedAtLevelZeroAndTiesGoToTheCentredRegion) {
  for (const char* command : {"Effect_OilPaint_Easy", "Effect_OilPaint"}) {
    test::Fixture f(7, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) f.rt.set_pixel(3, x, y, 0x336699);
    const bool easy = std::string(command) == "Effect_OilPaint_Easy";
    ASSERT_EQ(
        f.call(command, easy ? std::vector<Arg>{Arg::val(3), Arg::val(6), Arg::val(0), Arg::val(0)}
                             : std::vector<Arg>{Arg::val(3), Arg::val(6), Arg::val(0), Arg::val(-1), Arg::val(0)}),
        kDone);
    for (std::uint32_t p : f.rt.picture(0)) ASSERT_EQ(p, 0x336699u) << command;
  }
  // Every region of a 2-colour stripe scores the same: region 0 wins, and the
  // pixel takes its centred 3 x 3 mean. Middle column of a 3 x 3 picture with
  // a left column of 30s and the rest 90s (gray levels).
  test::Fixture f(3, 1);
  // With a single row, offsets that leave it are dropped, so the regions shrink to a few pixels
  // and can be checked by hand.
  const std::uint32_t row[] = {0x1E1E1E, 0x5A5A5A, 0x5A5A5A};
  for (int x = 0; x < 3; ++x) f.rt.set_pixel(3, x, 0, row[x]);
  ASSERT_EQ(f.call("Effect_OilPaint", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(-1), Arg::val(0)}), kDone);
  // Pixel 1: region 0 {30, 90, 90} scores 3 x 60; region 1 {90, 90} scores 0
  // and wins: 90. Pixel 0: region 1 {30, 90, 90}, region 3 {30}: 30 alone.
  EXPECT_EQ(f.rt.pixel(0, 0, 0), 0x1E1E1Eu);
  EXPECT_EQ(f.rt.pixel(0, 1, 0), 0x5A5A5Au);
  EXPECT_EQ(f.rt.pixel(0, 2, 0), 0x5A5A5Au);
  // A 1 x 1 picture: every region is the pixel alone.
  test::Fixture one(1, 1);
  one.rt.set_pixel(3, 0, 0, 0x123456);
  // Level 0 is passed because the easy form posterises when the level is omitted: at level 5 the
  // channel 0x12 = 18 would become 31.
  ASSERT_EQ(one.call("Effect_OilPaint_Easy", {Arg::val(3), Arg::omit(), Arg::val(0), Arg::val(0)}), kDone);
  EXPECT_EQ(one.rt.pixel(0, 0, 0), 0x123456u);
}

// A flat picture makes every mean equal to the pixel, so any change comes from the default level
// alone. The omitted first argument must also resolve to screen 3, where the picture was drawn.
TEST(EffectOilPaint, DefaultsPosteriseTheEasyFormOnly) {
  test::Fixture f(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) f.rt.set_pixel(3, x, y, 0x64FF00);  // means 100, 255, 0
  ASSERT_EQ(f.call("Effect_OilPaint_Easy", {Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(0)}), kDone);
  EXPECT_EQ(f.rt.pixel(0, 2, 2), 0x5FFF00u);  // 95, 255, 0
  ASSERT_EQ(f.call("Effect_OilPaint", {Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(-1), Arg::val(0)}), kDone);
  EXPECT_EQ(f.rt.pixel(0, 2, 2), 0x64FF00u);
}

TEST(EffectOilPaint, EscapeKeepsTheFinishedRowsAndHonoursTheAbortWindow) {
  test::Fixture f(3, 4);
  test::Prng rng(5);
  test::random_picture(f.rt, 3, rng, 0);
  f.add_screen(1, 3, 4);
  const std::vector<std::uint32_t> before = f.rt.picture(0);
  // The full paint, to compare the kept rows with.
  ASSERT_EQ(f.call("Effect_OilPaint", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(-1), Arg::val(0)}), kDone);
  const std::vector<std::uint32_t> full = f.rt.picture(0);
  // The comparison paint has overwritten the target and may have logged a repaint. Both are reset,
  // so that what is seen after the abort belongs to the aborted call.
  f.rt.set_picture(0, before);
  f.rt.repaints.clear();

  // Escape is seen at the start of the third row (memory order: bottom up).
  int tests = 0;
  // The counter relies on one key test per row: two tests fail, two rows are painted, and the
  // third stops the paint. The abort also needs the window of screen 1 in front, matching the
  // abort argument 1 below.
  f.rt.escape_source = [&] { return ++tests >= 3; };
  f.rt.foreground_window = f.rt.window_of(1);
  EXPECT_EQ(f.call("Effect_OilPaint", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(1), Arg::val(0)}), kEscaped);
  EXPECT_TRUE(f.rt.repaints.empty());
  const std::vector<std::uint32_t> got = f.rt.picture(0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 3 + x;
      // The two finished memory rows are the bottom ones, picture rows 3 and 2; rows 0 and 1 keep
      // what the target held before.
      EXPECT_EQ(got[i], y >= 2 ? full[i] : before[i]) << x << "," << y;
    }
  // Another window in front, no abort window, or an id naming no screen: no abort.
  f.rt.escape_source = nullptr;
  f.rt.escape_down = true;
  // The window of screen 1 is still in front and Escape is down, so only the argument prevents the
  // abort: 0 names a window that is not in front, -1 none, and 9 no screen.
  for (std::int32_t abort : {0, -1, 9}) {
    // Restored each round, or a call that painted nothing would pass on the previous round's
    // result.
    f.rt.set_picture(0, before);
    EXPECT_EQ(f.call("Effect_OilPaint", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(abort), Arg::val(0)}), kDone)
        << abort;
    EXPECT_EQ(f.rt.picture(0), full);
  }
  // The easy form tests no key.
  EXPECT_EQ(f.call("Effect_OilPaint_Easy", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(0)}), kDone);
}

// Width and height differ so that 5 messages can only mean one per row, not one per column (3) or
// per pixel (15). The progress window is the last argument, fourth in the easy form and fifth in
// the full one.
TEST(EffectOilPaint, StepsTheProgressWindowOncePerRow) {
  test::Fixture f(3, 5);
  for (const char* command : {"Effect_OilPaint_Easy", "Effect_OilPaint"}) {
    // Cleared for each command, since the messages of both would otherwise add up to 10.
    f.rt.messages.clear();
    const std::vector<Arg> args =
        std::string(command) == "Effect_OilPaint"
            ? std::vector<Arg>{Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(-1), Arg::val(77)}
            : std::vector<Arg>{Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(77)};
    ASSERT_EQ(f.call(command, args), kDone);
    EXPECT_EQ(f.rt.messages.size(), 5u) << command;
  }
}

}  // namespace
}  // namespace tessera
