// Mosaic and motion blur: the cell rules, masks and softening, the straight
// blur's directions and offsets against the plain form, and the walk around
// a centre against its unbounded form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <tessera/runtime.hpp>

#include "effect/motion.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

int channel(std::uint32_t rgb, int c) { return static_cast<int>(rgb >> (8 * c) & 0xFF); }

std::uint32_t mean_of(const std::vector<std::uint32_t>& pixels) {
  std::uint32_t rgb = 0;
  for (int c = 0; c < 3; ++c) {
    std::uint64_t s = 0;
    for (std::uint32_t p : pixels) s += static_cast<std::uint64_t>(channel(p, c));
    rgb |= static_cast<std::uint32_t>(s / pixels.size()) << (8 * c);
  }
  return rgb;
}

std::vector<Arg> mosaic_args(int cw, int ch, std::vector<Arg> rest = {}) {
  std::vector<Arg> a = {Arg::val(3), Arg::val(cw), Arg::val(ch)};
  a.insert(a.end(), rest.begin(), rest.end());
  return a;
}

TEST(EffectMosaic, CellsTheirMembersAndTheRectangle) {
  test::Prng rng(12);
  test::Fixture f(5, 5);
  test::random_picture(f.rt, 3, rng, 0);
  const std::vector<std::uint32_t> src = f.rt.picture(3);
  auto at = [&](int x, int y) { return src[static_cast<std::size_t>(y) * 5 + x]; };
  // Cell sizes below 2 act as 2: cells 2 x 2, and the last column and row are
  // cells of their own, clipped at the picture.
  ASSERT_EQ(f.call("Effect_Mosaic", mosaic_args(1, -3)), kDone);
  EXPECT_EQ(f.rt.pixel(0, 1, 1), mean_of({at(0, 0), at(1, 0), at(0, 1), at(1, 1)}));
  EXPECT_EQ(f.rt.pixel(0, 4, 2), mean_of({at(4, 2), at(4, 3)}));
  EXPECT_EQ(f.rt.pixel(0, 4, 4), at(4, 4));
  // y0 = -1, ch = 4: the cell row -1..2 starts outside and is skipped; the
  // next one (rows 3..6) ends at y0 + h = 4 (h is the picture's height).
  ASSERT_EQ(f.call("Effect_Mosaic", mosaic_args(5, 4, {Arg::val(0), Arg::val(-1)})), kDone);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_TRUE(y == 3 || f.rt.pixel(0, x, y) == at(x, y)) << x << "," << y;
  std::vector<std::uint32_t> row3;
  for (int x = 0; x < 5; ++x) row3.push_back(at(x, 3));
  EXPECT_EQ(f.rt.pixel(0, 2, 3), mean_of(row3));
  // The rectangle limits the members: x0 = 1, w = 2, cells 3 wide cover columns 1..2.
  ASSERT_EQ(f.call("Effect_Mosaic", mosaic_args(3, 5, {Arg::val(1), Arg::val(0), Arg::val(2), Arg::val(5)})), kDone);
  std::vector<std::uint32_t> cols;
  for (int y = 0; y < 5; ++y)
    for (int x = 1; x < 3; ++x) cols.push_back(at(x, y));
  EXPECT_EQ(f.rt.pixel(0, 2, 0), mean_of(cols));
  EXPECT_EQ(f.rt.pixel(0, 3, 0), at(3, 0));
  EXPECT_EQ(f.rt.pixel(0, 0, 0), at(0, 0));
  // Cells far outside, and negative sizes, change nothing; a far x0 is not walked.
  for (const std::vector<Arg>& rest : {std::vector<Arg>{Arg::val(-2000000000)},
                                       {Arg::val(0), Arg::val(9)},
                                       {Arg::val(0), Arg::val(0), Arg::val(-4)}}) {
    ASSERT_EQ(f.call("Effect_Mosaic", mosaic_args(2, 2, rest)), kDone);
    if (rest.size() == 1) continue;
    EXPECT_EQ(f.rt.picture(0), src);
  }
  // In place.
  ASSERT_EQ(f.call("Effect_Mosaic", mosaic_args(2, 3)), kDone);
  const std::vector<std::uint32_t> want = f.rt.picture(0);
  f.rt.copy_screen(3, 0);
  std::vector<Arg> in_place = mosaic_args(2, 3);
  in_place[0] = Arg::val(0);
  ASSERT_EQ(f.call("Effect_Mosaic", in_place), kDone);
  EXPECT_EQ(f.rt.picture(0), want);
}

