// Smoothing and sharpening kernels on photo-like pictures, at their defaults
// and at larger radii, each beside the nearest OpenCV operation measured in
// the same process on one thread (blur, GaussianBlur, medianBlur, erode with
// an elliptic element, bilateralFilter, addWeighted of a blur).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "filter/blur.hpp"
#include "filter/diff.hpp"
#include "filter/edgekeep.hpp"
#include "filter/gauss.hpp"
#include "filter/jpeg.hpp"
#include "filter/line.hpp"
#include "filter/mean.hpp"
#include "filter/rank.hpp"
#include "filter/sharpen.hpp"
#include "host/window.hpp"
#include "support/bench_support.hpp"

#if TESSERA_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace tessera;

// The picture pair for one run. dst is initialised as a copy of src, so src has to stay declared
// before it; members are initialised in the order of declaration.
struct Pictures {
  bench::OwnedPicture src, dst;
  explicit Pictures(const benchmark::State& state)
      : src(bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))), dst(src) {}
};

// Times f alone. Callers allocate their work buffers first and let f capture them by reference, so
// that only the filter and what f itself does are measured.
template <typename F>
void measure(benchmark::State& state, Pictures& p, F&& f) {
  for (auto _ : state) {
    f();
    benchmark::DoNotOptimize(p.dst.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(p.src.bytes.size()));
}

// w, h and one argument: the radius or size.
void sizes(benchmark::internal::Benchmark* b, std::vector<std::int64_t> args) {
  // Each value in args runs at both picture sizes, so {1, 5, 20} gives six runs. The benchmarks
  // read the value back as state.range(2).
  b->ArgNames({"w", "h", "r"})->ArgsProduct({{640}, {480}, args})->ArgsProduct({{4000}, {3000}, args});
  b->Unit(benchmark::kMillisecond);
}

void BM_FilterMean(benchmark::State& state) {
  Pictures p(state);
  // window_columns gives the length of the work row from the width and a count of 3. The row is
  // allocated once and handed to every call.
  std::vector<std::int64_t> columns(window_columns(p.src.width, 3));
  measure(state, p, [&] { filter::mean_square(p.src.cview(), p.dst.view(), 5, state.range(2), columns); });
}
BENCHMARK(BM_FilterMean)->Apply([](auto* b) { sizes(b, {1, 5, 20}); });

void BM_FilterMeanCircleMask(benchmark::State& state) {
  Pictures p(state);
  measure(state, p, [&] { filter::mean_disc(p.src.cview(), p.dst.view(), 5, state.range(2)); });
}
BENCHMARK(BM_FilterMeanCircleMask)->Apply([](auto* b) { sizes(b, {1, 5}); });

// σ = r (at least 1) thousandths × 1000.
template <typename Kernel>
void blur_bench(benchmark::State& state, Kernel kernel) {
  Pictures p(state);
  filter::BlurWork w;
  const auto r = state.range(2);
  // The sigma is passed in thousandths: r = 5 becomes 5000, a sigma of 5.0 beside a radius of 5.
  // The work data is prepared here, before the timing, and reused by each iteration.
  if (!filter::blur_work(p.src.cview(), static_cast<std::int32_t>(r * 1000), r, w)) return;
  measure(state, p, [&] { kernel(p, w); });
}
// The three benchmarks built on blur_bench differ only in the kernel they pass. Picture, sigma,
// radius and prepared work are the same, so their times can be compared directly.
void BM_FilterGaussian(benchmark::State& state) {
  blur_bench(state, [](Pictures& p, filter::BlurWork& w) { filter::gaussian_blur(p.src.cview(), p.dst.view(), w); });
}
BENCHMARK(BM_FilterGaussian)->Apply([](auto* b) { sizes(b, {1, 5}); });
void BM_FilterSoftFocus(benchmark::State& state) {
  blur_bench(state, [](Pictures& p, filter::BlurWork& w) { filter::soft_focus(p.src.cview(), p.dst.view(), w, 50); });
}
BENCHMARK(BM_FilterSoftFocus)->Apply([](auto* b) { sizes(b, {1, 5}); });
void BM_FilterUnsharpMask(benchmark::State& state) {
  blur_bench(state, [](Pictures& p, filter::BlurWork& w) { filter::unsharp_mask(p.src.cview(), p.dst.view(), w, 50); });
}
BENCHMARK(BM_FilterUnsharpMask)->Apply([](auto* b) { sizes(b, {1, 5}); });

// Disc sizes 1 (3 × 3), 3 (7 × 7) and 8 (17 × 17).
void BM_FilterMedian(benchmark::State& state) {
  Pictures p(state);
  measure(state, p,
          [&] { filter::median_filter(p.src.cview(), p.dst.view(), static_cast<std::int32_t>(state.range(2))); });
}
BENCHMARK(BM_FilterMedian)->Apply([](auto* b) { sizes(b, {1, 3, 8}); });

void BM_FilterRank(benchmark::State& state) {
  Pictures p(state);
  const auto size = static_cast<std::int32_t>(state.range(2));
  // The work size depends on both the picture width and the disc size, so it is computed anew for
  // each run.
  std::vector<std::uint8_t> work(filter::rank_work_bytes(p.src.width, size));
  measure(state, p, [&] { filter::rank_filter(p.src.cview(), p.dst.view(), false, size, work); });
}
BENCHMARK(BM_FilterRank)->Apply([](auto* b) { sizes(b, {1, 3, 8}); });

void BM_FilterEdgeKeepSmooth(benchmark::State& state) {
  Pictures p(state);
  // One byte per pixel, without row padding.
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(p.src.width) * static_cast<std::size_t>(p.src.height));
  measure(state, p, [&] { filter::edge_keep_smooth(p.src.cview(), p.dst.view(), 5, gray.data()); });
}
BENCHMARK(BM_FilterEdgeKeepSmooth)->Apply([](auto* b) { sizes(b, {1}); });

