// Chrome tone curves: the zigzag and sine curves, their parameters, the ramp
// after the curve, refusals and working in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/status.hpp"
#include "mono/chrome.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Repeats the level in all three colour bytes: 100 becomes 0x646464.
std::uint32_t gray(int v) { return static_cast<std::uint32_t>(v) * 0x010101u; }

// Active screen 0 and source screen 3 of 256 x 1 holding the gray levels
// 0..255 from left to right.
struct Ramp256 : test::Fixture {
  Ramp256() : test::Fixture(256, 1) {
    for (int v = 0; v < 256; ++v) rt.set_pixel(3, v, 0, gray(v));
  }
  // The curve as the command paints it with the default colours.
  std::vector<int> curve(const char* command, std::vector<Arg> args) {
    // Column v of the source holds level v, so entry v of the result is the curve's value at v.
    // Comparing the whole colour with its low byte first shows that one byte is enough to stand
    // for it.
    EXPECT_EQ(rt.call(command, args), kDone);
    std::vector<int> out;
    for (std::uint32_t rgb : rt.picture(0)) {
      EXPECT_EQ(rgb, gray(static_cast<int>(rgb & 0xFF))) << "the default ramp paints gray";
      out.push_back(static_cast<int>(rgb & 0xFF));
    }
    return out;
  }
};

// The first four arguments are omitted and keep their defaults, so only the curve parameter
// varies.
std::vector<Arg> with_fifth(std::int32_t p) {
  return {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(p)};
}

TEST(MonoChrome, WorkedLevels) {
  struct Case {
    std::vector<Arg> args;
    int level, want;
  };
  const std::vector<Arg> defaults;
  // Two folds rise as 2v and come back as 511 - 2v: 100 gives 200 and 200 gives 111. Three folds
  // rise as 3v, fall as 511 - 3v and rise again as 3v - 511: 86 gives 253 and 171 gives 2.
  const Case cases[] = {
      {defaults, 100, 200},    {defaults, 128, 255},      {defaults, 200, 111},     {defaults, 255, 1},
      {defaults, 0, 0},        {defaults, 127, 254},      {with_fifth(2), 85, 255}, {with_fifth(2), 86, 253},
      {with_fifth(2), 171, 2}, {with_fifth(2), 255, 254},
  };
  for (const Case& c : cases) {
    Ramp256 f;
    EXPECT_EQ(f.curve("Mono_Chrome", c.args)[static_cast<std::size_t>(c.level)], c.want) << "gray " << c.level;
  }
}

TEST(MonoChrome, CurveNumbersFoldCount) {
  struct Case {
    std::int32_t p;
    int folds;
  };
  // From 1 up the count is (p - 1) mod 16 + 2, so 16 gives 17 folds and 17 starts again at 2. Zero
  // and negative numbers give 2 folds and do not join the cycle.
  const Case cases[] = {{1, 2},  {2, 3},   {5, 6},   {16, 17}, {17, 2},       {18, 3},     {0, 2},
                        {-5, 2}, {-15, 2}, {-16, 2}, {33, 2},  {kIntMax, 16}, {kIntMin, 2}};
  for (const Case& c : cases) EXPECT_EQ(mono::chrome_folds(c.p), c.folds) << "curve " << c.p;

  Ramp256 f;
  const std::vector<int> two = f.curve("Mono_Chrome", {});
  for (std::int32_t p : {1, 17, 0, -5, kIntMin}) EXPECT_EQ(f.curve("Mono_Chrome", with_fifth(p)), two) << p;
}

