// Gray pictures in 256 and 16 levels: the levels of each gray mode, the
// two-colour ramp, the three 16-level spreads, refusals and working in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <hwy/targets.h>
#include <tessera/runtime.hpp>

#include "host/alloc.hpp"
#include "host/status.hpp"
#include "mono/gray.hpp"
#include "mono/grayscale.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// Used as the largest bias. Added to any level above 0 it no longer fits in 32 bits, so these
// cases fail if a kernel sums level and bias in a 32-bit integer.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Multiplying by 0x010101 copies v into all three channels: 100 (0x64) becomes 0x646464. v must
// lie in 0 to 255, because a larger value would carry into the next channel.
std::uint32_t gray(int v) { return static_cast<std::uint32_t>(v) * 0x010101u; }

// Active screen 0 and source screen 3, both w x h; call() takes integer
// values, Fixture::kOmit leaving a parameter out.
using test::Fixture;

// The output pixel for one source pixel.
std::uint32_t one_pixel(const char* command, std::uint32_t rgb, std::vector<std::int64_t> params) {
  // The pixel goes to screen 3 and the result is read from screen 0, so callers pass 3 as the
  // source or leave it out and rely on the fixture's source screen.
  Fixture f(1, 1);
  f.rt.set_pixel(3, 0, 0, rgb);
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be used
  // in a function that returns one.
  EXPECT_EQ(f.call(command, params), kDone);
  return f.rt.pixel(0, 0, 0);
}

// Each colour is converted with source and ramp colours left out. The expected output is the bare
// gray of the level, so the case also pins the defaults: source screen 3, white for light and
// black for dark.
TEST(MonoGrayscale, LevelsOfEveryMode) {
  struct Case {
    std::uint32_t rgb;
    std::int32_t mode;
    int level;
  };
  // Mode 0 weighs the channels 306, 601 and 117 out of 1024: pure red gives 306 × 255 >> 10 = 76.
  // The colour 0x0AC832 is (10, 200, 50), so picking the wrong channel shows up; its mean is 260 /
  // 3 = 86, truncated. Pure red in mode 7 is 255 × sqrt(1/3) = 147.2, cut to 147. Modes outside 0
  // to 7, negative ones included, give the mode 0 level.
  const Case cases[] = {
      {0xFF0000, 0, 76},
      {0x00FF00, 0, 149},
      {0x0000FF, 0, 29},
      {0xFFFFFF, 0, 255},
      {0x000000, 0, 0},
      {0x0AC832, 1, 10},
      {0x0AC832, 2, 200},
      {0x0AC832, 3, 50},
      {0x0AC832, 4, 200},
      {0x0AC832, 5, 86},
      {0x0AC832, 6, 10},
      {0xFF0000, 7, 147},
      {0xFFFFFE, 5, 254},
      {0xFF0000, 8, 76},
      {0xFF0000, -1, 76},
      {0x00FF00, 99, 149},
      {0x0000FF, std::numeric_limits<std::int32_t>::min(), 29},
  };
  for (const Case& c : cases)
    EXPECT_EQ(one_pixel("Mono_Grayscale", c.rgb, {Fixture::kOmit, Fixture::kOmit, Fixture::kOmit, c.mode}),
              gray(c.level))
        << std::hex << c.rgb << std::dec << " mode " << c.mode;
}

// A root that came out even slightly below g would truncate to g - 1, so an exact comparison over
// the whole range is needed; a few sample levels could miss the one that slips.
TEST(MonoGrayscale, RootMeanSquareKeepsEveryGray) {
  // Mode 7 on (g, g, g) is g for all 256 levels: the constant and the
  // truncation must not lose the last bit anywhere.
  Fixture f(256, 1);
  for (int g = 0; g < 256; ++g) f.rt.set_pixel(3, g, 0, gray(g));
  ASSERT_EQ(f.call("Mono_Grayscale", {3, 0xFFFFFF, 0, 7}), kDone);
  for (int g = 0; g < 256; ++g) EXPECT_EQ(f.rt.pixel(0, g, 0), gray(g)) << g;
}

