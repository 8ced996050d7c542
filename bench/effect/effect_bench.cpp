// The effect kernels on photo-like pictures, each at its defaults and at its
// largest size, with the nearest OpenCV peer side by side where one exists:
// resize down and up with nearest neighbour for the mosaic, a box filter2D
// along the line for the straight motion blur, GaussianBlur for the glow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/bokeh.hpp"
#include "effect/common.hpp"
#include "effect/glow.hpp"
#include "effect/mosaic.hpp"
#include "effect/motion.hpp"
#include "effect/oilpaint.hpp"
#include "effect/tone.hpp"
#include "filter/gauss.hpp"
#include "support/bench_support.hpp"

#if TESSERA_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace tessera;

// The benchmarks here all take width and height as their first two arguments, so the further
// settings start at range(2).
bench::OwnedPicture source(benchmark::State& state) {
  return bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// Reports throughput as the size of the picture's byte buffer times the iterations. The picture
// counts once per iteration, however many passes or copies the effect makes.
void finish(benchmark::State& state, const bench::OwnedPicture& pic) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pic.bytes.size()));
}

// Effect_Mosaic without a mask, cells range(2) x range(2): the copy, then the cells.
void BM_EffectMosaic(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  bench::OwnedPicture dst = src;
  effect::MosaicCells cells;
  // Cells are square. A cell of 480 on a 640 x 480 picture is as tall as the picture, so this is
  // the largest size tried there.
  cells.cw = cells.ch = static_cast<int>(state.range(2));
  cells.w = src.width;
  cells.h = src.height;
  for (auto _ : state) {
    // The mosaic reads and writes dst, so the photo has to be restored first. Without the copy,
    // every iteration after the first would work on a picture that is already a mosaic.
    std::memcpy(dst.bytes.data(), src.bytes.data(), src.bytes.size());
    effect::mosaic_cells(dst.cview(), dst.view(), ConstPixelView{}, cells);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  finish(state, src);
}
BENCHMARK(BM_EffectMosaic)
    ->ArgNames({"w", "h", "cell"})
    ->ArgsProduct({{640}, {480}, {8, 480}})
    ->ArgsProduct({{4000}, {3000}, {8, 3000}})
    ->Unit(benchmark::kMillisecond);

// Effect_Motion_Blur, length range(2), angle range(3) thousandths of a degree.
void BM_EffectMotionBlur(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  bench::OwnedPicture dst = src;
  // The number of offsets is worked out from the blur length and the picture size. The same n
  // sizes both arrays and is passed to the two calls in the loop, so the three uses must agree.
  const std::int64_t n = effect::motion_offsets_needed(state.range(2), src.width, src.height);
  // dy takes its length from dx, which is declared just before it in the same statement.
  std::vector<int> dx(static_cast<std::size_t>(n)), dy(dx.size());
  // Scratch space of seven values per column plus one, so 4481 entries for a width of 640. It is
  // allocated once and reused by each iteration.
  std::vector<std::uint32_t> room(7 * static_cast<std::size_t>(src.width) + 1);
  for (auto _ : state) {
    // The offsets are recomputed in every iteration, so their cost is part of the measured time.
    // motion_blur reads them and must come second.
    effect::motion_offsets(static_cast<std::int32_t>(state.range(3)), n, dx.data(), dy.data());
    effect::motion_blur(src.cview(), dst.view(), dx.data(), dy.data(), n, room.data());
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  finish(state, src);
}
// Two lengths and two angles give four runs per picture size; 45000 is 45 degrees.
BENCHMARK(BM_EffectMotionBlur)
    ->ArgNames({"w", "h", "n", "angle"})
    ->ArgsProduct({{640}, {480}, {20, 200}, {0, 45000}})
    ->ArgsProduct({{4000}, {3000}, {20, 200}, {0, 45000}})
    ->Unit(benchmark::kMillisecond);

// Effect_Gaussian over the whole picture without a mask, radius range(2), σ range(3).
void BM_EffectGaussian(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  bench::OwnedPicture dst = src;
  // An intermediate picture as large as the source buffer, allocated before the timing.
  std::vector<std::uint8_t> inter(src.bytes.size());
  // One double per position along the longer side, so the same buffer is long enough for a row or
  // a column: 4000 entries for a 4000 x 3000 picture.
  std::vector<double> sums(static_cast<std::size_t>(src.width > src.height ? src.width : src.height));
  effect::GaussianSettings s;
  // The argument is in thousandths, so 4000 becomes a sigma of 4.0.
  s.sigma = state.range(3) * 0.001;
  s.radius = state.range(2);
  s.x1 = src.width;
  s.y1 = src.height;
  // The last argument is the longer side less one, the greatest distance between two pixels in one
  // row or column: 3999 for a width of 4000. The table is built once, outside the timing.
  const filter::GaussTable t = filter::gauss_table(s.sigma, s.radius, s.x1 > s.y1 ? s.x1 - 1 : s.y1 - 1);
  for (auto _ : state) {
    // The copy is inside the loop, so its cost is counted together with the blur.
    std::memcpy(dst.bytes.data(), src.bytes.data(), src.bytes.size());
    effect::effect_gaussian(src.cview(), dst.view(), nullptr, s, t, inter.data(), sums.data());
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  finish(state, src);
}
// Each product holds a single radius and a single sigma. This pairs radius 1 with sigma 1.0 and
// radius 10 with 4.0, where one joint product would also run the crossed pairs.
BENCHMARK(BM_EffectGaussian)
    ->ArgNames({"w", "h", "r", "sigma"})
    ->ArgsProduct({{640}, {480}, {1}, {1000}})
    ->ArgsProduct({{640}, {480}, {10}, {4000}})
    ->ArgsProduct({{4000}, {3000}, {1}, {1000}})
    ->ArgsProduct({{4000}, {3000}, {10}, {4000}})
    ->Unit(benchmark::kMillisecond);

// The slower painterly effects at their defaults and their largest sizes.
void BM_EffectOilPaint(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  bench::OwnedPicture dst = src;
  // One byte per pixel of work space. Only the easy variant is given it.
  std::vector<std::uint8_t> luma(static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height));
  const bool easy = state.range(3) != 0;
  // The region tables depend only on the size argument, so they are made before the loop and are
  // not timed.
  const effect::Regions r = easy ? effect::easy_regions(static_cast<std::int32_t>(state.range(2)))
                                 : effect::solid_regions(static_cast<std::int32_t>(state.range(2)));
  for (auto _ : state) {
    if (easy)
      effect::oil_paint_easy(src.cview(), dst.view(), r, 5, luma.data(), {});
    else
      effect::oil_paint(src.cview(), dst.view(), r, 0, {}, {});
    benchmark::DoNotOptimize(dst.bytes.data());
  }
  finish(state, src);
}
// The plain variant runs sizes 0 and 6 and the easy one 5 and 6; separate products keep each
// variant to its own sizes.
BENCHMARK(BM_EffectOilPaint)
    ->ArgNames({"w", "h", "size", "easy"})
    ->ArgsProduct({{640}, {480}, {0, 6}, {0}})
    ->ArgsProduct({{640}, {480}, {5, 6}, {1}})
    ->Unit(benchmark::kMillisecond);

void BM_EffectArtisticView(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  bench::OwnedPicture dst = src;
  std::vector<std::uint8_t> luma(static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height));
  for (auto _ : state) {
    // disc_entries is evaluated inside the loop, so building its result counts in the time, unlike
    // the regions of the oil paint benchmark.
    effect::artistic_view(src.cview(), dst.view(), effect::disc_entries(static_cast<std::int32_t>(state.range(2))), 5,
                          luma.data(), {});
    benchmark::DoNotOptimize(dst.bytes.data());
  }
  finish(state, src);
}
BENCHMARK(BM_EffectArtisticView)
    ->ArgNames({"w", "h", "size"})
    ->ArgsProduct({{640}, {480}, {5, 7}})
    ->Unit(benchmark::kMillisecond);

// Effect_Halo with a white square kernel of side range(2) and the default amount.
void BM_EffectHalo(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  bench::OwnedPicture dst = src;
  const int side = static_cast<int>(state.range(2));
  // Each row takes row_stride(side) bytes, and the whole buffer, any padding included, is filled
  // with 255.
  bench::OwnedPicture kernel{side, side,
                             std::vector<std::uint8_t>(static_cast<std::size_t>(row_stride(side)) * side, 255)};
  // The centre of an odd side: 1 for side 3 and 4 for side 9.
  const effect::HaloKernel k{kernel.cview(), (side - 1) / 2, (side - 1) / 2};
  const effect::LightTable t = effect::light_table(20);
  std::vector<std::uint8_t> bright(static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height)),
      reach(bright.size());
  for (auto _ : state) {
    // reach is zeroed before each call, so nothing from the last iteration carries over and every
    // call starts from the same state. The clearing is timed with the effect.
    std::fill(reach.begin(), reach.end(), 0);
    effect::halo(src.cview(), dst.view(), k, 205, 0, t, bright.data(), reach.data(), {}, {});
    benchmark::DoNotOptimize(dst.bytes.data());
  }
  finish(state, src);
}
BENCHMARK(BM_EffectHalo)
    ->ArgNames({"w", "h", "kernel"})
    ->ArgsProduct({{640}, {480}, {3, 9}})
    ->Unit(benchmark::kMillisecond);