TEST(MonoChrome, EveryZigzagVisitsEveryLevelOnce) {
  // 2 to 17 is the full range of fold counts that the cycle of curve numbers yields. Equality with
  // 0..255 after sorting means that no level is lost or doubled.
  for (int s = 2; s <= 17; ++s) {
    const mono::ToneCurve curve = mono::chrome_zigzag(s);
    std::vector<int> sorted(curve.begin(), curve.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(256);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << "folds " << s;
    EXPECT_EQ(curve[0], 0) << "every curve starts at level 0";
  }

  // Group boundaries of the four- and six-fold curves, level by level.
  struct Case {
    int folds, v, want;
  };
  // Four folds have 64 levels each and step by 4: up 0..252, down 253..1, up 2..254, down 255..3.
  // The different starting values keep the folds from sharing a level.
  const Case cases[] = {
      {4, 63, 252}, {4, 64, 253},  {4, 127, 1},   {4, 128, 2}, {4, 191, 254}, {4, 192, 255}, {4, 255, 3},
      {6, 42, 252}, {6, 43, 251},  {6, 84, 5},    {6, 85, 2},  {6, 127, 254}, {6, 128, 253}, {6, 170, 1},
      {6, 171, 4},  {6, 212, 250}, {6, 213, 255}, {6, 255, 3}, {3, 85, 255},  {3, 170, 1},   {17, 15, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mono::chrome_zigzag(c.folds)[static_cast<std::size_t>(c.v)], c.want) << c.folds << " folds, " << c.v;

  Ramp256 f;
  const mono::ToneCurve six = mono::chrome_zigzag(6);
  // 5 and 21 lie one period of 16 apart, so both select six folds.
  for (std::int32_t p : {5, 21, -11 + 32}) {
    EXPECT_EQ(f.curve("Mono_Chrome", with_fifth(p)), std::vector<int>(six.begin(), six.end())) << p;
  }
}

TEST(MonoChromeSine, WorkedLevels) {
  struct Case {
    std::int32_t f;
    int level, want;
  };
  // Parameter f makes f + 1 half-waves: 0 is a single rise, 1 climbs to 255 at the middle and is
  // back at 0 for level 255. Negative values act as 0.
  const Case cases[] = {
      {0, 0, 0},    {0, 128, 128}, {0, 255, 255}, {1, 0, 0},      {1, 255, 0},
      {1, 64, 128}, {1, 128, 255}, {-3, 0, 0},    {-3, 128, 128}, {-3, 255, 255},
  };
  for (const Case& c : cases) {
    Ramp256 r;
    EXPECT_EQ(r.curve("Mono_Chrome_Sine", with_fifth(c.f))[static_cast<std::size_t>(c.level)], c.want)
        << "f " << c.f << " gray " << c.level;
  }
  Ramp256 r;
  EXPECT_EQ(r.curve("Mono_Chrome_Sine", {}), r.curve("Mono_Chrome_Sine", with_fifth(1))) << "f = 1 by default";
  EXPECT_EQ(r.curve("Mono_Chrome_Sine", with_fifth(-3)), r.curve("Mono_Chrome_Sine", with_fifth(0)));
  EXPECT_EQ(r.curve("Mono_Chrome_Sine", with_fifth(kIntMin)), r.curve("Mono_Chrome_Sine", with_fifth(0)));

  // f = 0 rises monotonically from 0 to 255; f = 2 makes three half-waves of
  // 85 levels: up to 255, down to 0, up again.
  const mono::ToneCurve rise = mono::chrome_sine(0);
  // Sorted order allows equal neighbours, which the sine needs: it is flat near its ends, where
  // several inputs round to one level. Unlike the zigzag, it does not reach each level exactly
  // once.
  EXPECT_TRUE(std::is_sorted(rise.begin(), rise.end()));
  const mono::ToneCurve three = mono::chrome_sine(2);
  EXPECT_EQ(three[0], 0);
  EXPECT_EQ(three[85], 255);
  EXPECT_EQ(three[170], 0);
  EXPECT_EQ(three[255], 255);
  mono::chrome_sine(kIntMax);  // a + 1 in double: no overflow
}

TEST(MonoChrome, TheRampComesAfterTheCurve) {
  // Light red, dark black: gray v becomes red curve[v].
  for (const char* command : {"Mono_Chrome", "Mono_Chrome_Sine"}) {
    Ramp256 f;
    const std::vector<int> curve = f.curve(command, {});
    // Between black and pure red the ramp carries a level unchanged into the red byte, so the
    // curve measured above with the default colours, shifted by 16 bits, is the expected picture.
    ASSERT_EQ(f.rt.call(command, {Arg::val(3), Arg::val(0xFF0000), Arg::val(0)}), kDone);
    const std::vector<std::uint32_t> out = f.rt.picture(0);
    for (int v = 0; v < 256; ++v)
      EXPECT_EQ(out[static_cast<std::size_t>(v)], static_cast<std::uint32_t>(curve[static_cast<std::size_t>(v)]) << 16)
          << command << " " << v;
  }

  // The gray mode applies before the curve: mode 1 reads red only.
  Runtime rt;
  rt.add_screen(0, 1, 1);
  rt.add_screen(3, 1, 1, 0x640000);  // red 100
  rt.set_active(0);
  ASSERT_EQ(rt.call("Mono_Chrome", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(1)}), kDone);
  // Level 100 lies on the rising fold of the default curve, which doubles it.
  EXPECT_EQ(rt.pixel(0, 0, 0), gray(200));
  ASSERT_EQ(rt.call("Mono_Chrome", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(9)}), kDone);
  EXPECT_EQ(rt.pixel(0, 0, 0), gray(58)) << "mode 9 is mode 0: level 29";
}

TEST(MonoChrome, ConvertsInPlaceAndRepaintsOnce) {
  for (const char* command : {"Mono_Chrome", "Mono_Chrome_Sine"})
    for (std::int32_t p : {1, 4, 5}) {
      Runtime rt;
      rt.add_screen(0, 9, 4);
      rt.add_screen(3, 9, 4);
      rt.set_active(0);
      // The parameter also seeds the generator, so each curve gets its own repeatable picture.
      test::Prng rng(static_cast<std::uint32_t>(p));
      test::random_picture(rt, 3, rng, 0);
      const std::vector<Arg> from_copy = {Arg::val(3), Arg::val(0xFFEEDD), Arg::val(0x102030), Arg::val(7),
                                          Arg::val(p)};
      ASSERT_EQ(rt.call(command, from_copy), kDone);
      const std::vector<std::uint32_t> want = rt.picture(0);
      // Checked before the second call, which would add its own repaint to the list.
      ASSERT_EQ(rt.repaints.size(), 1u);
      EXPECT_EQ(rt.repaints[0].screen, 0);
      EXPECT_TRUE(rt.repaints[0].whole);
      // The active screen was painted over by the first call, so it gets the source picture again;
      // the second call then differs only in where it reads.
      rt.copy_screen(3, 0);
      std::vector<Arg> in_place = from_copy;
      in_place[0] = Arg::val(0);
      ASSERT_EQ(rt.call(command, in_place), kDone) << "no -4: the source may be the active screen";
      // Equal pictures show that no pixel was read after it had already been converted.
      EXPECT_EQ(rt.picture(0), want) << command << " " << p;
    }
}

}  // namespace
}  // namespace tessera