TEST(EffectMosaic, MaskCountsHalfAndSoftensTheWhite) {
  // One 4 x 2 cell; k of its 8 pixels in the mask.
  for (int inside : {3, 4}) {
    test::Fixture f(4, 2);
    test::Prng rng(3);
    test::random_picture(f.rt, 3, rng, 0);
    f.add_screen(5, 4, 2, 0);
    for (int k = 0; k < inside; ++k) f.rt.set_pixel(5, k % 4, k / 4, 0x808080);
    const std::vector<std::uint32_t> src = f.rt.picture(3);
    ASSERT_EQ(
        f.call("Effect_Mosaic", mosaic_args(4, 2, {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(5)})),
        kDone);
    if (inside == 3) {
      EXPECT_EQ(f.rt.picture(0), src) << "less than half inside: unchanged";
    } else {
      const std::uint32_t m = mean_of({src[0], src[1], src[2], src[3]});
      for (std::uint32_t p : f.rt.picture(0)) EXPECT_EQ(p, m) << "painted whole";
    }
  }
  // With a sigma only the mask is painted, then its white part softened.
  test::Fixture f(4, 2);
  test::Prng rng(3);
  test::random_picture(f.rt, 3, rng, 0);
  f.add_screen(5, 4, 2, 0);
  f.rt.set_pixel(5, 0, 0, 0xFFFFFF);
  f.rt.set_pixel(5, 1, 0, 0x808080);
  const std::vector<std::uint32_t> src = f.rt.picture(3);
  ASSERT_EQ(f.call("Effect_Mosaic",
                   mosaic_args(4, 2, {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(5), Arg::val(0)})),
            kDone);
  EXPECT_EQ(f.rt.picture(0), src) << "2 of 8 with sigma 0";
  ASSERT_EQ(f.call("Effect_Mosaic",
                   mosaic_args(4, 2, {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(5), Arg::val(1)})),
            kDone);
  // sigma 0.001: the softening is a copy; both mask pixels take the mean of the two.
  const std::uint32_t m = mean_of({src[0], src[1]});
  const std::vector<std::uint32_t> got = f.rt.picture(0);
  EXPECT_EQ(got[0], m);
  EXPECT_EQ(got[1], m);
  for (std::size_t i = 2; i < got.size(); ++i) EXPECT_EQ(got[i], src[i]);
  // A mask that is the active screen is read as it was before the copy.
  f.add_screen(4, 4, 2);
  f.rt.copy_screen(5, 4);
  f.rt.set_active(4);
  ASSERT_EQ(f.call("Effect_Mosaic",
                   mosaic_args(4, 2, {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(4), Arg::val(1)})),
            kDone);
  EXPECT_EQ(f.rt.picture(4), got);
}

TEST(EffectMosaic, RefusalsInTheirOrder) {
  struct Case {
    const char* what;
    int target_palette, mask_w, mask_palette;
    std::int32_t mask, want;
  };
  const Case cases[] = {
      {"palette target", 1, 4, 0, 0, kUnsuitable},
      {"mask names no screen", 0, 4, 0, 7, kUnsuitable},
      {"mask wider", 0, 5, 0, 5, kSizeMismatch},
      {"palette mask", 0, 4, 1, 5, kUnsuitable},
  };
  for (const Case& c : cases) {
    test::Fixture f(4, 4);
    f.rt.screen(0)->palette_mode = c.target_palette;
    f.add_screen(5, c.mask_w, 4).palette_mode = c.mask_palette;
    const test::Snapshot before = f.snapshot();
    EXPECT_EQ(f.call("Effect_Mosaic",
                     mosaic_args(2, 2, {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(c.mask)})),
              c.want)
        << c.what;
    EXPECT_EQ(f.snapshot(), before) << c.what;
  }
  // A target of another width is -2 before its palette is looked at.
  test::Fixture f(4, 4);
  f.add_screen(0, 5, 4).palette_mode = 1;
  EXPECT_EQ(f.call("Effect_Mosaic", mosaic_args(2, 2)), kSizeMismatch);
}

