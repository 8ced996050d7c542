// HLS and HSV: the whole-picture adjustment, and the single-colour
// conversions of HLS_to_RGB, HLS_Color and HSV_Color run once per pixel of the
// picture (each pixel's bytes taken as hue, lightness and saturation).
#include <benchmark/benchmark.h>

#include "color/hls.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

void BM_HlsControl(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  const color::HlsAdjust adjust{static_cast<std::int32_t>(state.range(2)), -20, 30, false};
  for (auto _ : state) {
    color::hls_adjust_picture(src.cview(), dst.view(), adjust);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * src.width * src.height);
}
// Hue shifts 40 and one near 2^31 (reduced without a loop).
BENCHMARK(BM_HlsControl)
    ->ArgsProduct({{640}, {480}, {40, 2147483000}})
    ->ArgsProduct({{4000}, {3000}, {40, 2147483000}})
    ->ArgNames({"w", "h", "hue"})
    ->Unit(benchmark::kMillisecond);

template <typename Convert>
void convert_every_pixel(benchmark::State& state, Convert convert) {
  const bench::OwnedPicture pic = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const ConstPixelView v = pic.cview();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (int y = 0; y < v.height; ++y) {
      const std::uint8_t* p = v.row(y);
      for (int x = 0; x < v.width; ++x, p += 3) {
        const color::Rgb8 c = convert(p);
        sum += c.r + c.g + c.b;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * v.width * v.height);
}

// HLS_to_RGB and HLS_Color: hue in degrees (0..1275), lightness and saturation in percent.
void BM_HlsPercentToRgb(benchmark::State& state) {
  convert_every_pixel(state, [](const std::uint8_t* p) {
    return color::hls_percent_to_rgb(p[2] * 5, p[1] * 100 / 255, p[0] * 100 / 255);
  });
}
BENCHMARK(BM_HlsPercentToRgb)->Args({640, 480})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

// HSV_Color: hue wrapped from -512..507.
void BM_HsvToRgb(benchmark::State& state) {
  convert_every_pixel(state, [](const std::uint8_t* p) { return color::hsv_to_rgb(p[2] * 4 - 512, p[1], p[0]); });
}
BENCHMARK(BM_HsvToRgb)->Args({640, 480})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace
