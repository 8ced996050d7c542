// HLS and HSV: the conversions' worked numbers, the picture adjustment with
// its truncation drops, in-place work, the drawing-colour commands and the
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <hwy/targets.h>
#include <tessera/runtime.hpp>

#include "color/hls.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

constexpr double kC = 0.00392156862745098;

// The GDI colour value Screen_Set_Color stores for (r, g, b).
std::uint32_t gdi(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16;
}

std::uint32_t rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

// HLS_to_RGB with three one-element result arrays.
struct ToRgb : test::Fixture {
  ToRgb() : test::Fixture(1, 1) {
    int_array("r", {-1});
    int_array("g", {-1});
    int_array("b", {-1});
  }
  std::int32_t call(std::vector<Arg> args) {
    args.push_back(Arg::var("r"));
    args.push_back(Arg::var("g"));
    args.push_back(Arg::var("b"));
    return test::Fixture::call("HLS_to_RGB", args);
  }
  std::vector<std::int32_t> stored() { return {rt.ints("r")[0], rt.ints("g")[0], rt.ints("b")[0]}; }
};

TEST(HlsToRgb, WorkedColoursAndPackedStatus) {
  struct Case {
    std::int32_t hue, lightness, saturation;
    std::int32_t r, g, b;
  };
  const Case cases[] = {
      {0, 50, 100, 255, 0, 0},      {120, 50, 100, 0, 255, 0},
      {240, 50, 100, 0, 0, 255},    {0, 100, 0, 255, 255, 255},
      {30, 25, 50, 95, 63, 31},     {-330, 25, 50, 95, 63, 31},         // hue brought up by 360
      {390, 25, 50, 95, 63, 31},                                        // and down by 360
      {30, 25, 500, 127, 63, 0},                                        // saturation above 100 acts as 100
      {30, 150, 50, 255, 255, 255},                                     // lightness clamped to 100
      {30, -20, 50, 0, 0, 0},                                           // and to 0
      {30, 25, -50, 63, 63, 63},                                        // saturation <= 0: the gray of L
      {127, 50, 100, 0, 255, 29},   {2147483647, 50, 100, 0, 255, 29},  // 2^31 - 1 = 127 mod 360
  };
  for (const Case& c : cases) {
    ToRgb t;
    const std::int32_t status = t.call({Arg::val(c.hue), Arg::val(c.lightness), Arg::val(c.saturation)});
    EXPECT_EQ(t.stored(), (std::vector<std::int32_t>{c.r, c.g, c.b}))
        << c.hue << " " << c.lightness << " " << c.saturation;
    EXPECT_EQ(status, -(c.r + 256 * c.g + 65536 * c.b)) << "red lowest in the packed status";
  }

  ToRgb t;
  EXPECT_EQ(t.call({Arg::omit(), Arg::omit(), Arg::omit()}), 0) << "defaults: black";
  EXPECT_EQ(t.stored(), (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(t.call({Arg::val(240), Arg::val(50), Arg::val(100)}), -255 * 65536);
}

TEST(HlsToRgb, ResultWithoutRoomWritesNothingAndReturnsZero) {
  for (int slot = 0; slot < 3; ++slot) {
    for (bool empty_array : {true, false}) {
      ToRgb t;
      const char* names[] = {"r", "g", "b"};
      if (empty_array)
        t.rt.int_array(names[slot], std::vector<std::int32_t>{});
      else
        t.rt.text(names[slot], 3);  // three bytes: no room for one 32-bit element
      const test::Snapshot before = test::snapshot(t.rt, {}, {"r", "g", "b"});
      EXPECT_EQ(t.call({Arg::val(0), Arg::val(50), Arg::val(100)}), 0) << "slot " << slot;
      EXPECT_EQ(test::snapshot(t.rt, {}, {"r", "g", "b"}), before) << "slot " << slot;
    }
  }
  ToRgb t;
  const test::Snapshot before = test::snapshot(t.rt, {}, {"r", "g", "b"});
  EXPECT_EQ(t.rt.call("HLS_to_RGB",
                      {Arg::val(0), Arg::val(50), Arg::val(100), Arg::var("r"), Arg::var("g"), Arg::var("b").fail(-9)}),
            -9);
  EXPECT_EQ(test::snapshot(t.rt, {}, {"r", "g", "b"}), before) << "a failed fetch writes nothing";
}

// The reduction by fmod gives the bits of stepping by 360 one step at a time.
TEST(HlsHue, ReductionMatchesStepwiseReduction) {
  auto stepwise = [](double h) {
    while (h < 0.0) h = h + 360.0;
    while (h >= 360.0) h = h - 360.0;
    return h;
  };
  const double hues[] = {0.0,
                         -0.0,
                         359.99999999999994,
                         360.0,
                         -1e-300,
                         -1e-14,
                         720.0,
                         -720.0,
                         1234.5678901,
                         -98765.4321,
                         2147483647.3,
                         -2147483648.7,
                         2147483647.0 + 359.5};
  for (double h : hues) {
    EXPECT_EQ(color::reduce_hue(h), stepwise(h)) << h;
    EXPECT_GE(color::reduce_hue(h), 0.0);
    EXPECT_LT(color::reduce_hue(h), 360.0);
  }
}

// Screens 3 (source) and 0 (active) of w x h.
struct Pictures : test::Fixture {
  using test::Fixture::Fixture;
  std::int32_t control(std::vector<Arg> args) { return call("HLS_Control", args); }
};

std::vector<std::uint32_t> gray_ramp() {
  std::vector<std::uint32_t> p;
  for (int g = 0; g < 256; ++g) p.push_back(rgb(g, g, g));
  return p;
}

TEST(HlsControl, AllZeroDropsTwentyFourGrayLevels) {
  Pictures f(256, 1);
  f.rt.set_picture(3, gray_ramp());
  ASSERT_EQ(f.control({}), kDone);
  std::vector<int> dropped;
  for (int g = 0; g < 256; ++g) {
    const std::uint32_t out = f.rt.pixel(0, g, 0);
    const int level = static_cast<int>(out & 0xFF);
    ASSERT_EQ(out, rgb(level, level, level)) << g;
    // A gray has S = 0, so it comes back as trunc(L * 255.0) with L = g * c.
    ASSERT_EQ(level, static_cast<int>(g * kC * 255.0)) << g;
    if (level != g) {
      EXPECT_EQ(level, g - 1) << g;
      dropped.push_back(g);
    }
  }
  EXPECT_EQ(dropped.size(), 24u);
  ASSERT_GE(dropped.size(), 3u);
  EXPECT_EQ((std::vector<int>{dropped[0], dropped[1], dropped[2]}), (std::vector<int>{33, 37, 41}));
  EXPECT_EQ(f.rt.repaints, (std::vector<RepaintRecord>{{0, true, true, 0, 0, 256, 1, 0, 0}}));
}

TEST(HlsControl, InversionAndGrayingOnTheDocumentedRules) {
  // Inversion of a gray: trunc((1 - g c) * 255.0), which is 255 - g or 254 - g.
  Pictures f(256, 1);
  f.rt.set_picture(3, gray_ramp());
  ASSERT_EQ(f.control({Arg::omit(), Arg::omit(), Arg::val(80), Arg::omit(), Arg::val(-3)}), kDone)
      << "the lightness change is ignored";
  int low = 0;
  for (int g = 0; g < 256; ++g) {
    const int level = static_cast<int>(f.rt.pixel(0, g, 0) & 0xFF);
    ASSERT_EQ(level, static_cast<int>((1.0 - g * kC) * 255.0)) << g;
    ASSERT_TRUE(level == 255 - g || level == 254 - g) << g;
    low += level == 254 - g;
  }
  EXPECT_GT(low, 0) << "some levels come back one lower";

  // Saturation -100: every pixel the gray of its own lightness.
  Pictures s(5, 1);
  const std::vector<std::uint32_t> colours = {rgb(255, 0, 0), rgb(10, 200, 30), rgb(1, 2, 250), rgb(90, 90, 91),
                                              rgb(255, 255, 0)};
  s.rt.set_picture(3, colours);
  ASSERT_EQ(s.control({Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(-100)}), kDone);
  for (int x = 0; x < 5; ++x) {
    const std::uint32_t c = colours[static_cast<std::size_t>(x)];
    const int r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
    const double l = (std::max({r, g, b}) * kC + std::min({r, g, b}) * kC) * 0.5;
    const int level = static_cast<int>(l * 255.0);
    EXPECT_EQ(s.rt.pixel(0, x, 0), rgb(level, level, level)) << x;
  }
}

TEST(HlsControl, HueShiftsAndLightness) {
  struct Case {
    std::int32_t hue, lightness, saturation;
    std::uint32_t in, out;
  };
  const Case cases[] = {
      {120, 0, 0, rgb(255, 0, 0), rgb(0, 255, 0)},   {240, 0, 0, rgb(255, 0, 0), rgb(0, 0, 255)},
      {-120, 0, 0, rgb(255, 0, 0), rgb(0, 0, 255)},  {0, 100, 0, rgb(255, 0, 0), rgb(255, 255, 255)},
      {0, -100, 0, rgb(255, 0, 0), rgb(0, 0, 0)},    {0, 50, 0, rgb(255, 0, 0), rgb(255, 127, 127)},  // L 0.5 -> 0.75
      {0, -50, 0, rgb(255, 0, 0), rgb(127, 0, 0)},                                                    // L 0.5 -> 0.25
      {0, 0, 150, rgb(191, 64, 64), rgb(255, 0, 0)},  // S x 2.5, capped at 1
      {0, 0, 100, rgb(191, 64, 64), rgb(254, 0, 0)},  // S x 2 = 0.996...: just below pure red
  };
  for (const Case& c : cases) {
    Pictures f(1, 1);
    f.rt.set_pixel(3, 0, 0, c.in);
    ASSERT_EQ(f.control({Arg::omit(), Arg::val(c.hue), Arg::val(c.lightness), Arg::val(c.saturation)}), kDone);
    EXPECT_EQ(f.rt.pixel(0, 0, 0), c.out)
        << std::hex << c.in << std::dec << " " << c.hue << " " << c.lightness << " " << c.saturation;
  }

  // 360 comes back within one level, not always exactly; an extreme shift
  // (reduced without a loop) likewise stays within one level of its residue.
  Pictures f(64, 16);
  test::Prng rng(11);
  test::random_picture(f.rt, 3, rng, 0);
  ASSERT_EQ(f.control({}), kDone);
  const std::vector<std::uint32_t> plain = f.rt.picture(0);
  auto within_one = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255);
      if (d < -1 || d > 1) return false;
    }
    return true;
  };
  for (std::int32_t shift : {360, -360, 2147483520, -2147483520}) {
    ASSERT_EQ(f.control({Arg::omit(), Arg::val(shift)}), kDone);
    const std::vector<std::uint32_t> shifted = f.rt.picture(0);
    // 2147483520 = 360 x 5965232: its residue is 0, like that of 360.
    for (std::size_t i = 0; i < plain.size(); ++i)
      ASSERT_TRUE(within_one(plain[i], shifted[i])) << "shift " << shift << " pixel " << i;
  }
}