// The straight blur as stated, per pixel.
std::vector<std::uint32_t> plain_motion(const std::vector<std::uint32_t>& src, int w, int h, std::int32_t n,
                                        std::int32_t angle) {
  const double theta = (angle * 0.001 + 180) * 0.017453292519943295;
  std::vector<std::uint32_t> out(src.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::vector<std::uint32_t> samples;
      for (int i = 0; i < n; ++i) {
        const int dx = static_cast<int>(i * std::cos(theta) + 0.5), dy = static_cast<int>(i * std::sin(theta) + 0.5);
        if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
          samples.push_back(src[static_cast<std::size_t>(y + dy) * w + x + dx]);
      }
      out[static_cast<std::size_t>(y) * w + x] = mean_of(samples);
    }
  return out;
}

TEST(EffectMotionBlur, DefaultsAndDirections) {
  // A 25 x 1 ramp: the defaults take the pixel twice and the 18 to its left.
  test::Fixture f(25, 1);
  for (int x = 0; x < 25; ++x) f.rt.set_pixel(3, x, 0, static_cast<std::uint32_t>(x * 10) * 0x010101u);
  ASSERT_EQ(f.call("Effect_Motion_Blur", {}), kDone);
  EXPECT_EQ(channel(f.rt.pixel(0, 24, 0), 0), (240 * 2 + (60 + 230) * 18 / 2) / 20);
  EXPECT_EQ(channel(f.rt.pixel(0, 0, 0), 0), 0);
  EXPECT_EQ(channel(f.rt.pixel(0, 3, 0), 0), (30 * 2 + 20 + 10 + 0) / 5);
  // Lengths 1 and below act as 2: the pixel twice and its left neighbour's
  // offset truncated to 0, so a copy.
  for (std::int32_t n : {1, 0, -5}) {
    ASSERT_EQ(f.call("Effect_Motion_Blur", {Arg::val(3), Arg::val(n)}), kDone);
    EXPECT_EQ(f.rt.picture(0), f.rt.picture(3)) << n;
  }
  // The four directions on a 5 x 5 picture with one white pixel in the
  // middle, n = 3. Offsets truncate toward zero: at 0 and 90000 they are the
  // pixel twice and one neighbour (−0.5 → 0, −1.5 → −1); at 180000 and 270000
  // the pixel and two neighbours (1.5 → 1, 2.5 → 2).
  struct Lit {
    int x, y, level;
  };
  struct Dir {
    std::int32_t angle;
    std::vector<Lit> lit;
  };
  const Dir dirs[] = {
      {0, {{2, 2, 170}, {3, 2, 85}}},                  // samples from the left
      {90000, {{2, 2, 170}, {2, 3, 85}}},              // from above
      {180000, {{2, 2, 85}, {1, 2, 85}, {0, 2, 85}}},  // from the right
      {270000, {{2, 2, 85}, {2, 1, 85}, {2, 0, 85}}},  // from below
  };
  for (const Dir& d : dirs) {
    test::Fixture g(5, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) g.rt.set_pixel(3, x, y, 0);
    g.rt.set_pixel(3, 2, 2, 0xFFFFFF);
    ASSERT_EQ(g.call("Effect_Motion_Blur", {Arg::val(3), Arg::val(3), Arg::val(d.angle)}), kDone);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        int want = 0;
        for (const Lit& l : d.lit) want = l.x == x && l.y == y ? l.level : want;
        EXPECT_EQ(channel(g.rt.pixel(0, x, y), 0), want) << "angle " << d.angle << " at " << x << "," << y;
      }
  }
}