// Each channel is light - (256 - v) × (light - dark) / 256 for level v. The cases fix both ends of
// the ramp and the rounding between them.
TEST(MonoGrayscale, TwoColourRamps) {
  struct Case {
    const char* what;
    std::uint32_t light, dark, rgb, want;
  };
  // Gray 100 in the negative is 0 - 156 × -255 / 256 = 155. Gray 128 on the red ramp is 255 - 128
  // × 255 / 256 = 255 - 127 = 128, or 0x80.
  const Case cases[] = {
      {"negative: white", 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000},
      {"negative: gray 100", 0x000000, 0xFFFFFF, gray(100), gray(155)},
      {"negative: black", 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF},
      {"red: white", 0xFF0000, 0x000000, 0xFFFFFF, 0xFF0000},
      {"red: black", 0xFF0000, 0x000000, 0x000000, 0x000000},
      {"red: gray 128", 0xFF0000, 0x000000, gray(128), 0x800000},
      {"bits 24 to 31 ignored", 0xAB00FF00, 0xCD000000, 0xFFFFFF, 0x00FF00},
      // Light 10, dark 20, level 200: 10 - trunc(56 × -10 / 256) = 10 + 2; a
      // floor would give 13.
      {"division truncates toward zero", 0x0A0A0A, 0x141414, gray(200), gray(12)},
      {"level 0 is the dark colour", 0x123456, 0xFEDCBA, 0x000000, 0xFEDCBA},
      {"level 255 is the light colour", 0x123456, 0xFEDCBA, 0xFFFFFF, 0x123456},
  };
  // The mode is left out. The source colours here are all gray, and mode 0 keeps a gray's level
  // because its weights sum to 1024, so only the ramp is under test.
  for (const Case& c : cases) EXPECT_EQ(one_pixel("Mono_Grayscale", c.rgb, {3, c.light, c.dark}), c.want) << c.what;

  // Negative picture: 255 - v in every channel, for every level.
  Fixture f(256, 1);
  for (int g = 0; g < 256; ++g) f.rt.set_pixel(3, g, 0, gray(g));
  ASSERT_EQ(f.call("Mono_Grayscale", {3, 0, 0xFFFFFF}), kDone);
  for (int g = 0; g < 256; ++g) EXPECT_EQ(f.rt.pixel(0, g, 0), gray(255 - g)) << g;
}

// The result is 17 × ((level + bias) / 17), clamped to 0 to 255. 254 is cut to 14 × 17 = 238,
// while a bias of 8 lifts it to 262 and so to 255. Bias 8 thus rounds to the nearest step: 8 goes
// to 0 and 9 goes to 17.
TEST(MonoGrayscale16, PlainQuantisation) {
  struct Case {
    int level;
    std::int64_t bias;
    int want;
  };
  const Case cases[] = {
      {254, 0, 238}, {16, 0, 0},     {17, 0, 17},       {0, 0, 0},     {255, 0, 255},
      {254, 8, 255}, {8, 8, 0},      {9, 8, 17},        {100, -5, 85}, {100, Fixture::kOmit, 85},
      {0, 255, 255}, {0, 1000, 255}, {0, kIntMax, 255},  // v + b in 64 bits: no wrap to a negative sum
  };
  for (const Case& c : cases)
    EXPECT_EQ(one_pixel("Mono_Grayscale_16", gray(c.level), {3, 0xFFFFFF, 0, 0, c.bias}), gray(c.want))
        << "level " << c.level << " bias " << c.bias;
  // Level 254 quantises to 238 first and only then passes through the negative ramp, which gives
  // 17. Applying the ramp before quantising would give 1 and then 0.
  EXPECT_EQ(one_pixel("Mono_Grayscale_16", gray(254), {3, 0x000000, 0xFFFFFF, 0, 0, 7}), gray(255 - 238))
      << "unknown spread methods quantise plainly, through the ramp";
}

TEST(MonoGrayscale16, DitherOffsetsRepeatEveryFourColumnsAndRows) {
  // Indexed by row, then column. The eight odd values from -7 to 7 each occur twice, so the
  // offsets sum to zero and dithering does not shift the mean of what is quantised.
  const int table[4][4] = {{-7, 1, -5, 3}, {5, -3, 7, -1}, {-5, 3, -7, 1}, {7, -1, 5, -3}};
  // Eight by eight covers two periods each way, so a missing wrap at column or row 4 is caught.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(mono::gray16_dither_offset(x, y), table[y % 4][x % 4]) << x << "," << y;
}

TEST(MonoGrayscale16, OrderedDitherIsAnchoredAtTheBottomLeft) {
  // Flat 136: 136 where x + y is odd, 119 where even, y counted from the
  // bottom; a picture of odd height tells the two anchors apart.
  Fixture f(5, 3);
  // 136 is 8 × 17, exactly on a step. A negative offset drops it to 119, and a positive one, at
  // most 143, leaves it at 136. The offsets are positive just where x + y is odd.
  f.rt.set_picture(3, std::vector<std::uint32_t>(15, gray(136)));
  ASSERT_EQ(f.call("Mono_Grayscale_16", {3, 0xFFFFFF, 0, 0, 0, 1}), kDone);
  for (int top = 0; top < 3; ++top) {
    const int y = 2 - top;
    for (int x = 0; x < 5; ++x) EXPECT_EQ(f.rt.pixel(0, x, top), gray((x + y) % 2 ? 136 : 119)) << x << "," << y;
  }

  // Flat 134 passes 136 only with offsets of 2 or more: the whole 4 x 4 cell.
  Fixture g(8, 8);
  g.rt.set_picture(3, std::vector<std::uint32_t>(64, gray(134)));
  ASSERT_EQ(g.call("Mono_Grayscale_16", {3, 0xFFFFFF, 0, 0, 0, 1}), kDone);
  for (int top = 0; top < 8; ++top) {
    // Pixels are read with the top row as 0, but the offsets count from the bottom. The top row of
    // 8 is y = 7 and uses table row 3; without the flip it would be checked against row 0.
    const int y = 7 - top;
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(g.rt.pixel(0, x, top), gray(mono::gray16_dither_offset(x, y) >= 2 ? 136 : 119)) << x << "," << y;
  }

  struct Case {
    int level;
    std::int64_t bias;
    int want;  // the same everywhere
  };
  // Levels that no offset can push over a step. 128 ranges from 121 to 135 and stays in the step
  // of 119; 3 with bias -9 ranges from -13 to 1 and stays 0. With 255 and bias 7 the lowest sum is
  // 255, so the picture stays white.
  const Case flat[] = {{128, 0, 119}, {0, 0, 0}, {255, 7, 255}, {0, kIntMax, 255}, {3, -9, 0}};
  for (const Case& c : flat) {
    // Four by four is one full cell, so every offset is applied to the level once.
    Fixture h(4, 4);
    h.rt.set_picture(3, std::vector<std::uint32_t>(16, gray(c.level)));
    ASSERT_EQ(h.call("Mono_Grayscale_16", {3, 0xFFFFFF, 0, 0, c.bias, 1}), kDone);
    EXPECT_EQ(h.rt.picture(0), std::vector<std::uint32_t>(16, gray(c.want))) << c.level << " bias " << c.bias;
  }
}