TEST(HlsControl, WorksInPlace) {
  Pictures f(7, 5);  // width 7: rows padded by 3 bytes
  test::Prng rng(5);
  test::random_picture(f.rt, 3, rng, 0);
  const std::vector<Arg> args = {Arg::omit(), Arg::val(77), Arg::val(-30), Arg::val(40), Arg::omit()};
  ASSERT_EQ(f.control(args), kDone);
  const std::vector<std::uint32_t> want = f.rt.picture(0);

  f.rt.copy_screen(3, 0);
  std::vector<Arg> in_place = args;
  in_place[0] = Arg::val(0);
  ASSERT_EQ(f.control(in_place), kDone);
  EXPECT_EQ(f.rt.picture(0), want);
}

// The drawing-colour commands on the active screen.
struct DrawColour : test::Fixture {
  DrawColour() : test::Fixture(2, 2) {
    add_screen(0, 2, 2, 0x123456);
    add_screen(3, 5, 7);
  }
  std::uint32_t colour() { return rt.screen(0)->current_color; }
};

TEST(HsvColor, SectorsWrapAndLowBytes) {
  struct Case {
    std::int32_t hue, saturation, value;
    int r, g, b;
  };
  const Case cases[] = {
      {0, 255, 255, 255, 0, 0},
      {64, 255, 255, 0, 255, 0},
      {16, 255, 255, 255, 128, 0},
      {-1, 255, 255, 255, 0, 8},
      {191, 255, 255, 255, 0, 8},
      {192, 255, 255, 255, 0, 0},
      {400, 255, 255, 255, 128, 0},                  // 400 = 2 x 192 + 16
      {-2147483647 - 1, 255, 255, 0, 255, 0},        // -2^31 mod 192 = 64
      {2147483647, 255, 255, 0, 8, 255},             // 2^31 - 1 mod 192 = 127: sector 3, f = 31
      {0, 0, 200, 200, 200, 200},                    // no saturation: the gray of v
      {100, 256, 200, 200, 200, 200},                // 256 has low byte 0
      {100, 255 + 256 * 7, 200 - 512, 0, 175, 200},  // low bytes only: s 255, v 200 - 512 -> 200
      {96, 128, 200, 100, 200, 200},                 // sector 3, f = 0: (p, q, v)
  };
  for (const Case& c : cases) {
    DrawColour d;
    ASSERT_EQ(d.rt.call("HSV_Color", {Arg::val(c.hue), Arg::val(c.saturation), Arg::val(c.value)}), kDone);
    EXPECT_EQ(d.colour(), gdi(c.r, c.g, c.b)) << c.hue << " " << c.saturation << " " << c.value;
  }
}

