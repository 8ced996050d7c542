// The smoothing commands: the worked cases of each, borders and corners, and
// the fast forms (running sums, sliding histograms, segment extremes) against
// the straightforward ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "filter/mean.hpp"
#include "filter/rank.hpp"
#include "filter_support.hpp"
#include "host/status.hpp"
#include "host/window.hpp"

namespace tessera::filter_test {
namespace {

// The largest value an argument can hold. Doubling it for a window width already leaves 32 bits,
// so it shows whether sizes are widened before they are used.
constexpr std::int32_t kHuge = std::numeric_limits<std::int32_t>::max();

// A picture of one gray level per pixel, and the level of each result pixel.
std::vector<int> out_levels(const Picture& p) {
  std::vector<int> v;
  for (std::uint32_t c : p) {
    // A failed check here does not stop the loop, so the result still has one level per pixel and
    // the caller's comparison can show the whole picture.
    EXPECT_TRUE(c == gray(static_cast<int>(c & 0xFF))) << std::hex << c << " is not gray";
    v.push_back(static_cast<int>(c & 0xFF));
  }
  return v;
}

// One row of a table of worked results. The input is nested by rows while the expected levels are
// flat, so want needs w × h entries.
struct LevelCase {
  const char* what;
  const char* command;
  int w, h;
  std::vector<std::vector<int>> in;  // rows, top first
  std::vector<std::int32_t> args;
  std::vector<int> want;  // row-major, top first
};

void check_levels(const std::vector<LevelCase>& cases) {
  for (const LevelCase& c : cases) {
    const Result r = run(c.command, c.w, c.h, levels(c.in), vals(c.args));
    // A fatal failure leaves only this function: the later cases of the same table are skipped,
    // but the calling test goes on.
    ASSERT_EQ(r.status, kDone) << c.what;
    EXPECT_EQ(out_levels(r.out), c.want) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Mean filters

TEST(FilterMean, WorkedCases) {
  const std::vector<std::vector<int>> dot3 = {{0, 0, 0}, {0, 255, 0}, {0, 0, 0}};
  const std::vector<std::vector<int>> dot5 = {
      {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 255, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  // With the default weight 5 and radius 1, the share of the centre is k = floor(5n / 10). In the
  // middle n = 9 gives k = 4 and (255 + 4 × 255) / 13 = 98; an edge has n = 6, k = 3 and 255 / 9 =
  // 28; a corner has n = 4, k = 2 and 255 / 6 = 42. With weight 1, k falls to 0 and the same
  // corner becomes 255 / 4 = 63.
  check_levels({
      // Interior (S + 4p) / 13, edge (S + 3p) / 9, corner (S + 2p) / 6.
      {"defaults", "Filter_Mean", 3, 3, dot3, {}, {42, 28, 42, 28, 98, 28, 42, 28, 42}},
      {"radius 0 as 1", "Filter_Mean", 3, 3, dot3, {5, 0}, {42, 28, 42, 28, 98, 28, 42, 28, 42}},
      // Weight 1 (or less): the plain clipped box mean.
      {"weight 1", "Filter_Mean", 3, 3, dot3, {1, 1}, {63, 42, 63, 42, 28, 42, 63, 42, 63}},
      {"weight -3", "Filter_Mean", 3, 3, dot3, {-3, 1}, {63, 42, 63, 42, 28, 42, 63, 42, 63}},
      // r = 2, w = 5: k = 4 inside (n 25), 2 on an edge (n 15), 1 in a corner (n 9).
      {"radius 2", "Filter_Mean", 5, 5, dot5, {5, 2}, {25, 18, 15, 18, 25, 18, 13, 11, 13, 18, 15, 11, 43,
                                                       11, 15, 18, 13, 11, 13, 18, 25, 18, 15, 18, 25}},
      // A radius past the picture: every window is the whole picture.
      {"radius past the picture", "Filter_Mean", 3, 1, {{0, 90, 255}}, {5, 1000}, {115, 115, 115}},
      {"one pixel", "Filter_Mean", 1, 1, {{77}}, {kHuge, kHuge}, {77}},
      // n = 5, k = 25 / π: (255 + k 255) / (5 + k) = 176; an edge pixel: n = 4.
      {"disc defaults", "Filter_Mean_Circle_Mask", 3, 3, dot3, {}, {0, 24, 0, 24, 176, 24, 0, 24, 0}},
      {"disc one white pixel", "Filter_Mean_Circle_Mask", 1, 1, {{255}}, {}, {255}},
  });
  // Disc r = 2, w = 5 at the centre of a 5 x 5 dot: n = 13, k = 65 / (4π).
  const Result r = run("Filter_Mean_Circle_Mask", 5, 5, levels(dot5), vals({5, 2}));
  // k is about 5.17 and is not rounded, so the centre is 255 × 6.17 / 18.17 = 86.6, stored as 86.
  EXPECT_EQ(r.out[12], gray(86));
}

// k = floor(n w / ((2r + 1)² + 1)), output floor((S + k p) / (n + k)).
void reference_mean(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r) {
  // At the largest radius (2r + 1)² comes close to 2^64, beyond a signed 64-bit integer. The
  // 128-bit type lets the reference follow the formula literally without any overflow reasoning;
  // the prefix keeps pedantic builds from objecting to the type.
  __extension__ typedef unsigned __int128 Wide;
  const Wide square = static_cast<Wide>(2 * r + 1) * static_cast<Wide>(2 * r + 1) + 1;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      // The bounds are clipped to the picture and inclusive at both ends, hence the <= in the
      // loops. The window holds at least the pixel itself, so n + k is never 0.
      const WindowBounds b = window_bounds(x, y, r, src.width, src.height);
      for (int c = 0; c < 3; ++c) {
        Wide s = 0, n = 0;
        for (int yy = b.y0; yy <= b.y1; ++yy)
          for (int xx = b.x0; xx <= b.x1; ++xx, ++n) s += src.at(xx, yy)[c];
        // The share is floored before it multiplies the pixel, and that rounding is part of the
        // rule. Carrying a fraction into the next line would change results.
        const Wide k = n * static_cast<Wide>(w) / square;
        dst.at(x, y)[c] = static_cast<std::uint8_t>((s + k * src.at(x, y)[c]) / (n + k));
      }
    }
}

// The reference goes through each window pixel by pixel, and both forms of mean_square must match
// it exactly. The radii run from windows inside the picture to windows far past it; 9 already
// covers the widest picture from any pixel. Weight 26 at radius 2 divides evenly by 5² + 1, so k
// equals n there.
TEST(FilterMean, RunningSumsEqualTheDirectSumsAtEveryRadius) {
  test::Prng rng(3);
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 5; ++h) {
      const Owned in(w, h, random_picture(w, h, rng));
      for (std::int64_t r : {1, 2, 3, 5, 9, 1000, 2147483647})
        for (std::int64_t weight : {1, 2, 5, 26, 1000, 2147483647}) {
          Owned want(w, h), fast(w, h), plain(w, h);
          reference_mean(in.cview(), want.view(), weight, r);
          // The fast form needs this caller-owned buffer, sized for the picture width and three
          // channels. The second call passes an empty one and must still produce the same bytes.
          std::vector<std::int64_t> columns(window_columns(w, 3));
          filter::mean_square(in.cview(), fast.view(), weight, r, columns);
          filter::mean_square(in.cview(), plain.view(), weight, r, {});
          EXPECT_EQ(fast, want) << w << "x" << h << " r " << r << " w " << weight;
          EXPECT_EQ(plain, want) << w << "x" << h << " r " << r << " w " << weight;
        }
    }
}

// Every (dx, dy) of the square tested against the disc, sums in double.
void reference_disc(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r) {
  // The divisor is the ideal area π r², not the number of pixels in the disc, so r has to be at
  // least 1.
  const double area = 3.141592653589793 * static_cast<double>(r * r);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      for (int c = 0; c < 3; ++c) {
        double s = 0, n = 0;
        // Stays true while each value in the window equals the centre. Such a window returns the
        // centre itself, because the division in double could fall just short of it and truncate
        // one level down.
        bool flat = true;
        const int p = src.at(x, y)[c];
        for (std::int64_t dy = -r; dy <= r; ++dy)
          for (std::int64_t dx = -r; dx <= r; ++dx) {
            const std::int64_t xx = x + dx, yy = y + dy;
            // The rim belongs to the disc: radius 1 gives the plus of 5 pixels and radius 2 gives
            // 13. Pixels outside the picture are left out of both the sum and the count.
            if (dx * dx + dy * dy > r * r || xx < 0 || yy < 0 || xx >= src.width || yy >= src.height) continue;
            const int v = src.at(static_cast<int>(xx), static_cast<int>(yy))[c];
            s += v;
            n += 1;
            flat = flat && v == p;
          }
        // Unlike the square mean, the share stays fractional; only the final result is truncated.
        const double k = static_cast<double>(w) * n / area;
        dst.at(x, y)[c] = flat ? static_cast<std::uint8_t>(p) : static_cast<std::uint8_t>((s + k * p) / (n + k));
      }
}

TEST(FilterMeanCircleMask, RowSpansEqualTheSquareWalk) {
  test::Prng rng(4);
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 5; ++h) {
      // About half of the pictures use the small spread of 3, where equal neighbours are common
      // and the flat-window rule gets exercised.
      const Owned in(w, h, random_picture(w, h, rng, rng.below(2) ? 256 : 3));
      // From radius 9 on, the disc covers the largest picture from any pixel; the smaller radii
      // leave it partly outside.
      for (std::int64_t r : {1, 2, 3, 4, 7, 12})
        for (std::int64_t weight : {1, 5, 1000}) {
          Owned want(w, h), got(w, h);
          reference_disc(in.cview(), want.view(), weight, r);
          filter::mean_disc(in.cview(), got.view(), weight, r);
          EXPECT_EQ(got, want) << w << "x" << h << " r " << r << " w " << weight;
        }
    }
}

// ---------------------------------------------------------------------------
// Gaussian

TEST(FilterGaussian, WorkedCases) {
  // With 0 and 255 side by side, the left pixel gets 255 × 0.27407 / 0.72593 = 96.3 and the right
  // one 255 × 0.45186 / 0.72593 = 158.7, both truncated. The 1 × 2 case must give the same pair,
  // which shows that the vertical pass renormalises alike.
  check_levels({
      // The border keeps weights 0.45186 and 0.27407 only, divided by 0.72593.
      {"left and right border", "Filter_Gaussian", 2, 1, {{0, 255}}, {}, {96, 158}},
      {"radius 0 as 1", "Filter_Gaussian", 2, 1, {{0, 255}}, {1000, 0}, {96, 158}},
      {"negative sigma as its absolute value", "Filter_Gaussian", 2, 1, {{0, 255}}, {-1000, 1}, {96, 158}},
      {"vertical pass alike", "Filter_Gaussian", 1, 2, {{0}, {255}}, {}, {96, 158}},
      {"sigma 0 acts as 1: a copy",
       "Filter_Gaussian",
       3,
       2,
       {{0, 255, 7}, {90, 1, 200}},
       {0, 5},
       {0, 255, 7, 90, 1, 200}},
  });
  // A negative σ gives the same picture as its absolute value.
  test::Prng rng(8);
  const Picture in = random_picture(9, 6, rng);
  EXPECT_EQ(run("Filter_Gaussian", 9, 6, in, vals({-1700, 3})).out,
            run("Filter_Gaussian", 9, 6, in, vals({1700, 3})).out);
}

// The first argument is the share of the blur in thousandths, held to 0..1000; σ and radius follow
// it. By default the left pixel is 0.05 × 96 = 4.8, stored as 4, and the right one 0.05 × 158 +
// 0.95 × 255 = 250.15, stored as 250.
TEST(FilterSoftFocus, SharesAndClamps) {
  check_levels({
      // b = 96 and 158: trunc(0.05 b + 0.95 s).
      {"defaults", "Filter_Soft_Focus", 2, 1, {{0, 255}}, {}, {4, 250}},
      {"share 1000: the blur alone", "Filter_Soft_Focus", 2, 1, {{0, 255}}, {1000}, {96, 158}},
      {"share above 1000 as 1000", "Filter_Soft_Focus", 2, 1, {{0, 255}}, {4000}, {96, 158}},
      {"share 0: a copy", "Filter_Soft_Focus", 2, 1, {{0, 255}}, {0}, {0, 255}},
      {"share below 0 as 0", "Filter_Soft_Focus", 2, 1, {{0, 255}}, {-9}, {0, 255}},
  });
  test::Prng rng(9);
  const Picture in = random_picture(9, 6, rng);
  // At full share the blend must add no rounding of its own, so the picture equals the Gaussian
  // command's with the same σ and radius, byte for byte.
  EXPECT_EQ(run("Filter_Soft_Focus", 9, 6, in, vals({1000, 2200, 3})).out,
            run("Filter_Gaussian", 9, 6, in, vals({2200, 3})).out);
  EXPECT_EQ(run("Filter_Soft_Focus", 9, 6, in, vals({0, 2200, 3})).out, in);
}

// ---------------------------------------------------------------------------
// Median and rank

TEST(FilterMedianAndRank, WorkedCases) {
  const std::vector<std::vector<int>> dot = {{255, 255, 255, 255, 255},
                                             {255, 255, 255, 255, 255},
                                             {255, 255, 0, 255, 255},
                                             {255, 255, 255, 255, 255},
                                             {255, 255, 255, 255, 255}};
  const std::vector<int> white(25, 255);
  std::vector<int> square = white, plus = white;
  // A minimum of size 1 spreads the black dot to each pixel whose 3 × 3 window contains it: rows
  // and columns 1 to 3.
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x) square[y * 5 + x] = 0;
  // The dot and its four edge neighbours, at index y × 5 + x.
  for (int k : {7, 11, 12, 13, 17}) plus[k] = 0;
  // The median is the entry at position n / 2, counted from 0, in descending order, so an even
  // count yields the lower of the two middle values. The top left window holds 40, 30, 20, 10 and
  // gives 20.
  const std::vector<std::vector<int>> corner = {{10, 20, 90}, {30, 40, 90}, {90, 90, 90}};
  // Tells the two window shapes apart. In the plus, the middle pixel sees four values of 100 and
  // its own 0, so the median is 100; the square adds the four zero corners and turns it to 0.
  const std::vector<std::vector<int>> cross = {{0, 100, 0}, {100, 0, 100}, {0, 100, 0}};
  check_levels({
      {"median removes a dot", "Filter_Median", 5, 5, dot, {}, white},
      // A corner holds 4 values: the second smallest; an edge 6: the third smallest.
      // The cross: 4 of 100 against 5 zeros in the middle, even counts at the borders.
      {"median corner and edge", "Filter_Median", 3, 3, corner, {1}, {20, 30, 40, 30, 90, 90, 40, 90, 90}},
      {"median size 0: the plus", "Filter_Median", 3, 3, cross, {0}, {100, 0, 100, 0, 100, 0, 100, 0, 100}},
      {"median size 1: the square", "Filter_Median", 3, 3, cross, {1}, std::vector<int>(9, 0)},
      {"median size 9 as 1", "Filter_Median", 3, 3, cross, {9}, std::vector<int>(9, 0)},
      {"median size -1 as 1", "Filter_Median", 3, 3, cross, {-1}, std::vector<int>(9, 0)},
      {"minimum grows a dot to the square", "Filter_Rank", 5, 5, dot, {0, 1}, square},
      {"maximum removes it", "Filter_Rank", 5, 5, dot, {1, 1}, white},
      {"minimum, size 0: a plus", "Filter_Rank", 5, 5, dot, {0, 0}, plus},
      {"maximum, other ranks", "Filter_Rank", 5, 5, dot, {-4, 1}, white},
  });
}

TEST(FilterMedianAndRank, SlidingFormsEqualTheDirectOnes) {
  test::Prng rng(12);
  auto check = [&](int w, int h, int spread) {
    const Owned in(w, h, random_picture(w, h, rng, spread));
    // Runs past both ends of the sizes on purpose: the forms must also agree on how they replace
    // −1 and 9.
    for (std::int32_t size = -1; size <= 9; ++size) {
      Owned want(w, h), got(w, h);
      filter::median_filter_direct(in.cview(), want.view(), size);
      filter::median_filter(in.cview(), got.view(), size);
      EXPECT_EQ(got, want) << "median " << w << "x" << h << " size " << size;
      for (bool maximum : {false, true}) {
        Owned rank_want(w, h), rank_got(w, h);
        filter::rank_filter_direct(in.cview(), rank_want.view(), maximum, size);
        // The caller supplies the work space, and its size depends on both the width and the
        // filter size, so it is allocated anew for each size.
        std::vector<std::uint8_t> work(filter::rank_work_bytes(w, size));
        filter::rank_filter(in.cview(), rank_got.view(), maximum, size, work);
        EXPECT_EQ(rank_got, rank_want) << "rank " << maximum << " " << w << "x" << h << " size " << size;
      }
    }
  };
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 5; ++h) check(w, h, 256);
  // A window of size 8 spans 17 pixels, more than the small pictures have. At 37 × 23 it can slide
  // with both ends inside, and a spread of 2 fills it with ties.
  for (int spread : {2, 40, 256}) check(37, 23, spread);
}

TEST(FilterMedian, DirectFormIsTheDescendingSort) {
  // The direct form on one window, against the stated rule written out.
  const std::vector<std::vector<int>> in = {{9, 1, 5, 7}, {3, 3, 8, 2}};
  const Result r = run("Filter_Median", 4, 2, levels(in), vals({1}));
  // Top-left: {9, 1, 3, 3} descending 9 3 3 1, position 2: 3.
  // Second: {9, 1, 5, 3, 3, 8} descending 9 8 5 3 3 1, position 3: 3.
  EXPECT_EQ(out_levels(r.out)[0], 3);
  EXPECT_EQ(out_levels(r.out)[1], 3);
}

// ---------------------------------------------------------------------------
// Edge-keeping smoothing

TEST(FilterEdgeKeepSmooth, WorkedCases) {
  const std::vector<std::vector<int>> dot = {{255, 255, 255, 255, 255},
                                             {255, 255, 255, 255, 255},
                                             {255, 255, 0, 255, 255},
                                             {255, 255, 255, 255, 255},
                                             {255, 255, 255, 255, 255}};
  // The 24 white pixels around the dot must stay 255: none of them may pick up any of the black.
  std::vector<int> dot_out(25, 255), dot_w0(25, 255);
  dot_out[12] = 156;  // (8 × 255 + 5 × 0) / 13
  dot_w0[12] = 226;   // a negative weight as 0: d = 1, (8 × 255) / 9
  // Expected to come back unchanged: an average taken across the step would pull the columns
  // beside it away from 50 and 200.
  const std::vector<std::vector<int>> boundary = {
      {50, 50, 50, 200, 200, 200}, {50, 50, 50, 200, 200, 200}, {50, 50, 50, 200, 200, 200}};
  // Centre 100 between rows of 110 above and 90 below, with dark sides: the
  // regions of rows -1 and -2 (in memory: below) and of rows 1 and 2 tie at
  // 10, and region 2, the lower number, takes the rows below.
  const std::vector<std::vector<int>> tie = {{110, 110, 110}, {110, 110, 110}, {0, 100, 0}, {90, 90, 90}, {90, 90, 90}};
  check_levels({
      {"a dot", "Filter_EdgeKeepSmooth", 5, 5, dot, {}, dot_out},
      {"a negative weight acts as 0", "Filter_EdgeKeepSmooth", 5, 5, dot, {-7}, dot_w0},
      {"weight 0", "Filter_EdgeKeepSmooth", 5, 5, dot, {0}, dot_w0},
      {"a boundary stays sharp",
       "Filter_EdgeKeepSmooth",
       6,
       3,
       boundary,
       {},
       {50, 50, 50, 200, 200, 200, 50, 50, 50, 200, 200, 200, 50, 50, 50, 200, 200, 200}},
  });
  // The default weight counts the centre 5 times beside the 6 pixels of the chosen region. Had the
  // rows of 110 won the tie, the result would be (6 × 110 + 5 × 100) / 11 = 105, so the value
  // tells which region was taken.
  const Result r = run("Filter_EdgeKeepSmooth", 3, 5, levels(tie), {});
  EXPECT_EQ(r.out[7], gray(94));  // (6 × 90 + 5 × 100) / 11
}

// ---------------------------------------------------------------------------
// Line-preserving smoothing

TEST(FilterKorvanel, WorkedCases) {
  const std::vector<std::vector<int>> dot = {{255, 255, 255, 255, 255},
                                             {255, 255, 255, 255, 255},
                                             {255, 255, 0, 255, 255},
                                             {255, 255, 255, 255, 255},
                                             {255, 255, 255, 255, 255}};
  std::vector<int> grayed(25, 255);
  grayed[12] = 127;  // (8 × 255 + 8 × 0) / 16
  // A black row across the full width, the counterpart to the dot: each of its pixels has
  // neighbours of its own level along the row, and both filters must leave it alone.
  std::vector<std::vector<int>> line(5, std::vector<int>(7, 255));
  line[2] = std::vector<int>(7, 0);
  std::vector<int> line_out;
  // Flattens the rows into the row-major, top-first order of the expected levels.
  for (const auto& row : line) line_out.insert(line_out.end(), row.begin(), row.end());
  std::vector<int> dot_kept(25, 255);
  dot_kept[12] = 0;
  // The same picture as in the median test. With gain 0 the result must be the plain 3 × 3 median,
  // borders included.
  const std::vector<std::vector<int>> corner = {{10, 20, 90}, {30, 40, 90}, {90, 90, 90}};
  check_levels({
      {"mean: a dot halves", "Filter_KORVANEL", 5, 5, dot, {}, grayed},
      {"mean: a line stays", "Filter_KORVANEL", 7, 5, line, {}, line_out},
      {"median: a dot goes", "Filter_KORVANEL_Median", 5, 5, dot, {}, std::vector<int>(25, 255)},
      {"median: with L = 0 it stays", "Filter_KORVANEL_Median", 5, 5, dot, {5, 128, 0}, dot_kept},
      {"median: a line stays", "Filter_KORVANEL_Median", 7, 5, line, {}, line_out},
      {"median corner: the second smallest of 4",
       "Filter_KORVANEL_Median",
       3,
       3,
       corner,
       {0},
       {20, 30, 40, 30, 90, 90, 40, 90, 90}},
  });
  test::Prng rng(21);
  const Picture in = random_picture(9, 7, rng);
  // A negative gain acts as 0; gain 0 with T >= 0 is the plain 3 x 3 median.
  EXPECT_EQ(run("Filter_KORVANEL", 9, 7, in, vals({-5})).out, run("Filter_KORVANEL", 9, 7, in, vals({0})).out);
  // Checked with T at its lowest allowed value for this rule, 0, and with T = 128 below, so the
  // threshold has no influence once the gain is 0.
  EXPECT_EQ(run("Filter_KORVANEL_Median", 9, 7, in, vals({-5, 0, 1})).out,
            run("Filter_Median", 9, 7, in, vals({1})).out);
  EXPECT_EQ(run("Filter_KORVANEL_Median", 9, 7, in, vals({0, 128, 1})).out,
            run("Filter_Median", 9, 7, in, vals({1})).out);
  // Gain 0: every pixel gets the flat weights, (Σ C_i + ((t + 1) >> 1) C) / (t + ((t + 1) >> 1)).
  const Picture flat_weights = run("Filter_KORVANEL", 9, 7, in, vals({0})).out;
  // Recomputes the gain 0 result for each channel from the packed colours. The neighbourhood is
  // symmetric, so it makes no difference that these rows run from the top.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      for (int shift = 0; shift < 24; shift += 8) {
        int sum = 0, t = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            // Skips the centre, which is weighted separately, and whatever lies outside, so t is 8
            // inside, 5 on an edge and 3 in a corner.
            if ((dx == 0 && dy == 0) || x + dx < 0 || x + dx >= 9 || y + dy < 0 || y + dy >= 7) continue;
            sum += static_cast<int>(in[static_cast<std::size_t>((y + dy) * 9 + x + dx)] >> shift & 0xFF);
            ++t;
          }
        // Half the neighbour count, rounded up: 4 inside, 3 on an edge, 2 in a corner. The
        // divisors t + a are therefore 12, 8 and 5.
        const int a = (t + 1) >> 1, c = static_cast<int>(in[static_cast<std::size_t>(y * 9 + x)] >> shift & 0xFF);
        EXPECT_EQ(static_cast<int>(flat_weights[static_cast<std::size_t>(y * 9 + x)] >> shift & 0xFF),
                  (sum + a * c) / (t + a))
            << x << "," << y;
      }
}

}  // namespace
}  // namespace tessera::filter_test
