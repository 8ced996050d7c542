// Two-tone pictures: the discriminant threshold, block thresholds and their
// smoothing, the window and whole-picture rules; and, for the whole family of
// threshold commands (two-tone, outline, thinning), the refusals, the fill
// before the read, the repaint and the working memory that cannot be had.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/alloc.hpp"
#include "host/parallel.hpp"
#include "host/status.hpp"
#include "mono/threshold.hpp"
#include "mono/twotone.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

constexpr std::int64_t kOmit = test::Fixture::kOmit;

std::uint32_t gray(int v) { return static_cast<std::uint32_t>(v) * 0x010101u; }

// Active screen 0 and source screen 3, both w x h; call() takes integer
// values, kOmit leaving a parameter out.
struct Fixture : test::Fixture {
  using test::Fixture::Fixture;
  // Gray levels of screen 3, rows top first.
  void levels(const std::vector<std::vector<int>>& rows) { gray_levels(3, rows); }
  // Screen 0 as text, rows top first: '#' the dark colour, '.' the light one.
  std::vector<std::string> result(std::uint32_t dark = 0, std::uint32_t light = 0xFFFFFF) {
    return marks(0, dark, light);
  }
};

// ---------------------------------------------------------------------------
// The discriminant threshold.

// Written the way it is defined: every candidate with its own pass over the
// histogram.
int reference_threshold(const mono::Histogram& h) {
  double best = -1000.0;
  int best_t = 0;
  for (int t = 1; t <= 254; ++t) {
    double na = 0, sa = 0, nb = 0, sb = 0;
    for (int v = 0; v < 256; ++v) {
      if (v < t) {
        na += h.count[v];
        sa += static_cast<double>(v) * h.count[v];
      } else {
        nb += h.count[v];
        sb += static_cast<double>(v) * h.count[v];
      }
    }
    const double n = na + nb;
    const double ma = na != 0 ? sa / na : 0.0, mb = nb != 0 ? sb / nb : 0.0, mt = (sa + sb) / n;
    const double s = (na / n) * ((ma - mt) * (ma - mt)) + (nb / n) * ((mb - mt) * (mb - mt));
    if (s > best) {
      best = s;
      best_t = t;
    }
  }
  return best_t;
}

TEST(DiscriminantThreshold, WorkedCases) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::uint32_t>> counts;  // level, count
    int want;
  };
  const Case cases[] = {
      {"50 and 200 in halves: ties go to the smallest t", {{50, 8}, {200, 8}}, 51},
      {"a single level", {{100, 9}}, 1},
      {"a single level 0", {{0, 9}}, 1},
      {"a single level 255", {{255, 3}}, 1},
      {"0 and 255", {{0, 1}, {255, 1}}, 1},
      {"253 and 255: the last candidate", {{253, 2}, {255, 2}}, 254},
      {"254 and 255: no candidate separates them", {{254, 2}, {255, 2}}, 1},
      {"three levels", {{10, 10}, {100, 1}, {200, 5}}, 101},
  };
  for (const Case& c : cases) {
    mono::Histogram h{};
    for (auto [level, count] : c.counts) h.count[level] = count;
    EXPECT_EQ(mono::discriminant_threshold(h), c.want) << c.what;
    EXPECT_EQ(reference_threshold(h), c.want) << c.what;
  }
}

TEST(DiscriminantThreshold, MatchesEveryCandidateEvaluated) {
  // Sparse, clustered and dense histograms; small and large counts.
  test::Prng rng(11);
  for (int round = 0; round < 600; ++round) {
    mono::Histogram h{};
    const int levels = 1 + static_cast<int>(rng.below(round % 3 == 0 ? 256 : 6));
    const int base = static_cast<int>(rng.below(256));
    const int spread = 1 + static_cast<int>(rng.below(round % 2 ? 256 : 20));
    const std::uint32_t scale = round % 5 == 0 ? 1000000 : 50;
    for (int k = 0; k < levels; ++k)
      h.count[(base + static_cast<int>(rng.below(static_cast<std::uint32_t>(spread)))) % 256] += 1 + rng.below(scale);
    ASSERT_EQ(mono::discriminant_threshold(h), reference_threshold(h)) << "round " << round;
  }
}

// ---------------------------------------------------------------------------
// Mono_TwoTone.