TEST(HsvColor, HueWrapIsTheMathematicalResidue) {
  for (std::int64_t h : {-2147483648LL, -2147483647LL, -193LL, -192LL, -191LL, -97LL, -1LL, 0LL, 191LL, 192LL, 385LL,
                         2147483519LL, 2147483647LL}) {
    const std::int64_t residue = ((h % 192) + 192) % 192;
    const color::Rgb8 a = color::hsv_to_rgb(h, 200, 180);
    const color::Rgb8 b = color::hsv_to_rgb(residue, 200, 180);
    EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << h;
  }
}

TEST(HlsColorAndHsvColor, OnlySetTheDrawingColour) {
  // No palette or size check, no repaint, no pixel written.
  for (const char* command : {"HLS_Color", "HSV_Color"}) {
    DrawColour d;
    d.rt.screen(0)->palette_mode = 1;
    const test::Snapshot before = test::snapshot(d.rt, {0, 3}, {});
    const std::vector<Arg> args = std::string(command) == "HLS_Color"
                                      ? std::vector<Arg>{Arg::val(30), Arg::val(25), Arg::val(50)}
                                      : std::vector<Arg>{Arg::val(16), Arg::val(255), Arg::val(255)};
    ASSERT_EQ(d.rt.call(command, args), kDone) << command;
    EXPECT_EQ(d.colour(), std::string(command) == "HLS_Color" ? gdi(95, 63, 31) : gdi(255, 128, 0)) << command;
    EXPECT_NE(d.rt.screen(0)->brush, nullptr) << command;
    EXPECT_NE(d.rt.screen(0)->pen, nullptr) << command;
    EXPECT_EQ(test::snapshot(d.rt, {0, 3}, {}), before) << command;
    EXPECT_TRUE(d.rt.repaints.empty()) << command;
  }

  DrawColour d;
  EXPECT_EQ(d.rt.call("HLS_Color", {}), kDone);
  EXPECT_EQ(d.colour(), 0u) << "defaults: black";

  // An active screen that does not exist, and a failed fetch.
  for (const char* command : {"HLS_Color", "HSV_Color"}) {
    DrawColour e;
    e.rt.set_active(8);
    EXPECT_EQ(e.rt.call(command, {Arg::val(1)}), kUnsuitable) << command;
    DrawColour g;
    g.rt.trap_screen_records = true;
    EXPECT_EQ(g.rt.call(command, {Arg::val(1), Arg::val(2).fail(-4)}), -4) << command;
    EXPECT_EQ(g.rt.fetches().back(), (FetchRecord{FetchRecord::Kind::Screen, 0})) << command;
  }
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// The vectorised adjustment against the straightforward form, one pixel at a
// time, on every 24-bit colour: a 4096 x 4096 picture whose pixel k has the
// colour k. The parameter sets move the hue across and far beyond 360 and
// take lightness and saturation to both ends and past them.
struct AdjustCase {
  std::int32_t hue, lightness, saturation;
  bool invert;
};

void expect_every_colour_matches(std::initializer_list<AdjustCase> cases) {
  constexpr int kSide = 4096;
  std::vector<std::uint8_t> src(static_cast<std::size_t>(kSide) * kSide * 3);
  for (std::size_t k = 0; k < std::size_t{1} << 24; ++k) {
    src[3 * k] = static_cast<std::uint8_t>(k);
    src[3 * k + 1] = static_cast<std::uint8_t>(k >> 8);
    src[3 * k + 2] = static_cast<std::uint8_t>(k >> 16);
  }
  std::vector<std::uint8_t> fast(src.size()), plain(src.size());
  const ConstPixelView in{src.data(), kSide, kSide, kSide * 3};
  for (const AdjustCase& c : cases) {
    const color::HlsAdjust adjust{c.hue, c.lightness, c.saturation, c.invert};
    color::hls_adjust_picture(in, {fast.data(), kSide, kSide, kSide * 3}, adjust);
    color::hls_adjust_picture_scalar(in, {plain.data(), kSide, kSide, kSide * 3}, adjust);
    if (fast != plain) {
      std::size_t k = 0;
      while (fast[k] == plain[k]) ++k;
      ADD_FAILURE() << "hue " << c.hue << " lightness " << c.lightness << " saturation " << c.saturation << " invert "
                    << c.invert << ": colour " << std::hex << k / 3;
    }
  }
}

TEST(HlsControlVector, EveryColourWithHueShifts) {
  expect_every_colour_matches({{120, 0, 0, false},
                               {-1, 0, 0, false},
                               {-360, 0, 0, false},  // red's hue a whole negative turn
                               {360, 0, 0, false},
                               {721, 0, 0, false},
                               {-100003, 0, 0, false},
                               {std::numeric_limits<std::int32_t>::max(), 0, 0, false},
                               {std::numeric_limits<std::int32_t>::min(), 0, 0, false}});
}

TEST(HlsControlVector, EveryColourWithLightnessAndSaturation) {
  expect_every_colour_matches({{0, 100, 0, false},
                               {0, -100, 0, false},
                               {45, 37, -20, false},
                               {-200, -63, 60, false},
                               {10, 0, 100, false},
                               {0, 0, -101, false},
                               {-45, 50, 50, true}});
}

// The widest instruction set the machine has is the one the two tests above
// run; each one the adjustment is built for makes its quotients and hue
// remainders its own way (with or without fused multiply-adds), so each gives
// every colour's bytes with hue shifts far past 360 both ways.
TEST(HlsControlVector, EveryColourOnEveryInstructionSet) {
#if defined(__SANITIZE_ADDRESS__)
  // The arithmetic of each instruction set is what this checks, not memory:
  // the builds without sanitizers run it (minutes under them).
  GTEST_SKIP() << "every instruction set is checked in the builds without sanitizers";
#endif
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    expect_every_colour_matches({{721, 37, -20, false},
                                 {std::numeric_limits<std::int32_t>::max(), 0, 100, false},
                                 {std::numeric_limits<std::int32_t>::min(), -63, 60, true}});
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST(HlsControlVector, NarrowRowsAndInPlace) {
  // Widths 1..9 leave tails of every length after the vectors; widths around
  // 32 and 64 start, fill and overrun groups of four vectors of the widest
  // instruction set. In place each pixel is read before it is written. Each
  // of the three lightness rules (darken, lighten, invert) has its own loop.
  const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 32, 33, 47, 63, 64, 65, 100};
  const color::HlsAdjust adjusts[] = {{33, -20, 45, false}, {-400, 35, -30, false}, {721, 0, 80, true}};
  test::Prng rng(17);
  for (const color::HlsAdjust& adjust : adjusts) {
    for (const int w : widths) {
      const int h = 3;
      const std::ptrdiff_t stride = row_stride(w);
      std::vector<std::uint8_t> src(static_cast<std::size_t>(stride) * h);
      for (auto& v : src) v = static_cast<std::uint8_t>(rng.below(256));
      std::vector<std::uint8_t> plain = src, fast = src;
      color::hls_adjust_picture_scalar({src.data(), w, h, stride}, {plain.data(), w, h, stride}, adjust);
      color::hls_adjust_picture({fast.data(), w, h, stride}, {fast.data(), w, h, stride}, adjust);
      EXPECT_EQ(fast, plain) << "width " << w << " lightness " << adjust.lightness << " invert " << adjust.invert;
    }
  }
}

}  // namespace
}  // namespace tessera