TEST(EffectMotionBlur, OffsetsTruncateTowardZero) {
  int dx[4], dy[4];
  effect::motion_offsets(0, 4, dx, dy);
  EXPECT_EQ(std::vector<int>(dx, dx + 4), (std::vector<int>{0, 0, -1, -2}));  // −0.5 → 0, −1.5 → −1
  EXPECT_EQ(std::vector<int>(dy, dy + 4), (std::vector<int>{0, 0, 0, 0}));
  effect::motion_offsets(270000, 4, dx, dy);
  EXPECT_EQ(std::vector<int>(dy, dy + 4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(effect::motion_offsets_needed(1000000, 4, 3), 10);
  EXPECT_EQ(effect::motion_offsets_needed(7, 4, 3), 7);
}

TEST(EffectMotionBlur, EqualsThePlainFormOverSizesLengthsAndAngles) {
  test::Prng rng(21);
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 5; ++h)
      for (std::int32_t n : {2, 3, 7, 20, 100000})
        for (std::int32_t angle : {0, 45000, 90000, 135000, 180000, 200500, 270000, 315000, -33333}) {
          test::Fixture f(w, h);
          test::random_picture(f.rt, 3, rng, 0);
          ASSERT_EQ(f.call("Effect_Motion_Blur", {Arg::val(3), Arg::val(n), Arg::val(angle)}), kDone);
          ASSERT_EQ(f.rt.picture(0), plain_motion(f.rt.picture(3), w, h, std::min(n, 40), angle))
              << w << "x" << h << " n " << n << " angle " << angle;
        }
}

// The walk around the centre as stated, every step t = −L..0 taken.
std::vector<std::uint32_t> plain_motion_ex(const std::vector<std::uint32_t>& src, int w, int h, std::int32_t p,
                                           std::int32_t mode, std::int64_t cx, std::int64_t cy,
                                           std::int64_t arc_steps = INT64_MAX) {
  const double k = p * 0.03;
  const std::int64_t cb = h - 1 - cy;
  std::vector<std::uint32_t> out(src.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::int64_t X = x - cx, Y = y - cb;
      const double r =
          std::sqrt(static_cast<double>(static_cast<std::uint64_t>(X * X) + static_cast<std::uint64_t>(Y * Y)));
      const double phi = std::atan2(static_cast<double>(Y), static_cast<double>(X));
      const std::int64_t l = static_cast<std::int64_t>(r * k);
      const std::size_t at = static_cast<std::size_t>(h - 1 - y) * w + x;
      if (l < 1) {
        out[at] = src[at];
        continue;
      }
      std::vector<std::uint32_t> samples;
      const std::int64_t first = mode == 2 || mode == 3 ? -std::min(l, arc_steps) : -l;
      for (std::int64_t t = first; t <= 0; ++t) {
        const double td = static_cast<double>(t);
        double rho = r + td, psi = phi;
        switch (mode) {
          case 1: rho = r - td; break;
          case 2:
            rho = r;
            psi = phi - 0.003 * td;
            break;
          case 3:
            rho = r;
            psi = phi + 0.003 * td;
            break;
          case 4: psi = phi - 0.003 * td; break;
          case 5: psi = phi + 0.003 * td; break;
          case 6:
            rho = r - td;
            psi = phi - 0.003 * td;
            break;
          case 7:
            rho = r - td;
            psi = phi + 0.003 * td;
            break;
          default: break;
        }
        const int col = static_cast<int>(static_cast<double>(cx) + rho * std::cos(psi) + 0.5);
        const int row = static_cast<int>(static_cast<double>(cb) + rho * std::sin(psi) + 0.5);
        if (col >= 0 && col < w && row >= 0 && row < h)
          samples.push_back(src[static_cast<std::size_t>(h - 1 - row) * w + col]);
      }
      out[at] = mean_of(samples);
    }
  return out;
}

TEST(EffectMotionBlurEx, EqualsTheUnboundedFormOverModesAndCentres) {
  test::Prng rng(40);
  for (int round = 0; round < 200; ++round) {
    const int w = 1 + static_cast<int>(rng.below(9)), h = 1 + static_cast<int>(rng.below(6));
    test::Fixture f(w, h);
    test::random_picture(f.rt, 3, rng, 0);
    const std::int32_t p = static_cast<std::int32_t>(rng.below(400)) - 20;
    const std::int32_t mode = static_cast<std::int32_t>(rng.below(10)) - 1;
    const std::int32_t cx = static_cast<std::int32_t>(rng.below(40)) - 15,
                       cy = static_cast<std::int32_t>(rng.below(30)) - 12;
    ASSERT_EQ(f.call("Effect_Motion_Blur_EX",
                     {Arg::val(3), Arg::val(p), Arg::val(mode), Arg::val(cx), Arg::val(cy), Arg::val(0)}),
              kDone);
    ASSERT_EQ(f.rt.picture(0), plain_motion_ex(f.rt.picture(3), w, h, p, mode, cx, cy))
        << w << "x" << h << " p " << p << " mode " << mode << " centre " << cx << "," << cy;
  }
}

// Arcs around centres outside the picture, near and far on every side (the
// sector seen from the left crosses the angle π), up to walks of the longest
// arc: the steps outside the picture's sector are not walked, and the result
// is that of every step walked.
TEST(EffectMotionBlurEx, FarCentresEqualEveryArcStepWalked) {
  test::Prng rng(41);
  const std::int32_t far[] = {-2'147'483'647 - 1, -3'000'000, -40, -3, 12, 45, 5'000'000, 2'147'483'647};
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + static_cast<int>(rng.below(7)), h = 1 + static_cast<int>(rng.below(5));
    test::Fixture f(w, h);
    test::random_picture(f.rt, 3, rng, 0);
    const std::int32_t mode = 2 + static_cast<std::int32_t>(rng.below(2));
    const std::int32_t cx = far[rng.below(8)], cy = rng.below(3) == 0 ? 2 : far[rng.below(8)];
    const std::int32_t p = rng.below(2) == 0 ? 1 + static_cast<std::int32_t>(rng.below(300)) : 2'000'000'000;
    ASSERT_EQ(f.call("Effect_Motion_Blur_EX",
                     {Arg::val(3), Arg::val(p), Arg::val(mode), Arg::val(cx), Arg::val(cy), Arg::val(0)}),
              kDone);
    ASSERT_EQ(f.rt.picture(0), plain_motion_ex(f.rt.picture(3), w, h, p, mode, cx, cy, effect::kMaxArcSteps))
        << w << "x" << h << " p " << p << " mode " << mode << " centre " << cx << "," << cy;
  }
}

