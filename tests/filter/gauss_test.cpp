// The Gaussian weight table and the separable passes: the stated weights,
// renormalisation at the borders, flat windows, huge radii.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter/gauss.hpp"
#include "filter/rays.hpp"
#include "support/test_support.hpp"

namespace tessera::filter {
namespace {

// Each weight is exp(−i² / 2σ²) divided by the sum over the taps −r..r, with σ given in
// thousandths. For σ 1 and r 1, exp(−0.5) = 0.60653, so the middle weight is 1 / (1 + 2 × 0.60653)
// = 0.45186 and each side 0.60653 × 0.45186 = 0.27407.
TEST(GaussTable, StatedWeights) {
  struct Case {
    std::int32_t sigma;
    int r;
    // Must hold 2r + 1 values, tap −r first, because tap i is looked up at index i + r.
    std::vector<double> want;
  };
  const Case cases[] = {
      {1000, 1, {0.27407, 0.45186, 0.27407}},
      {1000, 2, {0.05449, 0.24420, 0.40262, 0.24420, 0.05449}},
      {2000, 2, {0.15247, 0.22184, 0.25138, 0.22184, 0.15247}},
      {0, 1, {0, 1, 0}},  // σ parameter 0 acts as 1: a copy
  };
  for (const Case& c : cases) {
    // The limit of 100 lies above each r in the table, so it cuts nothing and the reach must equal
    // r.
    const GaussTable t = gauss_table(gauss_sigma(c.sigma), c.r, 100);
    ASSERT_TRUE(t);
    ASSERT_EQ(t.reach, c.r);
    for (int i = -c.r; i <= c.r; ++i)
      EXPECT_NEAR(t.weight(i), c.want[static_cast<std::size_t>(i + c.r)], 5e-6) << "σ " << c.sigma << " i " << i;
  }
}

// The table is cut to the smaller of radius and limit, but its normaliser still covers the full
// radius. At σ 3 the taps beyond about 26 are too small to change a double sum, so radius 40 and
// radius 2,000,000,000 must give bit-equal weights, and the huge one must finish without walking
// its radius.
TEST(GaussTable, HugeRadiusStoresOnlyReachableTapsWithTheSameWeights) {
  const GaussTable small = gauss_table(gauss_sigma(3000), 40, 40);
  const GaussTable huge = gauss_table(gauss_sigma(3000), 2'000'000'000, 5);
  ASSERT_TRUE(small && huge);
  EXPECT_EQ(huge.reach, 5);
  for (int i = -5; i <= 5; ++i) EXPECT_EQ(huge.weight(i), small.weight(i)) << i;
}

TEST(GaussTable, WeightsEqualTheSumOverEveryTap) {
  // The sum stops once a tap adds nothing; the weights must equal those of
  // the sum over all 2r + 1 taps, for small and huge σ, raw and shape-only.
  for (const bool with_factor : {true, false})
    for (const std::int32_t thousandths : {1, 700, 1000, 3000, 47'123, 2'000'000, -5000}) {
      const double sigma = gauss_sigma(thousandths);
      // Far wider than the bell at the largest σ: at σ 2000 the outermost tap is exp(−11250),
      // which underflows to 0. The limit of 20 below keeps the table itself at 41 taps.
      const std::int64_t r = 300'000;
      const GaussTable t = gauss_table(sigma, r, 20, with_factor);
      ASSERT_TRUE(t);
      double sum = 0;
      for (std::int64_t i = -r; i <= r; ++i) {
        const double d2 = static_cast<double>(i) * static_cast<double>(i);
        // The constant factor cancels in exact arithmetic but not in the last bit, so each form is
        // divided by a sum built from the same form.
        sum += with_factor ? gauss_raw(d2, sigma) : gauss_shape(d2, sigma);
      }
      for (std::int64_t i = -t.reach; i <= t.reach; ++i) {
        const double d2 = static_cast<double>(i) * static_cast<double>(i);
        EXPECT_EQ(t.weight(i), (with_factor ? gauss_raw(d2, sigma) : gauss_shape(d2, sigma)) / sum)
            << "σ " << thousandths << " i " << i << " factor " << with_factor;
      }
    }
}

// The weights belong to a star of eight rays around one centre: four along the axes and four along
// the diagonals, which is where the factor 4 comes from. The centre is counted once.
TEST(RayTables, WeightsEqualTheSumOverEveryStep) {
  // The ray tables' normaliser a(0) + 4 × the sum of a(k) + d(k) stops once a
  // term adds nothing; the weights must equal those of the sum over every k.
  for (const std::int32_t thousandths : {1, 700, 1000, 3000, 47'123, 2'000'000}) {
    const double sigma = gauss_sigma(thousandths);
    const std::int64_t r = 300'000;
    RayTables t;
    ASSERT_TRUE(ray_tables(sigma, r, 20, t));
    const auto a = [&](std::int64_t k) { return gauss_raw(static_cast<double>(k) * static_cast<double>(k), sigma); };
    const auto d = [&](std::int64_t k) {
      // A diagonal step moves one pixel in x and one in y, so after k steps the squared distance
      // is k² + k².
      return gauss_raw(2 * (static_cast<double>(k) * static_cast<double>(k)), sigma);
    };
    double tail = 0;
    for (std::int64_t k = 1; k <= r; ++k) tail += a(k) + d(k);
    const double total = a(0) + 4 * tail;
    // Starts at 0, where a and d agree: both tables must hold the centre weight in their first
    // entry.
    for (std::int64_t k = 0; k <= t.reach; ++k) {
      EXPECT_EQ(t.axis[static_cast<std::size_t>(k)], a(k) / total) << "σ " << thousandths << " k " << k;
      EXPECT_EQ(t.diagonal[static_cast<std::size_t>(k)], d(k) / total) << "σ " << thousandths << " k " << k;
    }
  }
}

// The straightforward pass, for comparison.
std::uint8_t plain_mean(const std::vector<std::uint8_t>& line, int x, const GaussTable& t) {
  double sw = 0, sc = 0;
  // A window of equal values is returned as it is. Otherwise sc / sw could land just below the
  // common value and the truncating cast would lose a level.
  bool flat = true;
  // Index of the first tap inside the line. The tap at x itself is always inside, so this is set
  // by the time the result is formed.
  int first = -1;
  for (std::int64_t i = -t.reach; i <= t.reach; ++i) {
    const std::int64_t k = x + i;
    // Taps outside the line add to neither sum, so dividing by sw renormalises the remaining
    // weights at the borders.
    if (k < 0 || k >= static_cast<std::int64_t>(line.size())) continue;
    if (first < 0) first = static_cast<int>(k);
    flat = flat && line[k] == line[first];
    sw += t.weight(i);
    sc += t.weight(i) * line[k];
  }
  return flat ? line[first] : static_cast<std::uint8_t>(sc / sw);
}

TEST(GaussPass, HorizontalAndVerticalEqualThePlainFormAndKeepFlatWindows) {
  test::Prng rng(7);
  for (int n = 1; n <= 9; ++n)
    for (int r = 0; r <= 10; r += 2) {
      // n − 1 is the farthest any pixel of the line can reach, so the limit drops only taps that
      // would fall outside. For n = 1 a single tap is left.
      const GaussTable t = gauss_table(gauss_sigma(1500), r, n - 1);
      std::vector<std::uint8_t> line(static_cast<std::size_t>(n));
      // At least a third of the values are 100, which makes flat windows turn up beside mixed
      // ones.
      for (auto& v : line) v = static_cast<std::uint8_t>(rng.below(3) == 0 ? 100 : rng.below(256));
      std::vector<double> sums(static_cast<std::size_t>(n));
      // One divisor per position: the sum of the weights that stay inside the line there. Both
      // passes take it ready-made, so it must be computed for this table and this length before
      // they run.
      window_weight_sums(t, n, sums.data());
      std::vector<std::uint8_t> row_out(static_cast<std::size_t>(n)), col_out(static_cast<std::size_t>(n));
      // The same n bytes are viewed first as one row of n pixels and then as one column with a row
      // stride of 1, so one reference covers both directions.
      gauss_pass_horizontal(ConstPlane{line.data(), n, 1, n, 1}, Plane{row_out.data(), n, 1, n, 1}, t, sums.data());
      gauss_pass_vertical(ConstPlane{line.data(), 1, n, 1, 1}, Plane{col_out.data(), 1, n, 1, 1}, t,
                          VerticalTaps::MemoryOrder, sums.data());
      for (int x = 0; x < n; ++x) {
        EXPECT_EQ(row_out[x], plain_mean(line, x, t)) << "n " << n << " r " << r << " x " << x;
        EXPECT_EQ(col_out[x], row_out[x]) << "n " << n << " r " << r << " x " << x;
      }
    }
  // A flat 100 stays 100 at the border, where the renormalised sum rounds to 99.
  const GaussTable t = gauss_table(gauss_sigma(1000), 1, 2);
  std::vector<std::uint8_t> flat(3, 100), out(3);
  std::vector<double> sums(3);
  window_weight_sums(t, 3, sums.data());
  gauss_pass_horizontal(ConstPlane{flat.data(), 3, 1, 3, 1}, Plane{out.data(), 3, 1, 3, 1}, t, sums.data());
  EXPECT_EQ(out, flat);
}

TEST(GaussPass, PictureOrderReadsTheRowAboveFirst) {
  // Memory rows 0 (bottom) .. 2 (top); an asymmetric sum order shows in the
  // last bit only, so compare the reading order through the callback instead.
  const GaussTable t = gauss_table(gauss_sigma(1000), 1, 2);
  const std::uint8_t column[3] = {0, 90, 255};
  std::vector<double> sums(3);
  window_weight_sums(t, 3, sums.data());
  // No mean of bytes can be negative, so −1 would show that the callback never reported row 1.
  double memory_mean = -1, picture_mean = -1;
  // This overload hands each mean to the callback as an unrounded double instead of storing a
  // byte. Only row 1 is kept, since it alone has all three taps inside.
  gauss_pass_vertical(ConstPlane{column, 1, 3, 1, 1}, t, VerticalTaps::MemoryOrder, sums.data(),
                      [&](int, int y, double m) { memory_mean = y == 1 ? m : memory_mean; });
  gauss_pass_vertical(ConstPlane{column, 1, 3, 1, 1}, t, VerticalTaps::PictureOrder, sums.data(),
                      [&](int, int y, double m) { picture_mean = y == 1 ? m : picture_mean; });
  const double w0 = t.weight(-1), w1 = t.weight(0), w2 = t.weight(1);
  EXPECT_EQ(memory_mean, (w0 * 0 + w1 * 90 + w2 * 255) / sums[1]);
  EXPECT_EQ(picture_mean, (w0 * 255 + w1 * 90 + w2 * 0) / sums[1]);
}

}  // namespace
}  // namespace tessera::filter

// ---------------------------------------------------------------------------
// Passes limited to a rectangle and a mask, and the 3 × 3 table
// Two-dimensional Gaussian weights: a square table and the derivative kernels.

namespace tessera::filter {
namespace {

TEST(GaussMaskedPass, AMaskAdmittingEverythingEqualsThePlainPasses) {
  test::Prng rng(19);
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 5; ++h)
      for (int r : {1, 2, 4, 12}) {
        // Buffers are sized by the stride, not by 3w, and compared whole. Both outputs start at
        // zero, so a write past the pixels of a row by one form alone would fail the comparison
        // too.
        const std::ptrdiff_t stride = row_stride(w);
        std::vector<std::uint8_t> src(static_cast<std::size_t>(stride) * h), a(src.size()), b(src.size()),
            mask(static_cast<std::size_t>(w) * h, 1);
        for (auto& v : src) v = static_cast<std::uint8_t>(rng.below(4) == 0 ? 77 : rng.below(256));
        const GaussTable t = gauss_table(gauss_sigma(1700), r, 100);
        const ConstPixelView in{src.data(), w, h, stride};
        // Shared by both directions, hence the longer side; it has to be refilled for w before the
        // horizontal pass and for h before the vertical one.
        std::vector<double> sums(static_cast<std::size_t>(w > h ? w : h));
        for (VerticalTaps order : {VerticalTaps::MemoryOrder, VerticalTaps::PictureOrder}) {
          // The masked pass covers the half-open rectangle x 0..w, y 0..h and handles all three
          // channels in one call. It takes no window sums, because its divisor depends on which
          // taps the mask admits.
          gauss_pass_horizontal_masked(in, PixelView{a.data(), w, h, stride}, t, {0, w, 0, h}, mask.data());
          for (int c = 0; c < 3; ++c) {
            window_weight_sums(t, w, sums.data());
            gauss_pass_horizontal(channel_plane(in, c), channel_plane(PixelView{b.data(), w, h, stride}, c), t,
                                  sums.data());
          }
          ASSERT_EQ(a, b) << "horizontal " << w << "x" << h << " r " << r;
          gauss_pass_vertical_masked(in, PixelView{a.data(), w, h, stride}, t, {0, w, 0, h}, mask.data(), order);
          for (int c = 0; c < 3; ++c) {
            window_weight_sums(t, h, sums.data());
            gauss_pass_vertical(channel_plane(in, c), channel_plane(PixelView{b.data(), w, h, stride}, c), t, order,
                                sums.data());
          }
          ASSERT_EQ(a, b) << "vertical " << w << "x" << h << " r " << r;
        }
      }
}

TEST(GaussMaskedPass, MaskedTapsAndPixelsAreLeftOut) {
  // One row: 10, 200, 30, 40 with the second pixel masked out.
  const std::uint8_t row[12] = {10, 10, 10, 200, 200, 200, 30, 30, 30, 40, 40, 40};
  // Zeroed so that a pixel the pass skips can be told from one it writes.
  std::uint8_t out[12] = {};
  const std::uint8_t mask[4] = {1, 0, 1, 1};
  const GaussTable t = gauss_table(gauss_sigma(1000), 1, 10);
  gauss_pass_horizontal_masked(ConstPixelView{row, 4, 1, 12}, PixelView{out, 4, 1, 12}, t, {0, 4, 0, 1}, mask);
  EXPECT_EQ(out[0], 10) << "a lone admitted tap is a copy";
  EXPECT_EQ(out[3], 0) << "a masked pixel is not written";
  // The left neighbour is masked, so two taps remain: (0.45186 × 30 + 0.27407 × 40) / 0.72593 =
  // 33.8, stored as 33.
  EXPECT_EQ(out[6], static_cast<std::uint8_t>((t.weight(0) * 30 + t.weight(1) * 40) / (t.weight(0) + t.weight(1))));
}

TEST(Gauss3x3, TableAndMeanFromTheTopRowDown) {
  const Gauss3x3 t = gauss_table_3x3(gauss_sigma(1000));
  double sum = 0;
  for (const auto& row : t.w)
    for (double w : row) sum += w;
  EXPECT_NEAR(sum, 1, 1e-15);
  // The square table is the product of two one-dimensional ones: 0.45186² = 0.20418 in the middle,
  // 0.45186 × 0.27407 = 0.12384 beside it and 0.27407² = 0.07511 in a corner.
  EXPECT_NEAR(t.w[1][1], 0.20418, 5e-6);
  EXPECT_NEAR(t.w[0][1], 0.12384, 5e-6);
  EXPECT_NEAR(t.w[0][0], 0.07511, 5e-6);
  const Gauss3x3 copy = gauss_table_3x3(gauss_sigma(0));
  // Exact comparison works because the neighbours' exponentials underflow to 0 at so small a σ.
  EXPECT_EQ(copy.w[1][1], 1);
  EXPECT_EQ(copy.w[0][1], 0);
  // A 1 x 2 picture (memory row 0 the bottom): the mean of the top pixel sums
  // itself first, then the row below.
  const std::uint8_t px[8] = {100, 100, 100, 0, 7, 7, 7, 0};  // bottom 100, top 7
  std::uint8_t out[3];
  gauss_mean_3x3(ConstPixelView{px, 1, 2, 4}, 0, 1, t, out);
  // Table row 2 belongs to the picture row below, which is memory row 0 here: (0.20418 × 7 +
  // 0.12384 × 100) / 0.32802 = 42.1, stored as 42.
  EXPECT_EQ(out[0], static_cast<std::uint8_t>((t.w[1][1] * 7 + t.w[2][1] * 100) / (t.w[1][1] + t.w[2][1])));
  gauss_mean_3x3(ConstPixelView{px, 1, 2, 4}, 0, 0, copy, out);
  EXPECT_EQ(out[0], 100);
}

}  // namespace
}  // namespace tessera::filter

// ---------------------------------------------------------------------------
// Two-dimensional Gaussian weights: a square table and the derivative kernels.

namespace tessera::filter {
namespace {

TEST(GaussSquare, ShapeWeightsOfTheSquare) {
  std::vector<double> w(9);
  // The shape is not normalised: the centre is exactly 1, and the corner, at squared distance 2,
  // is exp(−2 / 2).
  gauss_square_shape(gauss_sigma(1000), 1, w.data());
  EXPECT_EQ(w[4], 1.0);
  EXPECT_EQ(w[1], std::exp(-0.5));
  EXPECT_EQ(w[0], std::exp(-1.0));
  EXPECT_EQ(w[8], w[0]);
}

TEST(GaussDerivative, KernelsAsWritten) {
  DerivativeKernels k;
  // σ is passed directly here, not in thousandths. Kernels are row-major with a as the row and b
  // as the column, both −1..1, so an entry sits at (a + 1) × 3 + (b + 1).
  derivative_kernels(1.0, 1, k);
  ASSERT_EQ(k.width, 3);
  const double g0 = 1 / kTwoPi, g1 = std::exp(-0.5) / kTwoPi;
  EXPECT_EQ(k.x[1 * 3 + 2], g1);  // b = 1, a = 0
  EXPECT_EQ(k.x[1 * 3 + 0], -g1);
  EXPECT_EQ(k.y[2 * 3 + 1], g1);    // a = 1
  EXPECT_EQ(k.xx[1 * 3 + 2], 0.0);  // b² / s² − 1 / s = 0 at s = 1
  EXPECT_EQ(k.xx[1 * 3 + 1], -g0);
  EXPECT_EQ(k.yy[0 * 3 + 1], 0.0);
  // The mixed kernel has the sign of a × b: positive where both are −1, negative at a = −1, b = 1.
  EXPECT_EQ(k.xy[0], std::exp(-1.0) / kTwoPi);  // a = b = -1
  EXPECT_EQ(k.xy[2], -std::exp(-1.0) / kTwoPi);
}

}  // namespace
}  // namespace tessera::filter
