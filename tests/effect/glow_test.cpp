// Gaussian glow and halo: the masked, rectangle-limited blur against the
// plain form, copies, refusals of the third screens, the halo's threshold,
// light-domain blend and Escape during its passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "filter/gauss.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

// The shift binds before the mask: channel(0x102030, 1) is 0x1020 & 0xFF = 0x20.
int channel(std::uint32_t rgb, int c) { return static_cast<int>(rgb >> (8 * c) & 0xFF); }  // 0 blue

// Effect_Gaussian as the behaviour states it, on pictures top row first; mask
// holds 0 (black), 1 or 2 (pure white) per pixel, or is empty.
std::vector<std::uint32_t> plain_gaussian(const std::vector<std::uint32_t>& src, int w, int h,
                                          const std::vector<int>& mask, std::int32_t sigma, int r, int x0, int y0,
                                          int rw, int rh, bool soften) {
  // The reference recomputes each weight sum from the taps it admits, with no running sums or
  // precomputed border totals, so it can serve as an independent check of the command.
  const filter::GaussTable t = filter::gauss_table(filter::gauss_sigma(sigma), r, 1000);
  // One test decides both which pixels are written and which taps count: inside the picture,
  // inside the rectangle and not black in the mask. The bounds come first because the mask index
  // is valid only for coordinates inside the picture.
  auto admitted = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && x >= x0 && x < x0 + rw && y >= y0 && y < y0 + rh &&
           (mask.empty() || mask[static_cast<std::size_t>(y) * w + x] != 0);
  };
  // out starts as the source, so pixels that are not admitted keep their colour. The zeros left in
  // mid at such pixels are never read, as the second pass skips the same positions.
  std::vector<std::uint32_t> mid(src.size(), 0), out = src;
  // Pass 0 blurs along rows from src into mid, pass 1 along columns from mid into out. Values are
  // truncated to bytes between the two, so exchanging the passes could change the result.
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<std::uint32_t>& in = pass == 0 ? src : mid;
    std::vector<std::uint32_t>& to = pass == 0 ? mid : out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!admitted(x, y)) continue;
        std::uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c) {
          double sw = 0, s = 0;
          // -1 cannot be a channel value, so it marks that no tap has been seen yet.
          int first = -1;
          bool flat = true;
          for (int i = -r; i <= r; ++i) {
            const int nx = pass == 0 ? x + i : x, ny = pass == 0 ? y : y + i;
            if (!admitted(nx, ny)) continue;
            const int v = channel(in[static_cast<std::size_t>(ny) * w + nx], c);
            if (first < 0) first = v;
            flat = flat && v == first;
            // Dividing by the weights actually used keeps borders from darkening: values 100 and
            // 40 with weights 1 and 0.5 give 120 / 1.5 = 80.
            sw += t.weight(i);
            s += t.weight(i) * v;
          }
          // When all taps agree the value is taken as it is, because the quotient can round to
          // just below it and the cast would then lose 1. The tap at i = 0 is the admitted pixel
          // itself, so first is set by now.
          const int v = flat ? first : static_cast<int>(s / sw);
          rgb |= static_cast<std::uint32_t>(v) << (8 * c);
        }
        to[static_cast<std::size_t>(y) * w + x] = rgb;
      }
  }
  // The third pass needs a mask: soften has no effect without one.
  if (mask.empty() || !soften) return out;
  const filter::Gauss3x3 t3 = filter::gauss_table_3x3(filter::gauss_sigma(sigma));
  // Neighbours are read from a copy, so a pixel softened earlier in the scan does not feed into
  // the next.
  const std::vector<std::uint32_t> copy = out;
  for (int y = std::max(y0, 0); y < std::min(h, y0 + rh); ++y)
    for (int x = std::max(x0, 0); x < std::min(w, x0 + rw); ++x) {
      // Only pixels under pure white are softened; those under other colours keep the two-pass
      // result.
      if (mask[static_cast<std::size_t>(y) * w + x] != 2) continue;
      std::uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        double sw = 0, s = 0;
        int first = -1;
        bool flat = true;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            const int nx = x + i, ny = y + j;
            // Unlike the first two passes, this one limits its taps by the picture alone, so
            // neighbours outside the rectangle or under black mask pixels do count.
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const int v = channel(copy[static_cast<std::size_t>(ny) * w + nx], c);
            if (first < 0) first = v;
            flat = flat && v == first;
            sw += t3.w[j + 1][i + 1];
            s += t3.w[j + 1][i + 1] * v;
          }
        rgb |= static_cast<std::uint32_t>(flat ? first : static_cast<int>(s / sw)) << (8 * c);
      }
      out[static_cast<std::size_t>(y) * w + x] = rgb;
    }
  return out;
}