TEST(EffectMotionBlurEx, DefaultsCopyNearTheCentre) {
  test::Prng rng(2);
  test::Fixture f(80, 80);
  test::random_picture(f.rt, 3, rng, 0);
  ASSERT_EQ(
      f.call("Effect_Motion_Blur_EX", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(9)}),
      kDone);
  EXPECT_EQ(f.rt.messages.size(), 80u);
  const std::vector<std::uint32_t> got = f.rt.picture(0), src = f.rt.picture(3);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      const double dx = x - 40, dy = (79 - y) - (79 - 40);
      if (std::sqrt(dx * dx + dy * dy) * 0.03 < 1) {
        EXPECT_EQ(got[static_cast<std::size_t>(y) * 80 + x], src[static_cast<std::size_t>(y) * 80 + x])
            << x << "," << y;
      }
    }
  EXPECT_NE(got, src);
  // Mode 8 and -1 act as 0; a negative strength copies.
  std::vector<std::uint32_t> mode0;
  for (std::int32_t mode : {0, 8, -1}) {
    ASSERT_EQ(f.call("Effect_Motion_Blur_EX",
                     {Arg::val(3), Arg::val(3), Arg::val(mode), Arg::omit(), Arg::omit(), Arg::val(0)}),
              kDone);
    if (mode == 0) mode0 = f.rt.picture(0);
    EXPECT_EQ(f.rt.picture(0), mode0) << mode;
  }
  ASSERT_EQ(
      f.call("Effect_Motion_Blur_EX", {Arg::val(3), Arg::val(-1), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(0)}),
      kDone);
  EXPECT_EQ(f.rt.picture(0), src);
}

}  // namespace
}  // namespace tessera
