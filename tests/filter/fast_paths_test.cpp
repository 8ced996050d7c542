// The fast forms of the mean and Gaussian filters against their
// straightforward forms, with the vector kernels and with their plain C++
// forms: widths 1..9 (every row padding) and a few wider ones, heights 1..5,
// radii up to past the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/mean.hpp"
#include "host/window.hpp"
#include "support/test_support.hpp"

namespace tessera::filter {
namespace {

__extension__ typedef unsigned __int128 Wide;

// A picture in screen layout with random bytes, padding included.
struct Pic {
  int width, height;
  std::vector<std::uint8_t> bytes;
  Pic(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(row_stride(w)) * h, 0) {}
  PixelView view() { return {bytes.data(), width, height, row_stride(width)}; }
  ConstPixelView cview() const { return {bytes.data(), width, height, row_stride(width)}; }
};

Pic random_pic(int w, int h, test::Prng& rng, bool runs) {
  Pic p(w, h);
  for (std::size_t i = 0; i < p.bytes.size(); ++i)
    p.bytes[i] = runs && i >= 3 && rng.below(2) == 0 ? p.bytes[i - 3] : static_cast<std::uint8_t>(rng.below(256));
  return p;
}

// Every pixel of the view compared; the padding of dst is not written.
::testing::AssertionResult same_pixels(ConstPixelView a, ConstPixelView b) {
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
  explicit VectorKernels(bool on) { set_vector_kernels(on); }
  ~VectorKernels() { set_vector_kernels(true); }
  VectorKernels(const VectorKernels&) = delete;
  VectorKernels& operator=(const VectorKernels&) = delete;
};

// Filter_Mean straight from its statement: the clipped square re-summed.
void reference_mean(ConstPixelView src, PixelView dst, std::int64_t w, std::int64_t r) {
  const Wide square = static_cast<Wide>(2 * r + 1) * static_cast<Wide>(2 * r + 1) + 1;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const WindowBounds b = window_bounds(x, y, r, src.width, src.height);
      for (int c = 0; c < 3; ++c) {
        Wide s = 0, n = 0;
        for (int yy = b.y0; yy <= b.y1; ++yy)
          for (int xx = b.x0; xx <= b.x1; ++xx, ++n) s += src.at(xx, yy)[c];
        const Wide k = n * static_cast<Wide>(w) / square;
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
        for (std::int64_t r : {1, 2, 3, 4, 9, 40, 2147483647})
          for (std::int64_t weight : {1, 5, 26, 100000, 2147483647}) {
            Pic want(w, h), fast(w, h);
            reference_mean(in.cview(), want.view(), weight, r);
            std::vector<std::int64_t> columns(window_columns(w, 3), -99);
            mean_square(in.cview(), fast.view(), weight, r, columns);
            EXPECT_TRUE(same_pixels(fast.cview(), want.cview()))
                << (vector ? "vector " : "plain ") << w << " x " << h << " r " << r << " weight " << weight;
          }
      }
  }
}

}  // namespace
}  // namespace tessera::filter