// Each pixel's error goes on in sixteenths: 7 to the next pixel in the row, then 3, 5 and 1 to the
// row above it in the picture. Rows run from the bottom up, so the first row processed is the last
// one in want.
TEST(MonoGrayscale16, ErrorDiffusion) {
  struct Case {
    const char* what;
    int w, h, level;
    std::int32_t bias;
    std::vector<int> want;  // top row first
  };
  const Case cases[] = {
      // Bottom row: 119 (err 9), 131 -> 119 (err 12), 133 -> 119; the row
      // above then meets 133, 141 -> 136, 135 -> 119.
      {"flat 128", 3, 2, 128, 0, {119, 136, 119, 119, 119, 119}},
      {"flat multiple of 17 stays", 3, 2, 136, 0, {136, 136, 136, 136, 136, 136}},
      {"flat 0 stays", 2, 2, 0, 0, {0, 0, 0, 0}},
      {"flat 255 stays", 2, 2, 255, 0, {255, 255, 255, 255}},
      // 4 + 13 -> 17, err -13 (the bias stays out of it); then
      // 4 + (-91 >> 4) = -2 -> 0, err -2; then 4 + (-14 >> 4) = 3 -> 0. A
      // shift that truncated toward zero would give 4 -> 17.
      {"negative errors shift down", 3, 1, 4, 13, {17, 0, 0}},
      {"huge bias", 3, 2, 0, kIntMax, {255, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    Fixture f(c.w, c.h);
    f.rt.set_picture(3, std::vector<std::uint32_t>(static_cast<std::size_t>(c.w * c.h), gray(c.level)));
    ASSERT_EQ(f.call("Mono_Grayscale_16", {3, 0xFFFFFF, 0, 0, c.bias, 2}), kDone) << c.what;
    // The levels in want become gray colours, listed top row first as picture() returns them.
    std::vector<std::uint32_t> want;
    for (int v : c.want) want.push_back(gray(v));
    EXPECT_EQ(f.rt.picture(0), want) << c.what;
  }
}

// The kernels written the straightforward way: each pixel's level from the
// table of modes, each ramp entry from its formula, per pixel.
int reference_level(int mode, int r, int g, int b) {
  switch (mode) {
    case 1: return r;
    case 2: return g;
    case 3: return b;
    case 4: return std::max({r, g, b});
    case 5: return (r + g + b) / 3;
    case 6: return std::min({r, g, b});
    // The squares sum to at most 195075, which fits an int. The cap at 255.0 keeps a rounding
    // excess from leaving the byte range.
    case 7: {
      const double v = std::sqrt((r * r + g * g + b * b) * 0.3333333333333333);
      return static_cast<int>(std::min(v, 255.0));
    }
    // Mode 0 and every unknown mode. The weights sum to 1024, so r = g = b = v gives v back
    // exactly.
    default: return (306 * r + 601 * g + 117 * b) >> 10;
  }
}

// Level 0 gives l - (l - d) = d. Level 255 gives l - (l - d) / 256, and that quotient truncates to
// 0, so the result is l. Both ends are exact only because integer division truncates toward zero.
std::uint32_t reference_ramp(std::uint32_t light, std::uint32_t dark, int v) {
  std::uint32_t rgb = 0;
  for (int shift : {0, 8, 16}) {
    const int l = static_cast<int>(light >> shift & 0xFF);
    const int d = static_cast<int>(dark >> shift & 0xFF);
    // The value lies between d and l, so it is never negative and cannot spill into a neighbouring
    // channel.
    rgb |= static_cast<std::uint32_t>(l - (256 - v) * (l - d) / 256) << shift;
  }
  return rgb;
}

int reference_level16(std::int64_t sum) {
  // Sums from -16 to -1 divide to 0, and lower ones give negative multiples that the clamp lifts
  // to 0. The sum is 64 bits wide so that the largest bias still fits.
  const std::int64_t level = 17 * (sum / 17);
  return static_cast<int>(std::clamp<std::int64_t>(level, 0, 255));
}

// The literal error diffusion: two rows of accumulators, each error added
// where it goes, the next row copied into the current one and cleared.
std::vector<int> reference_diffusion(const std::vector<int>& levels, int w, int h, std::int32_t bias) {
  // Pixel x owns cell x + 1. The extra cell at each end takes the errors that fall outside the
  // row, so no bounds check is needed; those cells are never read.
  std::vector<std::int64_t> current(static_cast<std::size_t>(w) + 2), next(current.size());
  std::vector<int> out(levels.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      // Errors are stored in sixteenths and the shift rounds down: -14 >> 4 is -1, where a
      // division would give 0.
      const std::int64_t u = levels[i] + (current[x + 1] >> 4);
      out[i] = reference_level16(u + bias);
      // The bias is used to choose the level but left out of the error. Otherwise the diffusion
      // would carry the bias along and cancel or double it.
      const std::int64_t err = u - out[i];
      current[x + 2] += 7 * err;
      next[x] += 3 * err;
      next[x + 1] += 5 * err;
      next[x + 2] += err;
    }
    // The row above now reads the collected errors. Clearing next afterwards keeps them from being
    // applied again one row later.
    current = next;
    std::fill(next.begin(), next.end(), 0);
  }
  return out;
}

// Runs body once for every instruction set the kernels were built for and
// this machine has.
template <typename Body>
void for_every_target(Body body) {
  // Each pass pins Highway's dispatch to one target. A fatal assertion in body returns from body
  // alone, so the remaining targets still run and the reset after the loop is reached.
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    body();
  }
  // Zero removes the override, so later tests get the normal choice of target again.
  hwy::SetSupportedTargetsForTest(0);
}