TEST(MonoTwoTone, OneBlockSplitsTwoLevels) {
  Fixture f(4, 2);
  f.levels({{50, 200, 50, 200}, {200, 50, 200, 50}});
  ASSERT_EQ(f.call("Mono_TwoTone", {3, 0xFFFFFF, 0, 0, 1}), kDone);
  EXPECT_EQ(f.result(), (std::vector<std::string>{"#.#.", ".#.#"}));
}

TEST(MonoTwoTone, UniformPictures) {
  struct Case {
    int level;
    char want;
  };
  for (const Case& c : {Case{0, '#'}, Case{1, '.'}, Case{128, '.'}, Case{255, '.'}}) {
    Fixture f(3, 3);
    f.levels({{c.level, c.level, c.level}, {c.level, c.level, c.level}, {c.level, c.level, c.level}});
    ASSERT_EQ(f.call("Mono_TwoTone", {3, 0xFFFFFF, 0, 0, 3}), kDone);
    EXPECT_EQ(f.result(), std::vector<std::string>(3, std::string(3, c.want))) << "level " << c.level;
  }
}

TEST(MonoTwoTone, TwoBlocksOnFiveByFiveShareTheMeanThreshold) {
  // Blocks 2 and 3 pixels wide and high (memory rows 0-1 and 2-4, i.e. the
  // picture's bottom two rows and top three). Raw thresholds 11, 21, 41, 91;
  // every smoothed threshold is floor(164 / 4) = 41.
  Fixture f(5, 5);
  f.levels({
      {40, 60, 90, 200, 90},  // top block row: left (40, 60) -> 41, right (90, 200) -> 91
      {60, 40, 200, 90, 200},
      {40, 40, 90, 90, 90},
      {10, 30, 20, 100, 20},  // bottom block row: left (10, 30) -> 11, right (20, 100) -> 21
      {30, 10, 100, 20, 100},
  });
  ASSERT_EQ(f.call("Mono_TwoTone", {3, 0xFFFFFF, 0, 0, 2}), kDone);
  EXPECT_EQ(f.result(), (std::vector<std::string>{"#....", ".#...", "##...", "###.#", "##.#."}));
}

TEST(MonoTwoTone, SmoothingCountsCornerEdgeAndInsideBlocks) {
  // 6 x 3, n = 3: blocks of 2 x 1 pixels. Each block holds (a, b), a < b, so
  // its raw threshold is a + 1. Raw thresholds by memory row (bottom first):
  //   20 60 30 / 90 40 70 / 50 80 10
  // Smoothed, floor(sum / count) over 4 in a corner, 6 on an edge, 9 inside:
  //   52 51 50 / 56 50 48 / 65 56 50
  // (210/4, 310/6, 200/4 / 340/6, 450/9, 290/6 / 260/4, 340/6, 200/4).
  const int a[3][3] = {{19, 59, 29}, {89, 39, 69}, {49, 79, 9}};
  const int b[3][3] = {{52, 60, 49}, {90, 50, 70}, {64, 80, 50}};
  Fixture f(6, 3);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      f.rt.set_pixel(3, 2 * i, 2 - j, gray(a[j][i]));
      f.rt.set_pixel(3, 2 * i + 1, 2 - j, gray(b[j][i]));
    }
  ASSERT_EQ(f.call("Mono_TwoTone", {3, 0xFFFFFF, 0, 0, 3}), kDone);
  EXPECT_EQ(f.result(), (std::vector<std::string>{
                            "##..#.",  // 49, 64 < 65 (a mean over 9 would give 28); 9 < 50, 50 not
                            "..#...",  // 39 < 50, 50 not
                            "#...##",  // 19 < 52, 52 not (210 / 4 = 52.5 floors); 29, 49 < 50
                        }));
}

TEST(MonoTwoTone, BlockCountsAreClampedIntoOneToTheSmallerSide) {
  // Mono_TwoTone_Thin with its defaults paints the same two-tone picture.
  for (const char* command : {"Mono_TwoTone", "Mono_TwoTone_Thin"}) {
    test::Prng rng(5);
    Fixture f(7, 4);
    test::random_picture(f.rt, 3, rng, 0);
    auto run = [&](std::int64_t n) {
      EXPECT_EQ(f.call(command, {3, 0xFFFFFF, 0, 0, n}), kDone) << command << " " << n;
      return f.rt.picture(0);
    };
    const auto one = run(1), four = run(4), three = run(3);
    EXPECT_NE(one, four) << "the picture must tell the block counts apart";
    EXPECT_NE(three, four);
    for (std::int64_t n : {kOmit, std::int64_t{0}, std::int64_t{-5}, std::int64_t{INT32_MIN}})
      EXPECT_EQ(run(n), one) << command << ": block count " << n << " acts as 1";
    for (std::int64_t n : {std::int64_t{5}, std::int64_t{7}, std::int64_t{INT32_MAX}})
      EXPECT_EQ(run(n), four) << command << ": block count " << n << " acts as min(W, H) = 4";
  }
}