// Value 1 stands for a colour that is neither black nor pure white: it admits the pixel to the
// blur but not to the third pass.
std::uint32_t mask_colour(int m) { return m == 0 ? 0 : m == 2 ? 0xFFFFFF : 0x102030; }

TEST(EffectGaussian, EqualsThePlainFormOverRectanglesMasksAndRadii) {
  test::Prng rng(33);
  for (int round = 0; round < 300; ++round) {
    // Pictures of at most 9 x 7 with radii up to 12 make many windows wider than the picture, so
    // both ends are cut at once.
    const int w = 1 + static_cast<int>(rng.below(9)), h = 1 + static_cast<int>(rng.below(7));
    test::Fixture f(w, h);
    test::random_picture(f.rt, 3, rng, rng.below(2) ? 3 : 0);
    const bool masked = rng.below(3) != 0;
    std::vector<int> mask;
    if (masked) {
      f.add_screen(5, w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The vector is filled row by row from the top, the order in which plain_gaussian
          // indexes it, alongside the same colours on screen 5.
          mask.push_back(static_cast<int>(rng.below(3)));
          f.rt.set_pixel(5, x, y, mask_colour(mask.back()));
        }
    }
    const std::int32_t sigma = static_cast<std::int32_t>(rng.below(4000));
    const int r = 1 + static_cast<int>(rng.below(12));
    const int x0 = static_cast<int>(rng.below(static_cast<std::uint32_t>(w)));
    const int y0 = static_cast<int>(rng.below(static_cast<std::uint32_t>(h)));
    // The size is drawn independently of the corner, from 0 up to the full width, so empty
    // rectangles and ones that overrun the picture occur: w = 5, x0 = 4 and rw = 5 leaves one
    // column.
    const int rw = static_cast<int>(rng.below(static_cast<std::uint32_t>(w + 1)));
    const int rh = static_cast<int>(rng.below(static_cast<std::uint32_t>(h + 1)));
    const bool soften = rng.below(2) != 0;
    const std::vector<std::uint32_t> want =
        plain_gaussian(f.rt.picture(3), w, h, mask, sigma, r, x0, y0, rw, rh, soften);
    // A mask id of 0 means no mask, and soften is passed in either case, so unmasked rounds also
    // check that it is then ignored.
    ASSERT_EQ(f.call("Effect_Gaussian", {Arg::val(3), Arg::val(sigma), Arg::val(r), Arg::val(x0), Arg::val(y0),
                                         Arg::val(rw), Arg::val(rh), Arg::val(masked ? 5 : 0), Arg::val(soften)}),
              kDone);
    ASSERT_EQ(f.rt.picture(0), want) << "round " << round << ": " << w << "x" << h << " sigma " << sigma << " r " << r
                                     << " rect " << x0 << "," << y0 << " " << rw << "x" << rh << " mask " << masked
                                     << " soften " << soften;
  }
}