// Modes 0 to 6 on every 17th green and 3rd red level: their vector forms
// rest on identities that hold for every sum, so a sample finds a lane fault.
// Mode 7 depends on R² + G² + B² only: one colour for every sum that occurs.
TEST(MonoGrayscale, GrayRowsMatchTheScalarLevelOfEveryColour) {
  std::vector<std::uint8_t> grid(3 * 256);
  std::uint8_t levels[256];
  std::vector<std::uint8_t> sums;
  // Indexed by the sum of squares, which runs from 0 to 3 × 255² inclusive, hence the extra entry.
  std::vector<bool> seen(3 * 255 * 255 + 1);
  // Only triples with r ≥ g ≥ b are visited. The sum does not depend on the order of the channels,
  // so these reach every sum that occurs.
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g <= r; ++g)
      for (int b = 0; b <= g; ++b)
        if (!seen[static_cast<std::size_t>(r * r + g * g + b * b)]) {
          seen[static_cast<std::size_t>(r * r + g * g + b * b)] = true;
          // Pixels are stored as blue, green, red, the byte order gray_row reads.
          sums.insert(sums.end(),
                      {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)});
        }
  const int count = static_cast<int>(sums.size() / 3);
  std::vector<std::uint8_t> sum_levels(static_cast<std::size_t>(count));
  for_every_target([&] {
    // The steps of 3 and 17 both divide 255, so the sample includes the darkest and brightest red
    // and green; blue takes all 256 values within one row.
    for (int mode = 0; mode < 7; ++mode)
      for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 17) {
          for (int b = 0; b < 256; ++b) {
            grid[3 * b] = static_cast<std::uint8_t>(b);
            grid[3 * b + 1] = static_cast<std::uint8_t>(g);
            grid[3 * b + 2] = static_cast<std::uint8_t>(r);
          }
          mono::gray_row(mode, grid.data(), 256, levels);
          for (int b = 0; b < 256; ++b)
            if (levels[b] != reference_level(mode, r, g, b))
              FAIL() << "mode " << mode << " rgb " << r << "," << g << "," << b << ": " << int{levels[b]};
        }
    // All the collected sums go through as a single long row, so one call per target is enough for
    // mode 7.
    mono::gray_row(7, sums.data(), count, sum_levels.data());
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* p = &sums[3 * static_cast<std::size_t>(i)];
      if (sum_levels[static_cast<std::size_t>(i)] != reference_level(7, p[2], p[1], p[0]))
        FAIL() << "mode 7 rgb " << int{p[2]} << "," << int{p[1]} << "," << int{p[0]};
    }
  });
}