// ---------------------------------------------------------------------------
// Mono_TwoTone_Average and Mono_TwoTone_Laplacian.

TEST(MonoTwoToneAverage, WholePictureMean) {
  Fixture f(4, 1);
  f.levels({{50, 150, 99, 101}});  // mean 100
  ASSERT_EQ(f.call("Mono_TwoTone_Average", {3, 0xFFFFFF, 0, 0, 0}), kDone);
  EXPECT_EQ(f.result(), (std::vector<std::string>{"#.#."}));

  Fixture black(3, 2);
  black.rt.set_picture(3, std::vector<std::uint32_t>(6, 0));
  ASSERT_EQ(black.call("Mono_TwoTone_Average", {3, 0xFFFFFF, 0x0000FF}), kDone);
  EXPECT_EQ(black.result(0x0000FF), std::vector<std::string>(2, "###")) << "mean 0: threshold 128, all dark";

  Fixture low(2, 1);
  low.levels({{0, 1}});  // mean 0 again: 1 < 128 as well
  ASSERT_EQ(low.call("Mono_TwoTone_Average", {3}), kDone);
  EXPECT_EQ(low.result(), (std::vector<std::string>{"##"}));
}

TEST(MonoTwoToneWindows, WorkedWindows) {
  const std::vector<std::vector<int>> spot = {{100, 100, 100}, {100, 10, 100}, {100, 100, 100}};
  const std::vector<std::vector<int>> bright = {{10, 10, 10}, {10, 100, 10}, {10, 10, 10}};
  struct Case {
    const char* command;
    std::vector<std::vector<int>> levels;
    std::vector<std::string> want;
    const char* why;
  };
  const Case cases[] = {
      {"Mono_TwoTone_Average",
       spot,
       {"...", ".#.", "..."},
       "centre: 810 / 9 = 90 > 10; corner: 310 / 4 = 77; edge 510 / 6 = 85"},
      {"Mono_TwoTone_Average",
       bright,
       {"###", "#.#", "###"},
       "centre 180 / 9 = 20 < 100; corner (30 + 100) / 4 = 32 > 10"},
      {"Mono_TwoTone_Laplacian", spot, {"...", ".#.", "..."}, "centre 810 - 90 = 720 > 10; corner 310 - 400 < 0"},
      {"Mono_TwoTone_Laplacian",
       bright,
       {"###", "#.#", "###"},
       "centre 180 - 900 = -720; corner 130 - 40 = 90 > 10; edge 150 - 60 = 90 > 10"},
  };
  for (const Case& c : cases) {
    Fixture f(3, 3);
    f.levels(c.levels);
    ASSERT_EQ(f.call(c.command, {3, 0xFFFFFF, 0, 0, 1}), kDone);
    EXPECT_EQ(f.result(), c.want) << c.command << ": " << c.why;
  }

  Fixture flat(4, 3);
  flat.rt.set_picture(3, std::vector<std::uint32_t>(12, gray(77)));
  for (std::int64_t r : {0, 1, 2, 9}) {
    ASSERT_EQ(flat.call("Mono_TwoTone_Laplacian", {3, 0xFFFFFF, 0, 0, r}), kDone);
    EXPECT_EQ(flat.result(), std::vector<std::string>(3, "....")) << "uniform: right-hand side 0, r " << r;
  }
}

