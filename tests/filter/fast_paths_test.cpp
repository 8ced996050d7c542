// The fast forms of the mean and Gaussian filters against their
// straightforward forms, with the vector kernels and with their plain C++
// forms: widths 1..9 (every row padding) and a few wider ones, heights 1..5,
// radii up to past the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effect/glow.hpp"
#include "effect/motion.hpp"
#include "filter/blur.hpp"
#include "filter/common.hpp"
#include "filter/gauss.hpp"
#include "filter/mean.hpp"
#include "host/window.hpp"
#include "support/test_support.hpp"

namespace tessera::filter {
namespace {

// At radius 2147483647 the window side is 4294967295, and its square does not fit a signed 64-bit
// integer. The __extension__ keyword keeps pedantic builds from complaining about the non-standard
// type.
__extension__ typedef unsigned __int128 Wide;

// A picture in screen layout with random bytes, padding included.
struct Pic {
  // The views point into bytes, so they are valid only while the Pic lives and bytes is not
  // reallocated. Copying a Pic copies the pixels, which the in-place checks rely on.
  int width, height;
  std::vector<std::uint8_t> bytes;
  Pic(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(row_stride(w)) * h, 0) {}
  PixelView view() { return {bytes.data(), width, height, row_stride(width)}; }
  ConstPixelView cview() const { return {bytes.data(), width, height, row_stride(width)}; }
};

Pic random_pic(int w, int h, test::Prng& rng, bool runs) {
  Pic p(w, h);
  // With runs set, about half the bytes repeat the one three places back, which within a row is
  // the same channel of the previous pixel. Padding gets random values too, so a kernel that lets
  // padding into a sum gives a visibly different result.
  for (std::size_t i = 0; i < p.bytes.size(); ++i)
    p.bytes[i] = runs && i >= 3 && rng.below(2) == 0 ? p.bytes[i - 3] : static_cast<std::uint8_t>(rng.below(256));
  return p;
}

// Every pixel of the view compared; the padding of dst is not written.
::testing::AssertionResult same_pixels(ConstPixelView a, ConstPixelView b) {
  // The size comes from a alone, so b must be at least as large. The first differing channel ends
  // the comparison.
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (a.at(x, y)[c] != b.at(x, y)[c])
          return ::testing::AssertionFailure() << "at " << x << ", " << y << " channel " << c << ": "
                                               << int{a.at(x, y)[c]} << " against " << int{b.at(x, y)[c]};
  return ::testing::AssertionSuccess();
}

const std::vector<int>& widths() {
  static const std::vector<int> w = {1, 2, 3, 4, 5, 6, 7, 8, 9, 21, 38};
  return w;
}

// Restores the vector kernels at the end of a test.
struct VectorKernels {
  // The destructor also runs when an ASSERT leaves the test early, so the plain kernels do not
  // stay selected for later tests. It switches the vector kernels on rather than going back to the
  // earlier setting, so these guards must not be nested.
  explicit VectorKernels(bool on) { set_vector_kernels(on); }
  ~VectorKernels() { set_vector_kernels(true); }
  // A copy would switch the vector kernels back on when it was destroyed, possibly in the middle
  // of a plain round.
  VectorKernels(const VectorKernels&) = delete;
  VectorKernels& operator=(const VectorKernels&) = delete;
};

// Filter_Mean straight from its statement: the clipped square re-summed.
void reference_mean(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r) {
  // The divisor is the full square plus one, whatever the clipping. For r = 1 it is 10: with
  // weight 5 an inner pixel has n = 9 and k = 45 / 10 = 4, while a corner with n = 4 gets k = 20 /
  // 10 = 2.
  const Wide square = static_cast<Wide>(2 * r + 1) * static_cast<Wide>(2 * r + 1) + 1;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      // The bounds are inclusive and clipped to the picture. The window holds at least the pixel
      // itself, so n is at least 1 and the division below is never by zero.
      const WindowBounds b = window_bounds(x, y, r, src.width, src.height);
      for (int c = 0; c < 3; ++c) {
        Wide s = 0, n = 0;
        for (int yy = b.y0; yy <= b.y1; ++yy)
          for (int xx = b.x0; xx <= b.x1; ++xx, ++n) s += src.at(xx, yy)[c];
        const Wide k = n * static_cast<Wide>(w) / square;
        // The centre counts k times on top of its place in the sum. This is a weighted mean of
        // bytes, so it stays within 0 to 255, and the integer division drops the fraction.
        dst.at(x, y)[c] = static_cast<std::uint8_t>((s + k * src.at(x, y)[c]) / (n + k));
      }
    }
}

TEST(FastPaths, MeanSquareInBothKernelFormsEqualsTheDirectSums) {
  test::Prng rng(17);
  for (bool vector : {true, false}) {
    const VectorKernels kernels(vector);
    for (int w : widths())
      for (int h = 1; h <= 5; ++h) {
        const Pic in = random_pic(w, h, rng, false);
        // The largest radius takes in the whole picture from every pixel and strains the
        // arithmetic. Radius 2 with weight 26 makes the divisor 26 as well, so k equals n exactly.
        for (std::int64_t r : {1, 2, 3, 4, 9, 40, 2147483647})
          for (std::int64_t weight : {1, 5, 26, 100000, 2147483647}) {
            Pic want(w, h), fast(w, h);
            reference_mean(in.cview(), want.view(), weight, r);
            // Filled with -99 so that a kernel relying on zeroed working space gives wrong sums.
            std::vector<std::int64_t> columns(window_columns(w, 3), -99);
            mean_square(in.cview(), fast.view(), weight, r, columns);
            EXPECT_TRUE(same_pixels(fast.cview(), want.cview()))
                << (vector ? "vector " : "plain ") << w << " x " << h << " r " << r << " weight " << weight;
          }
      }
  }
}

// The Gaussian passes over interleaved rows against the per-channel passes,
// for tables whose far weights are tiny or underflow (σ 0.3 and 1.5 at radius
// 12) and pictures with runs of equal values (flat windows).
TEST(FastPaths, InterleavedGaussPassesEqualThePerChannelPasses) {
  test::Prng rng(23);
  for (bool vector : {true, false}) {
    const VectorKernels kernels(vector);
    for (int w : widths())
      for (int h = 1; h <= 5; ++h)
        for (bool runs : {false, true}) {
          const Pic in = random_pic(w, h, rng, runs);
          for (std::int64_t r : {0, 1, 2, 3, 4, 12})
            for (std::int32_t sigma : {300, 1500}) {
              // No tap inside the picture lies further away than the longer side minus one, so one
              // table serves both directions.
              const GaussTable t = gauss_table(gauss_sigma(sigma), r, std::max(w, h) - 1);
              // Clipping at the edges makes the sum of the weights depend on the position, hence
              // one entry per column and one per row.
              std::vector<double> row_sums(static_cast<std::size_t>(w)), col_sums(static_cast<std::size_t>(h));
              window_weight_sums(t, w, row_sums.data());
              window_weight_sums(t, h, col_sums.data());
              const std::string what = std::string(vector ? "vector " : "plain ") + std::to_string(w) + " x " +
                                       std::to_string(h) + " r " + std::to_string(r) + " sigma " +
                                       std::to_string(sigma);
              Pic want(w, h), got(w, h);
              for (int c = 0; c < 3; ++c)
                gauss_pass_horizontal(channel_plane(in.cview(), c), channel_plane(want.view(), c), t, row_sums.data());
              gauss_pass_horizontal_rgb(in.cview(), got.view(), t, row_sums.data());
              EXPECT_TRUE(same_pixels(got.cview(), want.cview())) << "horizontal, " << what;
              // Adding doubles in another order can change the last bits, so both forms are
              // compared under the same tap order.
              for (VerticalTaps order : {VerticalTaps::MemoryOrder, VerticalTaps::PictureOrder}) {
                std::vector<double> plain_means(static_cast<std::size_t>(w) * h * 3), means(plain_means.size());
                for (int c = 0; c < 3; ++c) {
                  gauss_pass_vertical(channel_plane(in.cview(), c), channel_plane(want.view(), c), t, order,
                                      col_sums.data());
                  // This overload hands over the unrounded mean instead of storing a byte. The
                  // means are laid out as interleaved rows, to match what gauss_row_vertical_rgb
                  // writes below.
                  gauss_pass_vertical(
                      channel_plane(in.cview(), c), t, order, col_sums.data(),
                      [&](int x, int y, double m) { plain_means[(static_cast<std::size_t>(y) * w + x) * 3 + c] = m; });
                }
                gauss_pass_vertical_rgb(in.cview(), got.view(), t, order, col_sums.data());
                EXPECT_TRUE(same_pixels(got.cview(), want.cview())) << "vertical, " << what;
                for (int y = 0; y < h; ++y)
                  gauss_row_vertical_rgb(in.cview(), t, order, col_sums.data(), y,
                                         means.data() + static_cast<std::size_t>(y) * w * 3);
                // Compared without a tolerance: the interleaved form has to reach the same
                // doubles, not just the same bytes.
                EXPECT_EQ(means, plain_means) << "vertical means, " << what;
              }
            }
        }
  }
}

// The separable filters and the unmasked Effect_Gaussian against both passes
// run channel by channel, the blend applied to the double mean.
TEST(FastPaths, SeparableFiltersEqualTheirPerChannelForm) {
  test::Prng rng(29);
  for (bool vector : {true, false}) {
    const VectorKernels kernels(vector);
    for (int w : {1, 2, 3, 5, 8, 9, 26})
      for (int h : {1, 2, 4, 5})
        for (std::int64_t r : {1, 3, 40}) {
          const Pic in = random_pic(w, h, rng, true);
          BlurWork work;
          // Everything below uses the table and sums in work, so a failure here ends the test.
          ASSERT_TRUE(blur_work(in.cview(), 1700, r, work));
          Pic mid(w, h), want_blur(w, h), want_soft(w, h), want_sharp(w, h);
          // The horizontal pass stores bytes in mid, and the vertical pass averages those bytes.
          // Only the second mean reaches the blends as a double.
          for (int c = 0; c < 3; ++c) {
            gauss_pass_horizontal(channel_plane(in.cview(), c), channel_plane(mid.view(), c), work.table,
                                  work.row_sums());
            gauss_pass_vertical(channel_plane(mid.cview(), c), work.table, VerticalTaps::MemoryOrder,
                                work.column_sums(), [&](int x, int y, double b) {
                                  // Taken from the input, not from mid, since the blends mix the
                                  // blur with the original pixel.
                                  const std::uint8_t s = in.cview().at(x, y)[c];
                                  want_blur.view().at(x, y)[c] = static_cast<std::uint8_t>(b);
                                  // Equal values skip the blend, as the two rounded products need
                                  // not add up to exactly s. Otherwise 300 means three tenths
                                  // blur: b = 100 and s = 200 give 30 + 140 = 170.
                                  want_soft.view().at(x, y)[c] =
                                      b == s ? s : stored(300 * 0.001 * b + (1000 - 300) * 0.001 * s);
                                  // An amount of 150 adds one and a half times the difference: s =
                                  // 200 and b = 180 give 230. With s = 250 and b = 200 the value
                                  // is 325, beyond a byte before stored receives it.
                                  want_sharp.view().at(x, y)[c] = stored(s + 150 * 0.01 * (s - b));
                                });
          }
          const std::string what = std::string(vector ? "vector " : "plain ") + std::to_string(w) + " x " +
                                   std::to_string(h) + " r " + std::to_string(r);
          Pic got(w, h);
          gaussian_blur(in.cview(), got.view(), work);
          EXPECT_TRUE(same_pixels(got.cview(), want_blur.cview())) << "blur, " << what;
          // Source and destination are the same bytes here, so soft_focus must not overwrite a
          // pixel it still has to read. The same work serves all three filters in turn.
          Pic in_place = in;
          soft_focus(in_place.cview(), in_place.view(), work, 300);
          EXPECT_TRUE(same_pixels(in_place.cview(), want_soft.cview())) << "soft focus in place, " << what;
          unsharp_mask(in.cview(), got.view(), work, 150);
          EXPECT_TRUE(same_pixels(got.cview(), want_sharp.cview())) << "unsharp mask, " << what;

          // Effect_Gaussian on a rectangle inset by one pixel where it can be.
          effect::GaussianSettings e;
          e.sigma = gauss_sigma(1700);
          e.radius = r;
          // x1 and y1 are exclusive: for w = 5 the rectangle covers columns 1 to 3. Only y0 is
          // inset vertically, so the rectangle still touches one horizontal edge of the picture.
          e.x0 = w > 2 ? 1 : 0;
          e.x1 = w > 2 ? w - 1 : w;
          e.y0 = h > 2 ? 1 : 0;
          e.y1 = h;
          const GaussTable t = gauss_table(e.sigma, r, std::max(w, h) - 1);
          Pic want(w, h), between(w, h);
          // Starting from the input makes the comparison cover the pixels outside the rectangle
          // too, which must stay as they were.
          want.bytes = in.bytes;
          const int rw = e.x1 - e.x0, rh = e.y1 - e.y0;
          std::vector<double> sums(static_cast<std::size_t>(std::max(w, h)));
          for (int c = 0; c < 3; ++c) {
            // The planes start at the rectangle's corner and have its size, but keep the picture's
            // stride. Windows are therefore clipped at the rectangle's edges, and pixels outside
            // it add nothing.
            const ConstPlane from{in.cview().at(e.x0, e.y0) + c, rw, rh, in.cview().stride, 3};
            const Plane via{between.view().at(e.x0, e.y0) + c, rw, rh, in.cview().stride, 3};
            const Plane to{want.view().at(e.x0, e.y0) + c, rw, rh, in.cview().stride, 3};
            window_weight_sums(t, rw, sums.data());
            gauss_pass_horizontal(from, via, t, sums.data());
            // Reuses the buffer, so the horizontal pass must be finished with its sums first. It
            // is sized for the longer side to hold either set.
            window_weight_sums(t, rh, sums.data());
            gauss_pass_vertical(ConstPlane{via.data, rw, rh, via.stride, 3}, to, t, VerticalTaps::PictureOrder,
                                sums.data());
          }
          Pic effect_out = in;
          std::vector<std::uint8_t> inter(in.bytes.size());
          effect::effect_gaussian(in.cview(), effect_out.view(), nullptr, e, t, inter.data(), sums.data());
          EXPECT_TRUE(same_pixels(effect_out.cview(), want.cview())) << "Effect_Gaussian, " << what;
        }
  }
}

// The straight motion blur against its statement: every sample re-read.
TEST(FastPaths, MotionBlurEqualsTheSampleBySampleMean) {
  test::Prng rng(31);
  for (bool vector : {true, false}) {
    const VectorKernels kernels(vector);
    for (int w : widths())
      for (int h = 1; h <= 5; ++h) {
        const Pic in = random_pic(w, h, rng, false);
        for (std::int64_t n : {2, 5, 9, 20, 60})
          for (std::int32_t angle : {0, 45000, 90000, 200000}) {
            std::vector<int> dx(static_cast<std::size_t>(n)), dy(dx.size());
            effect::motion_offsets(angle, n, dx.data(), dy.data());
            Pic want(w, h), got(w, h);
            for (int y = 0; y < h; ++y)
              for (int x = 0; x < w; ++x) {
                std::uint32_t sum[3] = {0, 0, 0}, count = 0;
                for (std::size_t i = 0; i < dx.size(); ++i) {
                  const int sx = x + dx[i], sy = y + dy[i];
                  // A sample outside the picture is left out of both the sum and the count, so the
                  // mean covers only those inside. At least one offset must land inside for every
                  // pixel, or the division below is by zero.
                  if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                  // Rows are counted from the top here and in the result, so a positive dy reads
                  // further down the picture.
                  for (int c = 0; c < 3; ++c) sum[c] += in.cview().row_from_top(sy)[sx * 3 + c];
                  ++count;
                }
                for (int c = 0; c < 3; ++c)
                  want.view().row_from_top(y)[x * 3 + c] = static_cast<std::uint8_t>(sum[c] / count);
              }
            // motion_blur receives only a pointer to this working space and no length, so the size
            // here must keep up with what it uses.
            std::vector<std::uint32_t> room(7 * static_cast<std::size_t>(w) + 1);
            effect::motion_blur(in.cview(), got.view(), dx.data(), dy.data(), n, room.data());
            EXPECT_TRUE(same_pixels(got.cview(), want.cview()))
                << (vector ? "vector " : "plain ") << w << " x " << h << " n " << n << " angle " << angle;
          }
      }
  }
}

}  // namespace
}  // namespace tessera::filter