void BM_FilterKorvanel(benchmark::State& state) {
  Pictures p(state);
  const std::size_t n = static_cast<std::size_t>(p.src.width) * static_cast<std::size_t>(p.src.height);
  std::vector<std::uint8_t> gray(n), strength(n);
  measure(state, p, [&] {
    // The strengths have to be computed first, since both line_mean and line_median read them.
    // This step is inside the timing, so each figure is for the strengths plus one of the two
    // smoothings.
    filter::line_strengths(p.src.cview(), 5, gray.data(), strength.data());
    if (state.range(2) == 0)
      filter::line_mean(p.src.cview(), p.dst.view(), strength.data());
    else
      filter::line_median(p.src.cview(), p.dst.view(), strength.data(), 128, 1);
  });
}
BENCHMARK(BM_FilterKorvanel)->Apply([](auto* b) { sizes(b, {0, 1}); });  // 0 mean, 1 median

void BM_FilterSharpness(benchmark::State& state) {
  Pictures p(state);
  measure(state, p,
          [&] { filter::sharpness(p.src.cview(), p.dst.view(), 0.01, static_cast<std::int32_t>(state.range(2))); });
}
BENCHMARK(BM_FilterSharpness)->Apply([](auto* b) { sizes(b, {1, 4}); });

void BM_FilterSharpKorvanel(benchmark::State& state) {
  Pictures p(state);
  measure(state, p, [&] { filter::sharp_korvanel(p.src.cview(), p.dst.view(), 0.01, state.range(2)); });
}
// Unlike the neighbouring filters, this one is also run with a size of 0.
BENCHMARK(BM_FilterSharpKorvanel)->Apply([](auto* b) { sizes(b, {0, 1, 3}); });

void BM_FilterRavevorEzuzo(benchmark::State& state) {
  Pictures p(state);
  measure(state, p, [&] { filter::ravevor_ezuzo(p.src.cview(), p.dst.view(), 0.1, state.range(2)); });
}
BENCHMARK(BM_FilterRavevorEzuzo)->Apply([](auto* b) { sizes(b, {1, 5}); });

void BM_FilterDiffMean(benchmark::State& state) {
  Pictures p(state);
  measure(state, p, [&] { filter::diff_mean(p.src.cview(), p.dst.view(), 5, state.range(2), false); });
}
BENCHMARK(BM_FilterDiffMean)->Apply([](auto* b) { sizes(b, {1, 5}); });

void BM_FilterDiffGauss(benchmark::State& state) {
  Pictures p(state);
  filter::RayTables t;
  const auto r = state.range(2);
  // The tables are filled before the loop, with r for both extents, and are only read while
  // timing. diff_gauss gets the same r again, so the two must stay equal.
  if (!filter::ray_tables(1.0, r, r, t)) return;
  measure(state, p, [&] { filter::diff_gauss(p.src.cview(), p.dst.view(), t, 5, r, false); });
}
BENCHMARK(BM_FilterDiffGauss)->Apply([](auto* b) { sizes(b, {1, 5}); });

