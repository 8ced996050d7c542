// Partial grayscale and the artistic view; the focus blur's size table,
// copies, refusals and Escape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <tessera/runtime.hpp>

#include "effect/bokeh.hpp"
#include "effect/common.hpp"
#include "effect/tone.hpp"
#include "host/status.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

std::uint32_t rgb(int r, int g, int b) { return static_cast<std::uint32_t>(r << 16 | g << 8 | b); }
std::uint32_t gray_of(std::uint32_t p) {
  const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
  return static_cast<std::uint32_t>((601 * g + 306 * r + 117 * b) >> 10) * 0x010101u;
}

TEST(EffectPartialGrayscale, SelectionCases) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    std::uint32_t pixel;
    bool kept;
  };
  auto ref = [](int mode, int r, int g, int b, int t) {
    return std::vector<Arg>{Arg::val(3), Arg::val(mode), Arg::val(r), Arg::val(g),
                            Arg::val(b), Arg::val(t),    Arg::val(t), Arg::val(t)};
  };
  const Case cases[] = {
      {"defaults: black stays", {}, 0, true},
      {"defaults: the rest grays", {}, rgb(1, 0, 0), false},
      {"inside the box and red-dominant", ref(0, 200, 30, 30, 60), rgb(180, 60, 40), true},
      {"green beyond the box", ref(0, 200, 30, 30, 60), rgb(250, 200, 30), false},
      {"inside but green-dominant", ref(0, 200, 30, 30, 200), rgb(100, 150, 20), false},
      {"class 4: green and blue above red", ref(0, 50, 200, 200, 20), rgb(40, 210, 190), true},
      {"class 4: red too high", ref(0, 50, 200, 200, 20), rgb(60, 190, 180), true},
      {"class 4: blue below red", ref(0, 50, 200, 200, 200), rgb(60, 190, 50), false},
      {"gray reference, mode 1: inside grays", ref(1, 100, 100, 100, 10), rgb(105, 95, 99), false},
      {"gray reference, mode 1: outside kept", ref(1, 100, 100, 100, 10), rgb(120, 95, 99), true},
      {"huge tolerances do not wrap", ref(0, 2147483647, 0, 0, 2147483647), rgb(255, 0, 0), true},
  };
  for (const Case& c : cases) {
    test::Fixture f(1, 1);
    f.rt.set_pixel(3, 0, 0, c.pixel);
    ASSERT_EQ(f.call("Effect_Partial_Grayscale", c.args), kDone) << c.what;
    EXPECT_EQ(f.rt.pixel(0, 0, 0), c.kept ? c.pixel : gray_of(c.pixel)) << c.what;
    EXPECT_FALSE(f.rt.repaints.empty());
  }
}

TEST(EffectPartialGrayscale, ToneCurves) {
  // 1000 is the identity; 500 squares, rounded half up; 0 and below clamp.
  const mono::LevelMap id = effect::tone_curve(1000), sq = effect::tone_curve(500);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(id[v], v);
    EXPECT_EQ(sq[v], static_cast<int>(255 * std::pow(v / 255.0, 2) + 0.5)) << v;
  }
  EXPECT_EQ(sq[128], 64);
  const mono::LevelMap zero = effect::tone_curve(0), negative = effect::tone_curve(-500);
  EXPECT_EQ(zero[0], 0);
  EXPECT_EQ(zero[200], 0);
  EXPECT_EQ(zero[255], 255);
  EXPECT_EQ(negative[0], 255) << "0^-2 is infinite: clamped";
  EXPECT_EQ(negative[255], 255);
  EXPECT_EQ(negative[128], 255);
  // In place, with a red curve tinting the gray.
  test::Fixture f(2, 1);
  f.rt.set_pixel(0, 0, 0, rgb(10, 200, 30));
  f.rt.set_pixel(0, 1, 0, 0);
  ASSERT_EQ(f.call("Effect_Partial_Grayscale", {Arg::val(0), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(),
                                                Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(500)}),
            kDone);
  const int y = (601 * 200 + 306 * 10 + 117 * 30) >> 10;
  EXPECT_EQ(f.rt.pixel(0, 0, 0), rgb(sq[y], y, y));
  EXPECT_EQ(f.rt.pixel(0, 1, 0), 0u);
}