TEST(EffectGaussian, CopiesAndRectangleDefaults) {
  test::Prng rng(4);
  test::Fixture f(5, 14);
  test::random_picture(f.rt, 3, rng, 0);
  const std::vector<std::uint32_t> src = f.rt.picture(3);
  // An empty rectangle copies, and so does sigma 0, the third pass included.
  for (const std::vector<Arg>& args :
       {std::vector<Arg>{Arg::val(3), Arg::val(2000), Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(0)},
        std::vector<Arg>{Arg::val(3), Arg::val(2000), Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(0)},
        std::vector<Arg>{Arg::val(3), Arg::val(0), Arg::val(5), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(),
                         Arg::val(3), Arg::val(1)}}) {
    // The three argument lists are a width of 0, a height of 0, and a sigma of 0 with the source
    // as its own mask and the third pass switched on.
    ASSERT_EQ(f.call("Effect_Gaussian", args), kDone);
    EXPECT_EQ(f.rt.picture(0), src);
  }
  // y = 0, h = 10 blurs the 10 top rows and copies the rest; out-of-range
  // values take the defaults.
  ASSERT_EQ(f.call("Effect_Gaussian",
                   {Arg::val(3), Arg::val(1500), Arg::val(2), Arg::val(0), Arg::val(0), Arg::omit(), Arg::val(10)}),
            kDone);
  const std::vector<std::uint32_t> top = f.rt.picture(0);
  EXPECT_EQ(top, plain_gaussian(src, 5, 14, {}, 1500, 2, 0, 0, 5, 10, false));
  // Index 50 is 10 rows of 5 pixels, the first pixel below the rectangle.
  EXPECT_TRUE(std::equal(top.begin() + 50, top.end(), src.begin() + 50));
  ASSERT_EQ(f.call("Effect_Gaussian",
                   {Arg::val(3), Arg::val(1500), Arg::val(-4), Arg::val(9), Arg::val(-1), Arg::val(-7), Arg::val(99)}),
            kDone);
  // The radius -4 acts as 1. The left edge 9 lies beyond the last column, 4, and becomes 0, as
  // does the top -1; the width -7 and the height 99 become the full 5 and 14.
  EXPECT_EQ(f.rt.picture(0), plain_gaussian(src, 5, 14, {}, 1500, 1, 0, 0, 5, 14, false));
}

TEST(EffectGaussian, InPlaceAndAMaskThatIsTheActiveScreen) {
  test::Prng rng(8);
  test::Fixture f(6, 5);
  test::random_picture(f.rt, 3, rng, 0);
  f.add_screen(5, 6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) f.rt.set_pixel(5, x, y, mask_colour(static_cast<int>(rng.below(3))));
  const std::vector<Arg> masked5 = {Arg::val(3), Arg::val(1200), Arg::val(2), Arg::omit(), Arg::omit(),
                                    Arg::omit(), Arg::omit(),    Arg::val(5), Arg::val(1)};
  ASSERT_EQ(f.call("Effect_Gaussian", masked5), kDone);
  // The result with three separate screens is the reference for both arrangements below, in which
  // two of the roles share a screen.
  const std::vector<std::uint32_t> want = f.rt.picture(0);
  // In place: the source is the active screen.
  f.rt.copy_screen(3, 0);
  std::vector<Arg> in_place = masked5;
  // The first argument is the source; the mask stays on screen 5.
  in_place[0] = Arg::val(0);
  ASSERT_EQ(f.call("Effect_Gaussian", in_place), kDone);
  EXPECT_EQ(f.rt.picture(0), want);
  // The mask is the active screen (id 4, as 0 means no mask): it is read as it
  // was before the copy.
  f.add_screen(4, 6, 5);
  f.rt.copy_screen(5, 4);
  f.rt.set_active(4);
  std::vector<Arg> mask_active = masked5;
  // Slot 7 is the mask. Screen 4 is now both mask and target, so writing the copy of the source
  // before reading the mask would change which pixels are admitted.
  mask_active[7] = Arg::val(4);
  ASSERT_EQ(f.call("Effect_Gaussian", mask_active), kDone);
  EXPECT_EQ(f.rt.picture(4), want);
}