// range(2): 0 the defaults, 1 with the second stage and repair 4.
void BM_FilterJpeg(benchmark::State& state) {
  Pictures p(state);
  // A working copy, because jpeg_smooth takes its source through a writable view. p.src stays
  // untouched as the master it is restored from.
  bench::OwnedPicture source = p.src;
  const std::size_t n = static_cast<std::size_t>(p.src.width) * static_cast<std::size_t>(p.src.height);
  // Three planes of n bytes share one allocation and start at 0, n and 2n. For 640 x 480, n is
  // 307200 and the buffer holds 921600 bytes.
  std::vector<std::uint8_t> planes(3 * n);
  std::vector<std::int32_t> counters(n);
  std::uint8_t* const plane_data[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
  filter::RayTables t;
  if (!filter::ray_tables(1.0, 1, 1, t)) return;
  filter::JpegOptions o;
  // One argument switches both settings: 0 leaves the second stage off with method 0, and 1 turns
  // it on with method 4.
  o.second_stage = state.range(2) != 0;
  o.method = o.second_stage ? 4 : 0;
  measure(state, p, [&] {
    // Source and counters are reset in each iteration, so every call starts from the same input.
    // The vectors already have the right size, so the assignment copies into the existing storage
    // and allocates nothing; the cost of both resets is in the time.
    source.bytes = p.src.bytes;
    std::fill(counters.begin(), counters.end(), 0);
    filter::jpeg_smooth(source.view(), p.dst.view(), o, t, plane_data, counters.data());
  });
}
BENCHMARK(BM_FilterJpeg)->Apply([](auto* b) { sizes(b, {0, 1}); });

#if TESSERA_HAVE_OPENCV
// The OpenCV counterpart of Pictures. dst starts empty, so the first operation allocates it and
// later ones reuse it as long as size and type stay the same.
struct Mats {
  cv::Mat src, dst;
  explicit Mats(const benchmark::State& state)
      : src(bench::as_mat(bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))))) {}
};
// The loop of measure, for OpenCV matrices. The operation must write to m.dst, the result that is
// kept alive here.
template <typename F>
void measure_peer(benchmark::State& state, Mats& m, F&& f) {
  for (auto _ : state) {
    f();
    benchmark::DoNotOptimize(m.dst.data);
    benchmark::ClobberMemory();
  }
  // Pixels times bytes per pixel, which leaves out any row padding, while measure counts the whole
  // picture buffer.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(m.src.total() * m.src.elemSize()));
}

void BM_Peer_blur(benchmark::State& state) {
  Mats m(state);
  // The window side for radius r is 2r + 1: 3, 11 and 41 for the radii 1, 5 and 20 used here, the
  // same radii as BM_FilterMean.
  const int k = static_cast<int>(2 * state.range(2) + 1);
  measure_peer(state, m, [&] { cv::blur(m.src, m.dst, cv::Size(k, k)); });
}
BENCHMARK(BM_Peer_blur)->Apply([](auto* b) { sizes(b, {1, 5, 20}); });

void BM_Peer_GaussianBlur(benchmark::State& state) {
  Mats m(state);
  const int k = static_cast<int>(2 * state.range(2) + 1);
  // Sigma equals the radius, as in blur_bench, so the two Gaussian blurs are compared at the same
  // settings.
  const double sigma = static_cast<double>(state.range(2));
  measure_peer(state, m, [&] { cv::GaussianBlur(m.src, m.dst, cv::Size(k, k), sigma, sigma); });
}
BENCHMARK(BM_Peer_GaussianBlur)->Apply([](auto* b) { sizes(b, {1, 5}); });

void BM_Peer_unsharp_addWeighted(benchmark::State& state) {
  Mats m(state);
  const int k = static_cast<int>(2 * state.range(2) + 1);
  const double sigma = static_cast<double>(state.range(2));
  cv::Mat blurred;
  measure_peer(state, m, [&] {
    cv::GaussianBlur(m.src, blurred, cv::Size(k, k), sigma, sigma);
    // 1.5 times the source less 0.5 times the blur adds half of their difference to the source. A
    // pixel of 100 with a blurred value of 80 becomes 150 - 40 = 110.
    cv::addWeighted(m.src, 1.5, blurred, -0.5, 0, m.dst);
  });
}
BENCHMARK(BM_Peer_unsharp_addWeighted)->Apply([](auto* b) { sizes(b, {1, 5}); });

// The window side of a disc of our sizes: 3, 7, 17; and 21 × 21.
void BM_Peer_medianBlur(benchmark::State& state) {
  Mats m(state);
  // Here range(2) is the window side itself, not a radius, and medianBlur needs it to be odd.
  // Sides 3, 7 and 17 stand beside the disc sizes 1, 3 and 8.
  measure_peer(state, m, [&] { cv::medianBlur(m.src, m.dst, static_cast<int>(state.range(2))); });
}
BENCHMARK(BM_Peer_medianBlur)->Apply([](auto* b) { sizes(b, {3, 7, 17, 21}); });

void BM_Peer_erode(benchmark::State& state) {
  Mats m(state);
  const int k = static_cast<int>(state.range(2));
  // The elliptic element is built once, outside the timing.
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
  measure_peer(state, m, [&] { cv::erode(m.src, m.dst, element); });
}
BENCHMARK(BM_Peer_erode)->Apply([](auto* b) { sizes(b, {3, 7, 17}); });

void BM_Peer_bilateralFilter(benchmark::State& state) {
  Mats m(state);
  // Neighbourhood diameter 5, colour sigma 30 and space sigma 5 are fixed here; the registered 5
  // only labels the run.
  measure_peer(state, m, [&] { cv::bilateralFilter(m.src, m.dst, 5, 30, 5); });
}
BENCHMARK(BM_Peer_bilateralFilter)->Apply([](auto* b) { sizes(b, {5}); });
#endif

}  // namespace