// Runs each picture through the 256-level command and the three spreads, and compares every pixel
// with the reference functions above.
TEST(MonoGrayscale, KernelsMatchTheStraightforwardForm) {
  for_every_target([] {
    // Seeded inside the body, so each target gets the same pictures and colours and failures can
    // be compared between them.
    test::Prng rng(41);
    const std::int32_t biases[] = {0, 3, 8, 16, 200, kIntMax};
    int round = 0;
    for (int w : {1, 2, 3, 4, 5, 7, 13, 33, 70, 1100})
      for (int h : {1, 2, 5}) {
        Fixture f(w, h);
        // There are 30 rounds, and 10 and 3 share no factor, so each of the ten mode values meets
        // each of the three kinds of ramp exactly once.
        const std::int32_t mode = static_cast<std::int32_t>(round % 10) - 1;  // -1..8
        // Black to white, another gray ramp, or any two colours: the
        // painters for these differ.
        std::uint32_t light = 0xFFFFFF, dark = 0;
        if (round % 3 == 1) {
          light = gray(static_cast<int>(rng.below(256)));
          dark = gray(static_cast<int>(rng.below(256)));
        } else if (round % 3 == 2) {
          light = rng.below(1u << 24);
          dark = rng.below(1u << 24);
        }
        const std::int32_t bias = biases[round % 6];
        ++round;
        test::random_picture(f.rt, 3, rng, 0);
        const std::vector<std::uint32_t> src = f.rt.picture(3);
        const std::string at = "w=" + std::to_string(w) + " h=" + std::to_string(h) + " mode " + std::to_string(mode);
        // Takes an index into the picture with the top row first. gray_mode maps the mode before
        // the reference sees it, so -1 and 8 are covered too.
        auto level_at = [&](std::size_t i) {
          return reference_level(mono::gray_mode(mode), static_cast<int>(src[i] >> 16),
                                 static_cast<int>(src[i] >> 8 & 0xFF), static_cast<int>(src[i] & 0xFF));
        };

        ASSERT_EQ(f.call("Mono_Grayscale", {3, light, dark, mode}), kDone);
        std::vector<std::uint32_t> want(src.size());
        for (std::size_t i = 0; i < src.size(); ++i) want[i] = reference_ramp(light, dark, level_at(i));
        ASSERT_EQ(f.rt.picture(0), want) << at;

        ASSERT_EQ(f.call("Mono_Grayscale_16", {3, light, dark, mode, bias, 0}), kDone);
        for (std::size_t i = 0; i < src.size(); ++i)
          want[i] = reference_ramp(light, dark, reference_level16(std::int64_t{level_at(i)} + bias));
        ASSERT_EQ(f.rt.picture(0), want) << at << " plain";

        ASSERT_EQ(f.call("Mono_Grayscale_16", {3, light, dark, mode, bias, 1}), kDone);
        for (std::size_t i = 0; i < src.size(); ++i) {
          const int x = static_cast<int>(i % static_cast<std::size_t>(w));
          const int y = h - 1 - static_cast<int>(i / static_cast<std::size_t>(w));  // memory row
          // A closed form of the 4 x 4 table. At x = 2, y = 1 the xor is 3, which gives 8 + 4 + 2
          // - 7 = 7, as in table[1][2].
          const int t = 8 * ((x ^ y) & 1) + 4 * (y & 1) + ((x ^ y) & 2) - 7;
          want[i] = reference_ramp(light, dark, reference_level16(std::int64_t{level_at(i)} + t + bias));
        }
        ASSERT_EQ(f.rt.picture(0), want) << at << " ordered";

        ASSERT_EQ(f.call("Mono_Grayscale_16", {3, light, dark, mode, bias, 2}), kDone);
        // Memory order: the bottom picture row first.
        std::vector<int> levels(src.size());
        // The diffusion depends on the order of rows, so the levels are flipped to bottom row
        // first here and the result is flipped back below before comparing.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            levels[static_cast<std::size_t>(y) * w + x] = level_at(static_cast<std::size_t>(h - 1 - y) * w + x);
        const std::vector<int> diffused = reference_diffusion(levels, w, h, bias);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            want[static_cast<std::size_t>(h - 1 - y) * w + x] =
                reference_ramp(light, dark, diffused[static_cast<std::size_t>(y) * w + x]);
        ASSERT_EQ(f.rt.picture(0), want) << at << " diffused";
      }
  });
}