void BM_EffectPartialGrayscale(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  bench::OwnedPicture dst = src;
  effect::PartialGray p{{0, 0, 0}, {0, 0, 0}, 0, false, {}};
  // All the curves in p are the same one, computed before the loop.
  for (auto& c : p.curve) c = effect::tone_curve(1000);
  for (auto _ : state) {
    effect::partial_grayscale(src.cview(), dst.view(), p);
    benchmark::DoNotOptimize(dst.bytes.data());
  }
  finish(state, src);
}
BENCHMARK(BM_EffectPartialGrayscale)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({4000, 3000})
    ->Unit(benchmark::kMillisecond);

void BM_EffectMotionBlurEx(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  bench::OwnedPicture dst = src;
  for (auto _ : state) {
    // The integer argument is scaled by 0.03, so p = 1 passes 0.03. The point passed with it is
    // the middle of the picture, (320, 240) for 640 x 480.
    effect::motion_blur_ex(src.cview(), dst.view(), state.range(2) * 0.03, 0, src.width / 2, src.height / 2, {});
    benchmark::DoNotOptimize(dst.bytes.data());
  }
  finish(state, src);
}
BENCHMARK(BM_EffectMotionBlurEx)
    ->ArgNames({"w", "h", "p"})
    ->ArgsProduct({{640}, {480}, {1}})
    ->Unit(benchmark::kMillisecond);