TEST(EffectArtisticView, DiscTableIsTheDiscsInOrder) {
  const int sizes[] = {9, 21, 37, 69, 97, 137, 177, 221};
  const int radii[] = {2, 5, 10, 20, 29, 41, 53, 68};
  for (int sel = 0; sel <= 7; ++sel) {
    std::set<std::pair<int, int>> prefix, disc;
    for (int e = 0; e < effect::disc_entries(sel); ++e) prefix.insert({effect::kDisc[e].dx, effect::kDisc[e].dy});
    for (int dy = -9; dy <= 9; ++dy)
      for (int dx = -9; dx <= 9; ++dx)
        if (dx * dx + dy * dy <= radii[sel]) disc.insert({dx, dy});
    EXPECT_EQ(effect::disc_entries(sel), sizes[sel]);
    EXPECT_EQ(prefix, disc) << "selector " << sel;
  }
  EXPECT_EQ(effect::disc_entries(8), 9);
  EXPECT_EQ(effect::disc_entries(-1), 9);
}

TEST(EffectArtisticView, ModeOfTheDiscWithTiesToTheFirst) {
  // Flat pictures: level 0 reproduces, the default level 5 posterises; no repaint.
  test::Fixture f(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) f.rt.set_pixel(3, x, y, rgb(100, 40, 255));
  ASSERT_EQ(f.call("Effect_ArtisticView", {Arg::val(3), Arg::omit(), Arg::val(0), Arg::val(0)}), kDone);
  for (std::uint32_t p : f.rt.picture(0)) EXPECT_EQ(p, rgb(100, 40, 255));
  ASSERT_EQ(f.call("Effect_ArtisticView", {Arg::val(3), Arg::omit(), Arg::omit(), Arg::val(0)}), kDone);
  for (std::uint32_t p : f.rt.picture(0)) EXPECT_EQ(p, rgb(95, 31, 255));
  EXPECT_TRUE(f.rt.repaints.empty());
  // A 3 x 1 row a, b, b in the 3 x 3 square: pixel 0 sees a (entry 1) then b
  // (entry 2, (1, 0)); counts 1, 1: a first. Pixel 1 sees b, b... b wins.
  // Pixel 2 sees b, a... the first b wins. Selector 0 and 8 are the square.
  for (std::int32_t sel : {0, 8}) {
    test::Fixture g(3, 1);
    g.rt.set_pixel(3, 0, 0, rgb(10, 10, 10));
    g.rt.set_pixel(3, 1, 0, rgb(200, 0, 0));
    g.rt.set_pixel(3, 2, 0, rgb(0, 200, 0));  // luminance 117: differs from (200, 0, 0) at 59
    ASSERT_EQ(g.call("Effect_ArtisticView", {Arg::val(3), Arg::val(sel), Arg::val(0), Arg::val(0)}), kDone);
    EXPECT_EQ(g.rt.pixel(0, 0, 0), rgb(10, 10, 10));
    EXPECT_EQ(g.rt.pixel(0, 1, 0), rgb(200, 0, 0));
    EXPECT_EQ(g.rt.pixel(0, 2, 0), rgb(0, 200, 0));
  }
  // Two neighbours of one luminance outvote the pixel.
  test::Fixture g(3, 1);
  g.rt.set_pixel(3, 0, 0, rgb(0, 200, 0));
  g.rt.set_pixel(3, 1, 0, rgb(10, 10, 10));
  g.rt.set_pixel(3, 2, 0, rgb(0, 200, 0));
  ASSERT_EQ(g.call("Effect_ArtisticView", {Arg::val(3), Arg::val(0), Arg::val(0), Arg::val(0)}), kDone);
  EXPECT_EQ(g.rt.pixel(0, 1, 0), rgb(0, 200, 0));
}

TEST(EffectPuntBokeh, SizeTable) {
  struct Case {
    std::int32_t k, f, d, pl, pu;
    int v, want;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0, 0, 0},          {1, 0, 0, 0, 0, 1, 1},
      {1, 0, 0, 0, 0, 255, 1},        {100, 0, 0, 0, 0, 255, 100},
      {100, 0, 0, 0, 0, 128, 51},     {100, 128, 10, 0, 0, 118, 0},
      {100, 128, 10, 0, 0, 138, 0},   {100, 128, 10, 0, 0, 139, 1},
      {100, 128, 10, 0, 0, 0, 48},    {100, 0, 0, 0, -20, 255, 10},
      {100, 0, 0, 0, -9, 255, 10},    {100, 0, 0, 0, 20, 255, 100},
      {100, 255, 0, -20, 0, 0, 10},   {100, 0, 256, 0, 0, 255, 0},
      {100, -300, 256, 0, 0, 0, 100}, {100, -2000000000, 2000000000, 0, 0, 5, 100},  // divisor 1, n = 500
  };
  for (const Case& c : cases)
    EXPECT_EQ(effect::bokeh_sizes(c.k, c.f, c.d, c.pl, c.pu)[c.v], c.want)
        << "k " << c.k << " F " << c.f << " D " << c.d << " pl " << c.pl << " pu " << c.pu << " v " << c.v;
}

struct Bokeh {
  test::Fixture f{6, 5};
  explicit Bokeh(std::uint32_t depth = 0x000001) {
    test::Prng rng(17);
    test::random_picture(f.rt, 3, rng, 0);
    f.add_screen(25, 8, 30, 0xFFFFFF);  // every shape a full box
    f.add_screen(26, 6, 5, depth);
  }
  std::int32_t call(std::vector<Arg> extra = {}) {
    std::vector<Arg> a = {Arg::val(3), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(),
                          Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(0)};
    for (std::size_t k = 0; k < extra.size(); ++k)
      if (extra[k].kind != Arg::Kind::Omitted) a[k] = extra[k];
    return f.call("Effect_Punt_Bokeh", a);
  }
};

TEST(EffectPuntBokeh, DefaultsSoftenWithTheSize1ShapeAndTheBandCopies) {
  Bokeh b;
  ASSERT_EQ(b.call(), kDone);
  // Size 1 everywhere: each pixel the 3 x 3 log mean of its inside neighbours.
  const effect::LightTable t = effect::light_table(20);
  const std::vector<std::uint32_t> src = b.f.rt.picture(3);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      std::uint32_t want = 0;
      for (int c = 0; c < 3; ++c) {
        effect::LogMean m;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= 6 || ny >= 5) continue;
            m.add(t, 255, static_cast<int>(src[static_cast<std::size_t>(ny) * 6 + nx] >> (8 * c) & 0xFF));
          }
        want |= static_cast<std::uint32_t>(m.result(t, 0)) << (8 * c);
      }
      EXPECT_EQ(b.f.rt.pixel(0, x, y), want) << x << "," << y;
    }
  // Depth 0 everywhere lies in the band: a copy, and no seam is softened.
  for (std::int32_t seam : {0, 3}) {
    Bokeh in_focus(0);
    ASSERT_EQ(in_focus.call({Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(),
                             Arg::omit(), Arg::omit(), Arg::val(seam)}),
              kDone);
    EXPECT_EQ(in_focus.f.rt.picture(0), in_focus.f.rt.picture(3));
  }
}

TEST(EffectPuntBokeh, RefusalsInTheirOrderAndEscape) {
  struct Case {
    const char* what;
    int depth_w, depth_palette, sheet_palette;
    std::int32_t source, sheet, depth, want;
  };
  const Case cases[] = {
      {"depth names no screen", 6, 0, 0, 3, 25, 9, kUnsuitable},
      {"depth wider", 7, 0, 0, 3, 25, 26, kSizeMismatch},
      {"palette depth", 6, 1, 0, 3, 25, 26, kUnsuitable},
      {"depth before the active source", 7, 0, 0, 0, 25, 26, kSizeMismatch},
      {"the active source before the sheet", 6, 0, 0, 0, 9, 26, kSourceIsActive},
      {"sheet names no screen", 6, 0, 0, 3, 9, 26, kUnsuitable},
      {"palette sheet", 6, 0, 1, 3, 25, 26, kUnsuitable},
  };
  for (const Case& c : cases) {
    Bokeh b;
    b.f.add_screen(26, c.depth_w, 5, 1).palette_mode = c.depth_palette;
    b.f.rt.screen(25)->palette_mode = c.sheet_palette;
    const test::Snapshot before = b.f.snapshot();
    EXPECT_EQ(b.call({Arg::val(c.source), Arg::val(c.sheet), Arg::val(c.depth)}), c.want) << c.what;
    EXPECT_EQ(b.f.snapshot(), before) << c.what;
  }
  // A sheet too small for its shapes reads black beyond it.
  Bokeh small;
  small.f.add_screen(25, 1, 1, 0xFFFFFF);
  EXPECT_EQ(small.call({Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(100)}), kDone);
  // Escape at the first gather row: nothing written, no repaint.
  Bokeh b;
  b.f.rt.escape_down = true;
  const test::Snapshot before = b.f.snapshot();
  EXPECT_EQ(b.call(), kEscaped);
  EXPECT_EQ(b.f.snapshot(), before);
  EXPECT_TRUE(b.f.rt.repaints.empty());
}

}  // namespace
}  // namespace tessera