TEST(EffectGaussian, MaskScreenRefusalsWriteNothing) {
  struct Case {
    const char* what;
    int w, h, palette;
    std::int32_t id, want;
  };
  // The active screen is 4 x 4, so each size case differs from it in one dimension, and the last
  // case fails both tests to fix which status wins.
  const Case cases[] = {
      {"names no screen", 4, 4, 0, 7, kUnsuitable},
      {"wider", 5, 4, 0, 5, kSizeMismatch},
      {"higher", 4, 3, 0, 5, kSizeMismatch},
      {"palette", 4, 4, 1, 5, kUnsuitable},
      {"palette and wider: size first", 5, 4, 1, 5, kSizeMismatch},
  };
  for (const Case& c : cases) {
    test::Fixture f(4, 4);
    f.add_screen(5, c.w, c.h).palette_mode = c.palette;
    const test::Snapshot before = f.snapshot();
    EXPECT_EQ(f.call("Effect_Gaussian", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(),
                                         Arg::omit(), Arg::val(c.id)}),
              c.want)
        << c.what;
    // The snapshot from before the call must match, so a refusal has to come before the first
    // write, the copy of the source included.
    EXPECT_EQ(f.snapshot(), before) << c.what;
  }
}

// Halo fixtures: source screen 3 of w x 1 gray levels, kernel screen 25.
struct Halo {
  test::Fixture f;
  // The picture is one row high, so just the middle row of the 3 x 3 kernel meets it, and a pixel
  // sees itself and its left and right neighbours. The kernel is white unless a test says
  // otherwise, which weighs these alike.
  Halo(std::vector<int> levels, int kw = 3, int kh = 3, std::uint32_t kernel = 0xFFFFFF)
      : f(static_cast<int>(levels.size()), 1) {
    // Multiplying by 0x010101 repeats the level in all three channels: 40 gives 0x282828.
    for (std::size_t x = 0; x < levels.size(); ++x)
      f.rt.set_pixel(3, static_cast<int>(x), 0, static_cast<std::uint32_t>(levels[x]) * 0x010101u);
    f.add_screen(25, kw, kh, kernel);
  }
  // The sources built above are gray, so one channel is enough to read the result.
  std::vector<int> blues() {
    std::vector<int> out;
    for (std::uint32_t p : f.rt.picture(0)) out.push_back(channel(p, 0));
    return out;
  }
};

// Each value becomes light as b^v, the light is averaged, and the logarithm leads back to a level.
// For 0 and 255 with b = 1.02, the mean of 1 and about 155.97 is 78.49, which gives 220.3 and so
// 220, far above the plain mean of 127. The factor 255 cancels out.
int log_mean(std::vector<int> values, double b) {
  double a = 0;
  for (int v : values) a += 255 * std::pow(b, v);
  return static_cast<int>(std::log(a / (255.0 * static_cast<double>(values.size()))) / std::log(b));
}

TEST(EffectHalo, BlendsInTheLightDomainAndDarkNeighboursDoNotDarken) {
  // The four pixels cover a dark one at the border, the bright one, a dark one with a neighbour on
  // each side, and one out of reach of the bright one.
  Halo h({0, 255, 0, 40});
  ASSERT_EQ(h.f.call("Effect_Halo", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(0)}),
            kDone);
  EXPECT_TRUE(h.f.rt.repaints.empty()) << "Effect_Halo does not repaint";
  // Pixel 0: itself (dark, own 0) and the bright 255; pixel 1: every
  // neighbour stands in with 255 or is 255; pixel 2 as pixel 0; pixel 3 is
  // beyond the bloom.
  EXPECT_EQ(h.blues(), (std::vector<int>{log_mean({0, 255}, 1.02), 255, log_mean({0, 255, 0}, 1.02), 40}));
  EXPECT_EQ(h.blues()[0], 220);
  // A huge strength takes the scaled form: 255 + ln((b^-255 + 1) / 2) / ln b, b = 21.
  ASSERT_EQ(h.f.call("Effect_Halo", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(20000), Arg::omit(), Arg::val(0)}),
            kDone);
  // Here 21^255 is about 10^337, more than a double can hold, so the unscaled mean would be
  // infinite. The scaled form gives 255 - ln 2 / ln 21 = 254.77, truncated to 254.
  EXPECT_EQ(h.blues()[0], 254);
  // Strength 0 and below act as 1.
  ASSERT_EQ(h.f.call("Effect_Halo", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(1), Arg::omit(), Arg::val(0)}),
            kDone);
  const std::vector<int> one = h.blues();
  for (std::int32_t s : {0, -50}) {
    ASSERT_EQ(h.f.call("Effect_Halo", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(s), Arg::omit(), Arg::val(0)}),
              kDone);
    EXPECT_EQ(h.blues(), one) << s;
  }
}

TEST(EffectHalo, ThresholdsMeasuresAndCopies) {
  struct Case {
    std::vector<int> levels;
    std::int32_t amount;
    bool changes;
  };
  // The threshold is 255 minus the amount, and a level equal to it counts as bright.
  const Case cases[] = {
      {{0, 254, 0}, 0, false},  // T = 255: only 255 spreads
      {{0, 255, 0}, 0, true},
      {{10, 20, 30}, 50, false},  // nothing at or above 205
      {{10, 20, 30}, 255, true},  // T = 0: every pixel spreads
  };
  for (const Case& c : cases) {
    Halo h(c.levels);
    ASSERT_EQ(
        h.f.call("Effect_Halo", {Arg::val(3), Arg::omit(), Arg::val(c.amount), Arg::omit(), Arg::omit(), Arg::val(0)}),
        kDone);
    EXPECT_EQ(h.blues() != c.levels, c.changes) << "amount " << c.amount;
    EXPECT_TRUE(h.f.rt.repaints.empty());
  }
  // Measure 1 is red: a pure red pixel is bright by red, not by the weighted gray.
  Halo h({0, 0, 0});
  // Full red has a weighted gray of 76, below the default threshold, while its red channel alone
  // is 255, so the two measures must disagree about this pixel.
  h.f.rt.set_pixel(3, 1, 0, 0xFF0000);
  ASSERT_EQ(h.f.call("Effect_Halo", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(0), Arg::val(0)}),
            kDone);
  EXPECT_EQ(h.f.rt.pixel(0, 0, 0), 0u) << "weighted gray 76 does not spread";
  ASSERT_EQ(h.f.call("Effect_Halo", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(1), Arg::val(0)}),
            kDone);
  EXPECT_NE(h.f.rt.pixel(0, 0, 0), 0u);
}

TEST(EffectHalo, RgbBloomsOnlyTheBrightChannel) {
  test::Fixture f(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) f.rt.set_pixel(3, x, y, 0x204060);
  // Red is raised at the centre alone; green and blue equal the surroundings there too, so a
  // change in them could come only from red leaking into another channel.
  f.rt.set_pixel(3, 2, 2, 0xFF4060);
  f.add_screen(25, 3, 3, 0xFFFFFF);
  // This command has no measure argument, so its list is one shorter than that of Effect_Halo.
  ASSERT_EQ(f.call("Effect_Halo_RGB", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(0)}), kDone);
  EXPECT_FALSE(f.rt.repaints.empty());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const std::uint32_t p = f.rt.pixel(0, x, y);
      EXPECT_EQ(p & 0xFFFF, 0x4060u) << "green and blue stay, " << x << "," << y;
      const bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      // The comparison works both ways: red must rise inside the 3 x 3 square, the centre
      // included, and must not rise outside it.
      EXPECT_EQ((p >> 16) > 0x20, near) << x << "," << y;
    }
}

TEST(EffectHalo, KernelScreenRefusals) {
  struct Case {
    int kw, kh, palette;
    std::int32_t id, want;
  };
  // The 2 x 5 and 5 x 1 kernels each have one side below 3. The 1 x 1 kernel with a palette
  // reports its size, so size is tested before the palette here as well.
  const Case cases[] = {
      {3, 3, 0, 9, kUnsuitable},    {2, 5, 0, 25, kSizeMismatch}, {5, 1, 0, 25, kSizeMismatch},
      {1, 1, 1, 25, kSizeMismatch}, {3, 3, 1, 25, kUnsuitable},
  };
  for (const char* command : {"Effect_Halo", "Effect_Halo_RGB"})
    for (const Case& c : cases) {
      test::Fixture f(4, 4);
      f.add_screen(25, c.kw, c.kh).palette_mode = c.palette;
      const test::Snapshot before = f.snapshot();
      std::vector<Arg> args = {Arg::val(3), Arg::val(c.id), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(0)};
      // Dropping index 4, the measure, moves the final 0 into the place where the RGB form expects
      // it.
      if (std::string(command) == "Effect_Halo_RGB") args.erase(args.begin() + 4);
      EXPECT_EQ(f.call(command, args), c.want) << command << " " << c.kw << "x" << c.kh;
      EXPECT_EQ(f.snapshot(), before);
    }
}

TEST(EffectHalo, EscapeDuringEitherPassKeepsThePass2RowsWritten) {
  for (const char* command : {"Effect_Halo", "Effect_Halo_RGB"}) {
    const bool rgb = std::string(command) == "Effect_Halo_RGB";
    test::Fixture f(3, 4);
    test::Prng rng(6);
    test::random_picture(f.rt, 3, rng, 0);
    f.add_screen(25, 3, 3);
    // Amount 255 puts the threshold at 0, so every pixel spreads and finished rows can differ from
    // the picture before.
    std::vector<Arg> args = {Arg::val(3), Arg::omit(), Arg::val(255), Arg::omit(), Arg::omit(), Arg::val(0)};
    if (rgb) args.erase(args.begin() + 4);
    const std::vector<std::uint32_t> before = f.rt.picture(0);
    ASSERT_EQ(f.call(command, args), kDone);
    const std::vector<std::uint32_t> full = f.rt.picture(0);
    // Row starts: 4 in pass 1, then 4 in pass 2. Stop at test k.
    for (int stop : {1, 4, 5, 7}) {
      // Each stop starts from the same picture, and the repaint list is emptied because the full
      // run of the RGB form has added to it.
      f.rt.set_picture(0, before);
      f.rt.repaints.clear();
      int tests = 0;
      // The source answers yes from test number stop onwards, not just once, as a key held down
      // would.
      f.rt.escape_source = [&] { return ++tests >= stop; };
      EXPECT_EQ(f.call(command, args), kEscaped) << command << " stop " << stop;
      EXPECT_TRUE(f.rt.repaints.empty());
      // Stop 5 falls on the start of the first row of pass 2, so nothing is written yet; stop 7
      // comes after two finished rows. A stop in pass 1 leaves the screen untouched.
      const int kept = stop <= 4 ? 0 : stop - 5;  // pass-2 rows finished, memory order (bottom up)
      const std::vector<std::uint32_t> got = f.rt.picture(0);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * 3 + x;
          // Memory row 3 - y holds picture row y, so at stop 7 the rows y = 3 and y = 2 carry the
          // full result and the upper two the old picture.
          EXPECT_EQ(got[i], 3 - y < kept ? full[i] : before[i]) << command << " stop " << stop << " " << x << "," << y;
        }
      // The lambda refers to tests and stop, which end with this turn of the loop, so it must not
      // stay installed.
      f.rt.escape_source = nullptr;
    }
  }
}

}  // namespace
}  // namespace tessera