#if TESSERA_HAVE_OPENCV
// Resize to the cell grid and back, nearest neighbour.
void BM_Peer_resize_nearest(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  const cv::Mat in = bench::as_mat(src);
  const int cell = static_cast<int>(state.range(2));
  cv::Mat small, out;
  // Rounds up, so a partly filled cell at the right or bottom edge still counts. With cell 480,
  // 640 x 480 gives (640 + 479) / 480 = 2 columns and (480 + 479) / 480 = 1 row.
  const cv::Size grid((src.width + cell - 1) / cell, (src.height + cell - 1) / cell);
  for (auto _ : state) {
    cv::resize(in, small, grid, 0, 0, cv::INTER_NEAREST);
    cv::resize(small, out, in.size(), 0, 0, cv::INTER_NEAREST);
    benchmark::DoNotOptimize(out.data);
  }
  finish(state, src);
}
BENCHMARK(BM_Peer_resize_nearest)
    ->ArgNames({"w", "h", "cell"})
    ->ArgsProduct({{640}, {480}, {8, 480}})
    ->ArgsProduct({{4000}, {3000}, {8, 3000}})
    ->Unit(benchmark::kMillisecond);

// A box kernel of n taps along the line: a row for angle 0, the diagonal of
// an n x n kernel for 45 degrees.
void BM_Peer_filter2D_box(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  const cv::Mat in = bench::as_mat(src);
  const int n = static_cast<int>(state.range(2));
  // The n taps weigh 1 / n each, 0.05 for n = 20, so they add up to 1 and the brightness is kept.
  cv::Mat kernel = state.range(3) == 0 ? cv::Mat(1, n, CV_32F, cv::Scalar(1.0 / n)) : cv::Mat::zeros(n, n, CV_32F);
  // Only the diagonal is filled. For n = 200 that is 200 taps in a kernel of 40000 entries.
  if (state.range(3) != 0)
    for (int i = 0; i < n; ++i) kernel.at<float>(i, i) = 1.0f / static_cast<float>(n);
  cv::Mat out;
  for (auto _ : state) {
    // A depth of -1 gives the output the same depth as the input.
    cv::filter2D(in, out, -1, kernel);
    benchmark::DoNotOptimize(out.data);
  }
  finish(state, src);
}
BENCHMARK(BM_Peer_filter2D_box)
    ->ArgNames({"w", "h", "n", "angle"})
    ->ArgsProduct({{640}, {480}, {20, 200}, {0, 45000}})
    ->ArgsProduct({{4000}, {3000}, {20, 200}, {0, 45000}})
    ->Unit(benchmark::kMillisecond);

void BM_Peer_GaussianBlur(benchmark::State& state) {
  const bench::OwnedPicture src = source(state);
  const cv::Mat in = bench::as_mat(src);
  const int r = static_cast<int>(state.range(2));
  const double sigma = state.range(3) * 0.001;
  cv::Mat out;
  for (auto _ : state) {
    // The side 2r + 1 is always odd, as GaussianBlur requires: 3 for radius 1 and 21 for radius
    // 10.
    cv::GaussianBlur(in, out, cv::Size(2 * r + 1, 2 * r + 1), sigma, sigma);
    benchmark::DoNotOptimize(out.data);
  }
  finish(state, src);
}
BENCHMARK(BM_Peer_GaussianBlur)
    ->ArgNames({"w", "h", "r", "sigma"})
    ->ArgsProduct({{640}, {480}, {1}, {1000}})
    ->ArgsProduct({{640}, {480}, {10}, {4000}})
    ->ArgsProduct({{4000}, {3000}, {1}, {1000}})
    ->ArgsProduct({{4000}, {3000}, {10}, {4000}})
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