TEST(MonoGrayscale, RepaintsTheActiveScreenOnceAndLeavesPaddingAlone) {
  // The value -1 stands for Mono_Grayscale with all its parameters left out; 0 to 2 are the
  // spreads of Mono_Grayscale_16.
  for (std::int32_t spread : {-1, 0, 1, 2}) {
    Fixture f(3, 2);  // 9 bytes a row, 3 of padding
    test::Prng rng(5);
    test::random_picture(f.rt, 3, rng, 0);
    auto dst = f.rt.buffer(0);
    // With rows of 12 bytes, 9 and 21 are the first padding byte of each row. A kernel that stores
    // whole vectors past the last pixel would overwrite these marks.
    dst[9] = 0xA5;
    dst[21] = 0x5A;
    const std::vector<std::uint32_t> src = f.rt.picture(3);
    const std::int32_t status =
        spread < 0 ? f.call("Mono_Grayscale", {}) : f.call("Mono_Grayscale_16", {3, 0xFFFFFF, 0, 0, 0, spread});
    ASSERT_EQ(status, kDone);
    // Fatal, because the next two lines index the first repaint. The count of 1 also catches a
    // command that repaints row by row.
    ASSERT_EQ(f.rt.repaints.size(), 1u) << spread;
    EXPECT_EQ(f.rt.repaints[0].screen, 0);
    EXPECT_TRUE(f.rt.repaints[0].whole);
    EXPECT_EQ(dst[9], 0xA5);
    EXPECT_EQ(dst[21], 0x5A);
    EXPECT_EQ(f.rt.picture(3), src) << "the source is only read";
  }
}

TEST(MonoGrayscale, ConvertsInPlace) {
  // The first parameter, 0, names the active screen as its own source. The first two calls are for
  // Mono_Grayscale, and the other three take one spread each.
  const std::vector<std::vector<std::int64_t>> calls = {{0},
                                                        {0, 0x000000, 0xFFFFFF, 7},
                                                        {0, 0xFFFFFF, 0, 0, 8, 0},
                                                        {0, 0xFFFFFF, 0, 4, 0, 1},
                                                        {0, 0xFF8000, 0x000040, 0, 3, 2}};
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const char* command = k == 0 || k == 1 ? "Mono_Grayscale" : "Mono_Grayscale_16";
    Fixture f(7, 5);
    test::Prng rng(static_cast<std::uint32_t>(k));
    test::random_picture(f.rt, 3, rng, 0);
    std::vector<std::int64_t> from_copy = calls[k];
    // The same call with screen 3 as source gives the expected picture, since there source and
    // target do not overlap.
    from_copy[0] = 3;
    ASSERT_EQ(f.call(command, from_copy), kDone);
    const std::vector<std::uint32_t> want = f.rt.picture(0);
    // Puts the unconverted picture back on the active screen. It must come after want is read, as
    // it overwrites that result.
    f.rt.copy_screen(3, 0);
    ASSERT_EQ(f.call(command, calls[k]), kDone) << "no -4: the source may be the active screen";
    EXPECT_EQ(f.rt.picture(0), want) << command << " call " << k;
  }
}

TEST(MonoGrayscale16, ErrorRowsUnavailable) {
  for (std::int32_t spread : {0, 1, 2}) {
    const std::string what = "spread " + std::to_string(spread);
    // The body runs with failing allocation n and returns true if the failure struck, or false
    // once the command finishes without reaching it.
    const long allocations = test::allocation_failure_loop(
        [&](long n) {
          Fixture f(6, 4);
          test::Prng rng(3);
          test::random_picture(f.rt, 3, rng, 0);
          // Taken before the failure is armed and covering both screens, so a partly written
          // output or a touched source shows up as a difference.
          const test::Snapshot before = test::snapshot(f.rt, {0, 3}, {});
          FailNthAlloc fail(n);
          const std::int32_t status = f.call("Mono_Grayscale_16", {3, 0xFFFFFF, 0, 0, 0, spread});
          if (!fail.fired()) {
            EXPECT_EQ(status, kDone);
            return false;
          }
          EXPECT_EQ(status, kNoMemory) << what << " failing allocation " << n;
          EXPECT_EQ(test::snapshot(f.rt, {0, 3}, {}), before) << "nothing written before -3";
          EXPECT_TRUE(f.rt.repaints.empty());
          return true;
        },
        what);
    // Only error diffusion allocates, and it does so once; the plain and ordered spreads must run
    // without any allocation and so cannot fail this way.
    EXPECT_EQ(allocations, spread == 2 ? 1 : 0) << what << ": allocations made";
  }
}

}  // namespace
}  // namespace tessera