// The window rules written directly: every window summed afresh.
std::vector<std::uint32_t> reference_window(const std::vector<std::uint32_t>& rgb, int w, int h, int r, bool average) {
  std::vector<std::int64_t> g(rgb.size());  // top row first
  for (std::size_t k = 0; k < rgb.size(); ++k)
    g[k] = (306 * (rgb[k] >> 16) + 601 * (rgb[k] >> 8 & 0xFF) + 117 * (rgb[k] & 0xFF)) >> 10;
  const bool whole = r <= 0 || (r >= w - 1 && r >= h - 1);
  std::vector<std::uint32_t> out(rgb.size(), 0xFFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::int64_t s = 0, k = 0;
      for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
          if (whole || (std::abs(xx - x) <= r && std::abs(yy - y) <= r)) {
            s += g[static_cast<std::size_t>(yy * w + xx)];
            ++k;
          }
      const std::int64_t v = g[static_cast<std::size_t>(y * w + x)];
      bool dark;
      if (average) {
        const std::int64_t m = s / k;
        dark = v < (m == 0 ? 128 : m);
      } else {
        dark = v < s - k * v;
      }
      if (dark) out[static_cast<std::size_t>(y * w + x)] = 0;
    }
  return out;
}

// Widths past a vector of pixels give runs of whole windows along the rows;
// the mostly white pictures give windows of level 255 only, the largest sums
// for their counts, and the mostly black ones windows whose mean is 0 around
// a bright pixel.
TEST(MonoTwoToneWindows, RunningSumsMatchWindowsSummedAfresh) {
  test::Prng rng(23);
  for (const std::string command : {"Mono_TwoTone_Average", "Mono_TwoTone_Laplacian"})
    for (int w : {1, 2, 5, 9, 40, 77})
      for (int h : {1, 3, 8})
        for (int r : {-1, 0, 1, 2, 3, 4, 7, 8, 9, 16})
          for (const int ground : {-1, 255, 0}) {
            Fixture f(w, h);
            const bool average = command.ends_with("Average");
            if (ground >= 0) {
              std::vector<std::vector<int>> rows(static_cast<std::size_t>(h), std::vector<int>(w, ground));
              if (ground == 0)
                rows[rng.below(h)][rng.below(w)] = 128 + static_cast<int>(rng.below(128));
              else
                for (auto& row : rows)
                  for (int& v : row) v = rng.below(16) == 0 ? static_cast<int>(rng.below(256)) : ground;
              f.levels(rows);
            } else {
              // Few gray levels for Laplacian, so that both outcomes occur.
              test::random_picture(f.rt, 3, rng, average ? 0 : 3);
            }
            ASSERT_EQ(f.call(command, {3, 0xFFFFFF, 0, 0, r}), kDone);
            ASSERT_EQ(f.rt.picture(0), reference_window(f.rt.picture(3), w, h, r, average))
                << command << " " << w << " x " << h << " r " << r << " ground " << ground;
          }
}

TEST(MonoTwoToneWindows, RadiusCoveringThePictureActsAsTheWholePicture) {
  test::Prng rng(8);
  for (const std::string command : {"Mono_TwoTone_Average", "Mono_TwoTone_Laplacian"}) {
    Fixture f(6, 4);
    test::random_picture(f.rt, 3, rng, 4);
    ASSERT_EQ(f.call(command, {3, 0xFFFFFF, 0, 0, 0}), kDone);
    const auto whole = f.rt.picture(0);
    for (std::int64_t r : {std::int64_t{5}, std::int64_t{6}, std::int64_t{INT32_MAX}, std::int64_t{INT32_MIN}}) {
      ASSERT_EQ(f.call(command, {3, 0xFFFFFF, 0, 0, r}), kDone);
      EXPECT_EQ(f.rt.picture(0), whole) << command << " r " << r;
    }
    ASSERT_EQ(f.call(command, {3, 0xFFFFFF, 0, 0, 4}), kDone);
    EXPECT_EQ(f.rt.picture(0), reference_window(f.rt.picture(3), 6, 4, 4, command.ends_with("Average")))
        << command << ": r = 4 reaches H - 1 but not W - 1, so the window rule holds";
  }
}

TEST(MonoTwoToneLaplacian, WholePictureSumIsWide) {
  // 3000 x 3000 white with one black pixel: S = 255 x (9000000 - 1) does not
  // fit in 32 bits. The black pixel has 0 < S and is dark; white pixels have
  // S - 255 W H = -255 and stay light.
  Runtime rt;
  rt.add_screen(0, 3000, 3000);
  rt.add_screen(3, 3000, 3000);
  rt.set_active(0);
  rt.set_pixel(3, 1234, 567, 0);
  ASSERT_EQ(rt.call("Mono_TwoTone_Laplacian", {Arg::val(3)}), kDone);
  EXPECT_EQ(rt.pixel(0, 1234, 567), 0u);
  EXPECT_EQ(rt.pixel(0, 1235, 567), 0xFFFFFFu);
  EXPECT_EQ(rt.pixel(0, 0, 0), 0xFFFFFFu);
}

// ---------------------------------------------------------------------------
// The frame of every threshold command: two-tone, outline and thinning.

struct CommandCall {
  const char* command;
  std::vector<std::int64_t> params;  // the source id first
  int allocations;                   // working blocks it takes
  bool fills_first;                  // the fill comes before the allocation
};

const std::vector<CommandCall>& family() {
  static const std::vector<CommandCall> calls = {
      {"Mono_TwoTone", {3, 0x102030, 0x405060, 0, 2}, 3, false},
      {"Mono_TwoTone_Average", {3, 0x102030, 0x405060, 0, 1}, 1, false},
      {"Mono_TwoTone_Laplacian", {3, 0x102030, 0x405060, 0, 0}, 1, false},
      {"Mono_Outline", {3, 0x102030, 0x405060, 0, 16}, 1, true},
      {"Mono_TwoTone_Thin", {3, 0x102030, 0x405060, 0, 2, 0, 1, 1, 2}, 3, false},
      {"Mono_TwoTone_Thin", {3, 0x102030, 0x405060, 0, 2, 10, 2, 1, 0}, 4, false},
      // Growing with no repetition changes nothing and takes no copy.
      {"Mono_TwoTone_Thin", {3, 0x102030, 0x405060, 0, 2, 3, 0, 0, 1}, 3, false},
  };
  return calls;
}

std::vector<std::int64_t> with_source(std::vector<std::int64_t> params, int source) {
  params[0] = source;
  return params;
}

TEST(MonoThresholdFamily, FillsThenReadsAndRepaintsOnce) {
  // GDI colour of the light colour 0x102030.
  const std::uint32_t light_gdi = 0x10 | 0x20 << 8 | 0x30 << 16;
  for (const CommandCall& call : family()) {
    // From another screen: a two-tone result, the light colour current.
    Fixture f(5, 4);
    test::Prng rng(2);
    test::random_picture(f.rt, 3, rng, 2);
    ASSERT_EQ(f.call(call.command, call.params), kDone) << call.command;
    EXPECT_EQ(f.rt.screen(0)->current_color, light_gdi) << call.command;
    ASSERT_EQ(f.rt.repaints.size(), 2u) << call.command << ": the fill's repaint and the final one";
    EXPECT_FALSE(f.rt.repaints[0].whole);
    EXPECT_EQ(f.rt.repaints[1].screen, 0);
    EXPECT_TRUE(f.rt.repaints[1].whole);

    // The source is the active screen: it is read after the fill, so the
    // result is uniform, and the status is 0.
    Fixture g(5, 4);
    test::random_picture(g.rt, 0, rng, 0);
    ASSERT_EQ(g.call(call.command, with_source(call.params, 0)), kDone) << call.command;
    EXPECT_EQ(g.rt.picture(0), std::vector<std::uint32_t>(20, 0x102030u)) << call.command;
    EXPECT_EQ(g.rt.screen(0)->current_color, light_gdi) << call.command;
  }

  // Light colour black: a blank active screen is level 0, below every
  // two-tone threshold, so the whole picture turns the dark colour.
  for (const char* command : {"Mono_TwoTone", "Mono_TwoTone_Average"}) {
    Fixture g(3, 2);
    ASSERT_EQ(g.call(command, {0, 0x000000, 0x00FF00}), kDone);
    EXPECT_EQ(g.rt.picture(0), std::vector<std::uint32_t>(6, 0x00FF00u)) << command;
  }
}

TEST(MonoThresholdFamily, WorkingMemoryUnavailable) {
  for (const CommandCall& call : family()) {
    const long allocations = test::allocation_failure_loop(
        [&](long n) {
          Fixture f(6, 4);
          test::Prng rng(3);
          test::random_picture(f.rt, 3, rng, 0);
          test::random_picture(f.rt, 0, rng, 0);
          const test::Snapshot before = test::snapshot(f.rt, {0, 3}, {});
          const std::uint32_t colour = f.rt.screen(0)->current_color;
          FailNthAlloc fail(n);
          const std::int32_t status = f.call(call.command, call.params);
          if (!fail.fired()) {
            EXPECT_EQ(status, kDone);
            return false;
          }
          EXPECT_EQ(status, kNoMemory) << call.command << " failing allocation " << n;
          if (call.fills_first) {
            EXPECT_EQ(f.rt.picture(0), std::vector<std::uint32_t>(24, 0x102030u)) << "filled before the -3";
            EXPECT_EQ(test::snapshot(f.rt, {3}, {}).screens[0], before.screens[1]) << "the source is untouched";
            EXPECT_EQ(f.rt.repaints.size(), 1u) << "only the fill's own repaint";
            if (f.rt.repaints.size() == 1u) {
              EXPECT_FALSE(f.rt.repaints[0].whole);
            }
          } else {
            EXPECT_EQ(test::snapshot(f.rt, {0, 3}, {}), before) << call.command << ": nothing written before -3";
            EXPECT_TRUE(f.rt.repaints.empty()) << call.command;
            EXPECT_EQ(f.rt.screen(0)->current_color, colour) << call.command;
          }
          return true;
        },
        call.command);
    EXPECT_EQ(allocations, call.allocations) << call.command << ": allocations made";
  }
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// The select paint against the rule it stands for, over counts that leave
// every tail length after the vectors and thresholds past both ends; and the
// block kernel (one-pass histograms, select paint) against the blocks done
// the straightforward way: each block's histogram from its pixels, the
// threshold of reference_threshold, the smoothing summed afresh, the paint
// pixel by pixel.
TEST(MonoTwoToneKernels, SelectPaintMatchesThePixelRule) {
  test::Prng rng(23);
  for (int count = 0; count <= 70; ++count) {
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(count));
    for (auto& v : levels) v = static_cast<std::uint8_t>(rng.below(256));
    for (const int t : {-1, 0, 1, 100, 255, 256, 1000}) {
      std::vector<std::uint8_t> bgr(3 * levels.size()), want;
      for (auto& v : bgr) v = static_cast<std::uint8_t>(rng.below(256));
      want = bgr;
      for (std::size_t x = 0; x < levels.size(); ++x)
        if (levels[x] < t) want[3 * x] = 0x33, want[3 * x + 1] = 0x22, want[3 * x + 2] = 0x11;
      std::vector<std::uint8_t> both = bgr, want_both(bgr.size());
      for (std::size_t x = 0; x < levels.size(); ++x) {
        const bool below = levels[x] < t;
        want_both[3 * x] = below ? 0x33 : 0x66;
        want_both[3 * x + 1] = below ? 0x22 : 0x55;
        want_both[3 * x + 2] = below ? 0x11 : 0x44;
      }
      mono::paint_dark_below(levels.data(), count, t, 0x112233, bgr.data());
      ASSERT_EQ(bgr, want) << "count " << count << " threshold " << t;
      mono::paint_two_colours(levels.data(), count, t, 0x445566, 0x112233, both.data());
      ASSERT_EQ(both, want_both) << "both colours: count " << count << " threshold " << t;
    }
  }
}

