// RGB colour mixing of three bands of a third of the picture height each.
#include <benchmark/benchmark.h>

#include "color/mixing.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

void BM_RgbColorMixing(benchmark::State& state) {
  bench::OwnedPicture pic = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int band = pic.height / 3;
  for (auto _ : state) {
    color::mix_bands_blue_green(pic.view(), band);
    benchmark::DoNotOptimize(pic.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pic.width * band);
}
BENCHMARK(BM_RgbColorMixing)->Args({640, 480})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace
