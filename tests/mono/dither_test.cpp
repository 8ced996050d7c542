// Two-tone dithering: the kernel and matrix tables, one small picture per
// kernel, the worked numbers, fill before read, refusals and the memory path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "host/alloc.hpp"
#include "host/pixels.hpp"
#include "host/status.hpp"
#include "mono/diffusion.hpp"
#include "mono/dither.hpp"
#include "mono/dither_tables.hpp"
#include "support/test_support.hpp"

namespace tessera {
namespace {

using mono::kDiffusionKernels;
using mono::kThresholdMatrices;

std::uint32_t gray(int g) { return static_cast<std::uint32_t>(g) * 0x010101u; }

// Screens 3 (source) and 0 (active), w x h.
struct Dither : test::Fixture {
  using test::Fixture::Fixture;
  // Source gray levels, top row first.
  void set_gray(const std::vector<std::vector<int>>& rows) { gray_levels(3, rows); }
  void fill_gray(int g) {
    const ScreenRecord& s = *rt.screen(3);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) rt.set_pixel(3, x, y, gray(g));
  }
  std::int32_t diffuse(std::vector<Arg> args) { return rt.call("Mono_Error_Diffusion", args); }
  std::int32_t pattern(std::vector<Arg> args) { return rt.call("Mono_PatternDither", args); }
  // The active screen as rows of '#' (the dark colour) and '.' (the light
  // colour), top row first; '?' marks any other colour.
  std::vector<std::string> marks(std::uint32_t light = 0xFFFFFF, std::uint32_t dark = 0) {
    return test::Fixture::marks(0, dark, light);
  }
};

std::vector<Arg> with_kernel(std::int32_t kernel, std::int32_t direction = 0) {
  return {Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(kernel), Arg::val(direction)};
}

TEST(DitherTables, KernelWeightsSumToTheirDivisorAndFitTheirRows) {
  for (const mono::DiffusionKernel& k : kDiffusionKernels) {
    int sum = 0, reach = 0, last_row = 0;
    for (const mono::DiffusionTap& t : k.taps) {
      sum += t.weight;
      reach = std::max(reach, std::abs(static_cast<int>(t.dx)));
      last_row = std::max(last_row, static_cast<int>(t.row));
      EXPECT_TRUE(t.row > 0 || t.dx > 0) << k.name << ": row 0 only feeds pixels to the right";
    }
    EXPECT_EQ(sum, k.divisor) << k.name;
    EXPECT_EQ(reach, k.reach) << k.name;
    EXPECT_EQ(last_row + 1, k.rows) << k.name;
    switch (k.scale) {
      case mono::ErrorScale::Shift: EXPECT_EQ(1 << k.shift, k.divisor) << k.name; break;
      case mono::ErrorScale::Divide: EXPECT_EQ(k.shift, 0) << k.name; break;
      case mono::ErrorScale::Carry: EXPECT_EQ(k.taps.size(), 1u) << k.name; break;
    }
  }
  const int divisors[] = {16, 48, 32, 4, 16, 32, 42, 1, 1, 4, 200, 532};
  for (int i = 0; i < mono::kDiffusionKernelCount; ++i) EXPECT_EQ(kDiffusionKernels[i].divisor, divisors[i]) << i;
  for (int v : {11, -1, 100, -2147483647 - 1}) EXPECT_EQ(mono::diffusion_kernel_index(v), mono::kWideKernel) << v;
}

// The matrices against their listed rows; the Bayer ones by construction.
TEST(DitherTables, ThresholdMatricesAsListed) {
  struct Listed {
    int pattern, size;
    std::vector<int> cells;
  };
  const Listed listed[] = {
      {4, 4, {150, 135, 120, 105, 165, 30, 15, 90, 180, 45, 60, 75, 195, 210, 225, 240}},
      {5, 4, {240, 75, 135, 225, 180, 15, 30, 90, 120, 60, 45, 150, 195, 165, 105, 210}},
      {6, 4, {60, 75, 90, 15, 180, 195, 210, 105, 165, 240, 225, 120, 45, 150, 135, 30}},
      {7, 3, {101, 178, 25, 127, 229, 204, 76, 153, 50}},
      {8, 5, {4,   117, 159, 57,  16,  47,  200, 231, 169, 98,  128, 210, 251,
              241, 149, 88,  190, 220, 180, 67,  37,  77,  139, 107, 26}},
      {9, 4, {15, 45, 225, 195, 135, 165, 90, 120, 240, 210, 30, 60, 75, 105, 150, 180}},
      {10, 4, {195, 75, 135, 225, 180, 15, 45, 105, 120, 60, 30, 165, 240, 150, 90, 210}},
      {11, 2, {51, 153, 204, 102}},
      {12, 4, {28, 142, 57, 170, 199, 85, 227, 113, 57, 170, 28, 142, 227, 113, 199, 85}},
      {13, 3, {153, 25, 204, 178, 127, 76, 50, 229, 101}},
      {14, 4, {60, 210, 225, 15, 135, 105, 90, 180, 75, 165, 150, 120, 240, 30, 45, 195}},
      {15, 4, {15, 210, 60, 225, 120, 165, 75, 150, 195, 30, 240, 45, 180, 105, 135, 90}},
      {16, 4, {15, 120, 195, 180, 210, 165, 30, 105, 60, 75, 240, 135, 225, 150, 45, 90}},
      // 15 (B(4) + 1) with B(4) = 0 8 2 10 / 12 4 14 6 / 3 11 1 9 / 15 7 13 5.
      {3, 4, {15, 135, 45, 165, 195, 75, 225, 105, 60, 180, 30, 150, 240, 120, 210, 90}},
  };
  for (const Listed& l : listed) {
    const mono::ThresholdMatrix& m = kThresholdMatrices[l.pattern];
    ASSERT_EQ(m.size, l.size) << l.pattern;
    for (int k = 0; k < l.size * l.size; ++k) EXPECT_EQ(m.at(k / l.size, k % l.size), l.cells[k]) << l.pattern;
  }
  // B(16): every entry 0..255 once; B(8) scaled into 4 B(8) + 1; both with
  // the recursive quadrants (top-left 4B, top-right 4B + 2, bottom-left
  // 4B + 3, bottom-right 4B + 1 of the half-size matrix).
  const mono::ThresholdMatrix& b16 = kThresholdMatrices[0];
  const mono::ThresholdMatrix& b8 = kThresholdMatrices[2];
  ASSERT_EQ(b16.size, 16);
  ASSERT_EQ(b8.size, 8);
  std::vector<int> seen(256, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ++seen[static_cast<std::size_t>(b16.at(y, x))];
  EXPECT_EQ(seen, std::vector<int>(256, 1));
  const int quadrant[2][2] = {{0, 2}, {3, 1}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int b8_entry = (b8.at(y % 8, x % 8) - 1) / 4;
      EXPECT_EQ(b16.at(y, x), 4 * b8_entry + quadrant[y / 8][x / 8]) << y << " " << x;
    }
  EXPECT_EQ(b16.at(15, 0), 255);
  for (int v : {0, 1, 17, -5, 2147483647}) EXPECT_EQ(mono::threshold_matrix_index(v), 0) << v;
}

// A 7 x 4 gradient (60 + 20x + 15y, y from the top) through every kernel,
// rows scanned from the bottom. Checked by hand for kernels 0, 7 and 8 (bottom
// row: Floyd-Steinberg 105 dark, 125 + 45 = 170 light, 145 - 38 = 107 dark,
// 165 + 46 light, ...; the row carry 105, 230, 120, 285, 215, 165, 135).
TEST(MonoErrorDiffusion, OneGradientPerKernel) {
  const std::vector<std::vector<int>> picture = {{60, 80, 100, 120, 140, 160, 180},
                                                 {75, 95, 115, 135, 155, 175, 195},
                                                 {90, 110, 130, 150, 170, 190, 210},
                                                 {105, 125, 145, 165, 185, 205, 225}};
  const std::vector<std::string> want[] = {
      {"##.#.#.", "#.#.#..", "#.#.#..", "#.#...."},  // 0 Floyd-Steinberg
      {"##.#.#.", "#.#.#..", "####...", "#......"},  // 1 Jarvis-Judice-Ninke
      {"##.#.#.", "#.##...", "##..#..", "#..#..."},  // 2 Burkes
      {"##.#.#.", "#.#.#..", "#.#.#..", "#.#...."},  // 3 Sierra Lite
      {"##..##.", "#.##...", "##..#..", "#..#..."},  // 4 two-row Sierra
      {"##.##..", "#.#.#..", "####...", "#......"},  // 5 Sierra
      {"##.#.#.", "#.##...", "###.#..", "#......"},  // 6 Stucki
      {"#.##..#", "#.#.#..", "#.#..#.", "#.#...."},  // 7 row carry
      {"#.##...", "##...##", "..###..", "##....."},  // 8 column carry
      {"##.##.#", "#.#...#", "#.#.#..", "#.#...."},  // 9 four-weight
      {"####.#.", "####...", "##.....", "##....."},  // 10 Stevenson-Arce
      {"##.#.#.", "#.#.#..", "####...", "#......"},  // 11 wide
  };
  for (int k = 0; k < 12; ++k) {
    Dither d(7, 4);
    d.set_gray(picture);
    ASSERT_EQ(d.diffuse(with_kernel(k)), kDone) << k;
    EXPECT_EQ(d.marks(), want[k]) << "kernel " << k;
  }
}

TEST(MonoErrorDiffusion, WorkedNumbers) {
  // Floyd-Steinberg on flat 128: the first pixel processed (bottom-left)
  // stays light with error -127; its right neighbour gets
  // 128 + floor(-889 / 16) = 72 and is dark.
  Dither fs(6, 2);
  fs.fill_gray(128);
  ASSERT_EQ(fs.diffuse(with_kernel(0)), kDone);
  EXPECT_EQ(fs.marks(), (std::vector<std::string>{"#.#.#.", ".#.#.#"}));

  // Row carry on gray 127: dark (127), light (254), dark (126), ... and every
  // row starts again with no error.
  Dither carry(9, 3);
  carry.fill_gray(127);
  ASSERT_EQ(carry.diffuse(with_kernel(7)), kDone);
  EXPECT_EQ(carry.marks(), std::vector<std::string>(3, "#.#.#.#.#"));

  // Column carry on one row: plain thresholding at 128.
  Dither column(5, 1);
  column.set_gray({{0, 127, 128, 200, 255}});
  ASSERT_EQ(column.diffuse(with_kernel(8)), kDone);
  EXPECT_EQ(column.marks(), (std::vector<std::string>{"##..."}));

  // Black is all dark and white all light with every kernel.
  for (int k = -1; k <= 11; ++k) {
    for (int g : {0, 255}) {
      Dither d(9, 5);
      d.fill_gray(g);
      ASSERT_EQ(d.diffuse(with_kernel(k)), kDone);
      EXPECT_EQ(d.marks(), std::vector<std::string>(5, std::string(9, g == 0 ? '#' : '.'))) << k << " " << g;
    }
  }
}

TEST(MonoErrorDiffusion, DirectionsKernelFallbackColoursAndMode) {
  test::Prng rng(21);
  Dither base(23, 9);
  test::random_picture(base.rt, 3, rng, 0);
  const std::vector<std::uint32_t> picture = base.rt.picture(3);
  std::vector<std::uint32_t> flipped;
  for (int y = 8; y >= 0; --y)
    for (int x = 0; x < 23; ++x) flipped.push_back(picture[static_cast<std::size_t>(y * 23 + x)]);

  for (int k = 0; k <= 11; ++k) {
    // Top row first equals bottom row first on the upside-down picture, turned back.
    Dither top(23, 9), bottom(23, 9);
    top.rt.set_picture(3, picture);
    bottom.rt.set_picture(3, flipped);
    ASSERT_EQ(top.diffuse(with_kernel(k, 5)), kDone);
    ASSERT_EQ(bottom.diffuse(with_kernel(k, 0)), kDone);
    std::vector<std::string> turned = bottom.marks();
    std::reverse(turned.begin(), turned.end());
    EXPECT_EQ(top.marks(), turned) << "kernel " << k;
    Dither plain(23, 9);
    plain.rt.set_picture(3, picture);
    ASSERT_EQ(plain.diffuse(with_kernel(k, 0)), kDone);
    if (k != 7) {  // the row carry keeps no error between rows
      EXPECT_NE(plain.marks(), top.marks()) << "kernel " << k << ": the directions differ on this picture";
    }
  }

  // Every kernel number outside 0..10 is the wide kernel.
  Dither wide(23, 9);
  wide.rt.set_picture(3, picture);
  ASSERT_EQ(wide.diffuse(with_kernel(11)), kDone);
  for (std::int32_t k : {-1, 12, 100, -2147483647 - 1}) {
    Dither other(23, 9);
    other.rt.set_picture(3, picture);
    ASSERT_EQ(other.diffuse(with_kernel(k)), kDone);
    EXPECT_EQ(other.marks(), wide.marks()) << k;
  }

  // Colours exactly as given (bits 24..31 ignored); the gray mode chooses the level.
  Dither coloured(23, 9);
  coloured.rt.set_picture(3, picture);
  ASSERT_EQ(coloured.diffuse({Arg::omit(), Arg::val(static_cast<std::int32_t>(0xFF123456u)), Arg::val(0x7F00AB01),
                              Arg::val(1), Arg::val(3)}),
            kDone);
  Dither red(23, 9);
  for (std::size_t i = 0; i < picture.size(); ++i)
    red.rt.set_pixel(3, static_cast<int>(i % 23), static_cast<int>(i / 23), gray(picture[i] >> 16 & 255));
  ASSERT_EQ(red.diffuse(with_kernel(3)), kDone);
  EXPECT_EQ(coloured.marks(0x123456, 0x00AB01), red.marks()) << "mode 1 reads the red byte";
}

TEST(Dithering, FillsBeforeReadingSoTheActiveScreenGivesAUniformPicture) {
  for (const char* command : {"Mono_Error_Diffusion", "Mono_PatternDither"}) {
    Dither d(10, 6);
    test::Prng rng(4);
    test::random_picture(d.rt, 0, rng, 0);
    ASSERT_EQ(d.rt.call(command, {Arg::val(0)}), kDone) << command;
    EXPECT_EQ(d.marks(), std::vector<std::string>(6, std::string(10, '.'))) << command;
    EXPECT_EQ(d.rt.screen(0)->current_color, 0xFFFFFFu) << command << ": the light colour stays current";
    // The fill's own rectangle repaint, then the whole screen once.
    EXPECT_EQ(d.rt.repaints,
              (std::vector<RepaintRecord>{{0, false, true, 0, 0, 10, 6, 0, 0}, {0, true, true, 0, 0, 10, 6, 0, 0}}))
        << command;
  }
  // The light colour as the current colour, in GDI order.
  Dither d(3, 3);
  ASSERT_EQ(d.pattern({Arg::omit(), Arg::val(0x102030)}), kDone);
  EXPECT_EQ(d.rt.screen(0)->current_color, 0x302010u);
}

TEST(MonoErrorDiffusion, NoMemoryForTheErrorRowsWritesNothing) {
  test::allocation_failure_loop(
      [](long n) {
        Dither d(12, 5);
        test::Prng rng(9);
        test::random_picture(d.rt, 3, rng, 0);
        const test::Snapshot before = test::snapshot(d.rt, {0, 3}, {});
        const std::uint32_t colour = d.rt.screen(0)->current_color;
        FailNthAlloc fail(n);
        const std::int32_t status = d.diffuse(with_kernel(10));
        if (!fail.fired()) {
          EXPECT_EQ(status, kDone);
          return false;
        }
        EXPECT_EQ(status, kNoMemory) << n;
        EXPECT_EQ(test::snapshot(d.rt, {0, 3}, {}), before) << n;
        EXPECT_EQ(d.rt.screen(0)->current_color, colour) << n;
        EXPECT_TRUE(d.rt.repaints.empty()) << n;
        return true;
      },
      "Mono_Error_Diffusion");
}

// The straightforward form of two-tone error diffusion: one 64-bit
// accumulator per pixel of the whole picture, indexed by processing order,
// every tap of the table visited at run time and its error added where it
// goes (dropped outside the picture). Returns, per memory row and column,
// whether the pixel is dark.
std::vector<std::vector<bool>> reference_two_tone(const std::vector<std::vector<int>>& levels, int kernel_index,
                                                  bool top_first) {
  const mono::DiffusionKernel& k = kDiffusionKernels[kernel_index];
  const int h = static_cast<int>(levels.size()), w = static_cast<int>(levels[0].size());
  std::vector<std::vector<std::int64_t>> acc(static_cast<std::size_t>(h), std::vector<std::int64_t>(w));
  std::vector<std::vector<bool>> dark(static_cast<std::size_t>(h), std::vector<bool>(w));
  for (int step = 0; step < h; ++step) {
    const int y = top_first ? h - 1 - step : step;
    for (int x = 0; x < w; ++x) {
      const std::int64_t a = acc[step][x];
      const std::int64_t offset = k.scale == mono::ErrorScale::Shift    ? a >> k.shift
                                  : k.scale == mono::ErrorScale::Divide ? a / k.divisor
                                                                        : a;
      const std::int64_t l = levels[y][x] + offset;
      dark[y][x] = l <= 127;
      const std::int64_t err = l <= 127 ? l : l - 255;
      for (const mono::DiffusionTap& t : k.taps) {
        const int ts = step + t.row, tx = x + t.dx;
        if (ts >= h || tx < 0 || tx >= w) continue;
        if (k.scale == mono::ErrorScale::Carry)
          acc[ts][tx] = err;
        else
          acc[ts][tx] += err * t.weight;
      }
    }
  }
  return dark;
}

TEST(MonoErrorDiffusion, EngineMatchesTheTapByTapForm) {
  // Widths past the 960 columns of one run, heights past the four error rows.
  struct Size {
    int w, h;
  };
  test::Prng rng(21);
  for (const Size size : {Size{1, 1}, Size{5, 1}, Size{1, 6}, Size{7, 5}, Size{33, 9}, Size{1000, 3}}) {
    std::vector<std::vector<int>> levels(static_cast<std::size_t>(size.h), std::vector<int>(size.w));
    const std::ptrdiff_t stride = row_stride(size.w);
    std::vector<std::uint8_t> src(static_cast<std::size_t>(stride) * size.h);
    for (int y = 0; y < size.h; ++y)
      for (int x = 0; x < size.w; ++x) {
        const int g = static_cast<int>(rng.below(256));
        levels[y][x] = g;
        std::uint8_t* p = src.data() + y * stride + 3 * x;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(g);  // every gray mode gives g
      }
    for (int kernel = 0; kernel < mono::kDiffusionKernelCount; ++kernel)
      for (const bool top_first : {false, true}) {
        std::vector<std::uint8_t> dst(src.size(), 0x77);
        std::vector<std::int32_t> cells(mono::diffusion_cells(kernel, size.w));
        mono::diffuse_two_tone(ConstPixelView{src.data(), size.w, size.h, stride},
                               PixelView{dst.data(), size.w, size.h, stride}, 0, kernel, top_first, 0xFFFFFF, 0x000000,
                               cells);
        const std::vector<std::vector<bool>> want = reference_two_tone(levels, kernel, top_first);
        for (int y = 0; y < size.h; ++y)
          for (int x = 0; x < size.w; ++x)
            ASSERT_EQ(dst[static_cast<std::size_t>(y * stride + 3 * x)], want[y][x] ? 0 : 255)
                << "kernel " << kernel << (top_first ? " top first " : " ") << size.w << " x " << size.h << " at " << x
                << ", " << y;
      }
  }
}

TEST(MonoPatternDither, AnchoredAtTheTopLeft) {
  // White with the 16 x 16 Bayer matrix: only entry 255 (row 15 mod 16 from
  // the top, column 0 mod 16) is dark. A height of 35 would move a bottom
  // anchor by three rows.
  for (std::int32_t pattern : {0, 1, 17, -5}) {
    Dither d(33, 35);
    d.fill_gray(255);
    ASSERT_EQ(d.pattern({Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(pattern)}), kDone);
    const std::vector<std::string> marks = d.marks();
    for (int y = 0; y < 35; ++y)
      for (int x = 0; x < 33; ++x)
        ASSERT_EQ(marks[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                  (y % 16 == 15 && x % 16 == 0) ? '#' : '.')
            << "pattern " << pattern << " at " << x << ", " << y;
  }

  // Patterns 2..16: white has no dark pixel, black is all dark.
  for (std::int32_t pattern = 2; pattern <= 16; ++pattern)
    for (int g : {0, 255}) {
      Dither d(11, 7);
      d.fill_gray(g);
      ASSERT_EQ(d.pattern({Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(pattern)}), kDone);
      EXPECT_EQ(d.marks(), std::vector<std::string>(7, std::string(11, g == 0 ? '#' : '.'))) << pattern;
    }

  // Pattern 3 on flat 128: the cells of entry 135 or more, 8 of each 4 x 4 tile.
  Dither p3(8, 4);
  p3.fill_gray(128);
  ASSERT_EQ(p3.pattern({Arg::omit(), Arg::omit(), Arg::omit(), Arg::omit(), Arg::val(3)}), kDone);
  // 15 135 45 165 / 195 75 225 105 / 60 180 30 150 / 240 120 210 90
  EXPECT_EQ(p3.marks(), (std::vector<std::string>{".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#."}));
}

TEST(MonoPatternDither, DarkAtOrBelowTheEntry) {
  // A 7 x 5 picture whose level at (x, y) is the entry T[y mod 3][x mod 3] of
  // pattern 7 is all dark; one level more is all light.
  const int t[3][3] = {{101, 178, 25}, {127, 229, 204}, {76, 153, 50}};
  for (int add : {0, 1}) {
    Dither d(7, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) d.rt.set_pixel(3, x, y, gray(t[y % 3][x % 3] + add));
    ASSERT_EQ(d.pattern({Arg::omit(), Arg::val(0x00FF00), Arg::val(0x0000FF), Arg::omit(), Arg::val(7)}), kDone);
    EXPECT_EQ(d.marks(0x00FF00, 0x0000FF), std::vector<std::string>(5, std::string(7, add == 0 ? '#' : '.')));
  }
}

}  // namespace
}  // namespace tessera