TEST(MonoTwoToneKernels, BlocksMatchTheStraightforwardForm) {
  test::Prng rng(29);
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{1, 1}, Size{9, 5}, Size{7, 3}, Size{80, 70}, Size{130, 41}}) {
    const int w = size.w, h = size.h;
    std::vector<std::uint8_t> src(static_cast<std::size_t>(row_stride(w)) * h);
    for (auto& v : src) v = static_cast<std::uint8_t>(rng.below(4) == 0 ? 200 : rng.below(120));
    const ConstPixelView in{src.data(), w, h, row_stride(w)};
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(w) * h);
    mono::read_gray_plane(in, 0, gray.data());
    for (const int n : {1, 2, 3, 7, std::min(w, h)}) {
      if (n > 9 && n == std::min(w, h)) continue;  // one-pixel-wide blocks only on the small pictures
      if (n > std::min(w, h)) continue;
      const mono::BlockGrid grid = mono::block_grid(w, h, n);
      std::vector<int> raw(static_cast<std::size_t>(n) * n);
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          mono::Histogram hist{};
          for (int y = grid.y_begin(j); y < grid.y_end(j); ++y)
            for (int x = grid.x_begin(i); x < grid.x_end(i); ++x)
              ++hist.count[gray[static_cast<std::size_t>(y) * w + x]];
          raw[static_cast<std::size_t>(j) * n + i] = reference_threshold(hist);
        }
      std::vector<std::uint8_t> want = src;
      const PixelView want_view{want.data(), w, h, row_stride(w)};
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          int t = raw[static_cast<std::size_t>(j) * n + i];
          if (n > 1) {
            int sum = 0, cells = 0;
            for (int jj = std::max(j - 1, 0); jj <= std::min(j + 1, n - 1); ++jj)
              for (int ii = std::max(i - 1, 0); ii <= std::min(i + 1, n - 1); ++ii, ++cells)
                sum += raw[static_cast<std::size_t>(jj) * n + ii];
            t = sum / cells;
          }
          for (int y = grid.y_begin(j); y < grid.y_end(j); ++y)
            for (int x = grid.x_begin(i); x < grid.x_end(i); ++x)
              if (gray[static_cast<std::size_t>(y) * w + x] < t) put_pixel_rgb(want_view.at(x, y), 0x123456);
        }
      std::vector<std::uint8_t> got = src, g2(gray.size()), r(raw.size()), sm(raw.size());
      mono::two_tone_blocks(in, {got.data(), w, h, row_stride(w)}, 0, n, 0x123456, g2.data(), r.data(), sm.data());
      ASSERT_EQ(got, want) << w << " x " << h << ", " << n << " blocks";
      if (n == 1) {
        // Every pixel written, the light ones too: from a screen of other
        // bytes, the picture of a screen filled with the light colour.
        std::vector<std::uint8_t> filled = src, whole(src.size(), 0xA5);
        const PixelView filled_view{filled.data(), w, h, row_stride(w)};
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            put_pixel_rgb(filled_view.at(x, y),
                          gray[static_cast<std::size_t>(y) * w + x] < raw[0] ? 0x123456u : 0xFEDCBAu);
        std::vector<std::uint32_t> pairs(mono::kLevelPairs, 7);
        mono::two_tone_whole(in, {whole.data(), w, h, row_stride(w)}, 0, 0xFEDCBA, 0x123456, g2.data(), pairs);
        ASSERT_EQ(g2, gray) << w << " x " << h;
        for (int y = 0; y < h; ++y)
          ASSERT_TRUE(std::equal(whole.begin() + y * row_stride(w), whole.begin() + y * row_stride(w) + 3 * w,
                                 filled.begin() + y * row_stride(w)))
              << w << " x " << h << ", row " << y;
      }
    }
  }
}

// The whole-picture kernel against the blocks' path on a screen filled with
// the light colour, for every gray mode, widths that leave an odd level and
// a tail after the 8-byte steps, several workers (each with its own
// counters) and pictures of few levels, whose pairs repeat; and in place.
TEST(MonoTwoToneKernels, WholePictureMatchesTheBlocksOnAFilledScreen) {
  test::Prng rng(31);
  const std::uint32_t light = 0x2468AC, dark = 0x13579B;
  for (const int workers : {1, 3}) {
    ScopedWorkers split(workers);
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{16, 9}, std::pair{33, 20}})
      for (int mode = 0; mode <= 7; ++mode) {
        const ptrdiff_t stride = row_stride(w);
        std::vector<std::uint8_t> src(static_cast<std::size_t>(stride) * h);
        const std::uint32_t spread = mode == 3 ? 3 : 256;
        for (auto& v : src) v = static_cast<std::uint8_t>(rng.below(spread) * (spread == 3 ? 100 : 1));
        const ConstPixelView in{src.data(), w, h, stride};
        std::vector<std::uint8_t> want(src.size(), 0), gray(static_cast<std::size_t>(w) * h);
        const PixelView want_view{want.data(), w, h, stride};
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) put_pixel_rgb(want_view.at(x, y), light);
        std::uint8_t raw[1], smoothed[1];
        mono::two_tone_blocks(in, want_view, mode, 1, dark, gray.data(), raw, smoothed);

        std::vector<std::uint8_t> got(src.size(), 0);
        std::vector<std::uint32_t> pairs(mono::kLevelPairs);
        mono::two_tone_whole(in, {got.data(), w, h, stride}, mode, light, dark, gray.data(), pairs);
        ASSERT_EQ(got, want) << w << " x " << h << ", mode " << mode << ", " << workers << " workers";

        std::vector<std::uint8_t> same = src;
        mono::two_tone_whole(as_const(PixelView{same.data(), w, h, stride}), {same.data(), w, h, stride}, mode, light,
                             dark, gray.data(), pairs);
        for (int y = 0; y < h; ++y)
          ASSERT_TRUE(
              std::equal(same.begin() + y * stride, same.begin() + y * stride + 3 * w, want.begin() + y * stride))
              << "in place: " << w << " x " << h << ", mode " << mode << ", row " << y;
      }
  }
}

// Mono_TwoTone with one block paints every pixel; when repaints do nothing
// and the source is another screen the paint's light pixels stand for the
// fill. Either way the screens, the current colour and the repaints are
// those of the fill followed by the dark pixels.
TEST(MonoTwoTone, OneBlockGivesTheFilledScreensPicture) {
  test::Prng rng(37);
  const std::uint32_t light_gdi = 0x10 | 0x20 << 8 | 0x30 << 16;
  for (const std::int16_t update : {1, 0})
    for (const int workers : {1, 4}) {
      ScopedWorkers split(workers);
      Fixture f(9, 6);
      test::random_picture(f.rt, 3, rng, 3);
      test::random_picture(f.rt, 0, rng, 0);
      f.rt.screen(0)->update_flag = update;
      ASSERT_EQ(f.call("Mono_TwoTone", {3, 0x102030, 0x405060, 0, 1}), kDone);
      // Mono_TwoTone_Thin without clean-up paints its own two-tone picture,
      // pixel by pixel after its fill.
      Fixture thin(9, 6);
      thin.rt.set_picture(3, f.rt.picture(3));
      ASSERT_EQ(thin.call("Mono_TwoTone_Thin", {3, 0x102030, 0x405060, 0, 1}), kDone);
      EXPECT_EQ(f.rt.picture(0), thin.rt.picture(0)) << "update flag " << update << ", " << workers << " workers";
      EXPECT_EQ(f.rt.screen(0)->current_color, light_gdi);
      if (update != 0) {
        ASSERT_EQ(f.rt.repaints.size(), 2u) << "the fill's repaint and the final one";
        EXPECT_FALSE(f.rt.repaints[0].whole);
        EXPECT_TRUE(f.rt.repaints[1].whole);
      } else {
        EXPECT_TRUE(f.rt.repaints.empty());
      }

      // The source is the active screen: read after the fill, uniform.
      Fixture same(9, 6);
      test::random_picture(same.rt, 0, rng, 0);
      same.rt.screen(0)->update_flag = update;
      ASSERT_EQ(same.call("Mono_TwoTone", {0, 0x102030, 0x405060, 0, 1}), kDone);
      EXPECT_EQ(same.rt.picture(0), std::vector<std::uint32_t>(54, 0x102030u)) << "update flag " << update;
      ASSERT_EQ(same.call("Mono_TwoTone", {0, 0x000000, 0x405060, 0, 1}), kDone);
      EXPECT_EQ(same.rt.picture(0), std::vector<std::uint32_t>(54, 0x405060u)) << "black light: every pixel dark";
    }
}

// With one block the command's own memory (the gray plane with the pair
// counters, the two tables) gives -3 with nothing written when it cannot be
// had; the further workers' counters are room it can do without, and one
// worker then counts everything into the same picture.
TEST(MonoTwoTone, OneBlockWithoutMemory) {
  for (const int workers : {1, 3}) {
    ScopedWorkers split(workers);
    Fixture f(8, 5);
    test::Prng rng(41);
    test::random_picture(f.rt, 3, rng, 0);
    ASSERT_EQ(f.call("Mono_TwoTone", {3, 0x102030, 0x405060, 0, 1}), kDone);
    const auto want = f.rt.picture(0);
    for (long n = 1;; ++n) {
      Fixture g(8, 5);
      g.rt.set_picture(3, f.rt.picture(3));
      const test::Snapshot before = test::snapshot(g.rt, {0, 3}, {});
      FailNthAlloc fail(n);
      const std::int32_t status = g.call("Mono_TwoTone", {3, 0x102030, 0x405060, 0, 1});
      if (!fail.fired()) break;
      if (n <= 3) {
        EXPECT_EQ(status, kNoMemory) << "allocation " << n;
        EXPECT_EQ(test::snapshot(g.rt, {0, 3}, {}), before) << "allocation " << n;
      } else {
        EXPECT_EQ(status, kDone) << "allocation " << n;
        EXPECT_EQ(g.rt.picture(0), want) << "allocation " << n << ", " << workers << " workers";
      }
    }
  }
}

}  // namespace
}  // namespace tessera
