// Chrome tone curves through the pointwise kernel: gray level, curve, ramp.
#include <benchmark/benchmark.h>

#include "mono/chrome.hpp"
#include "mono/grayscale.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

// range(2): 0 zigzag curve 1 (two folds), 1 zigzag curve 5 (six folds), 2 sine f = 1.
// range(3): 0 the default ramp (black to white), 1 a sepia ramp.
void BM_Chrome(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  const mono::RampPaint ramp =
      state.range(3) != 0 ? mono::prepare_ramp(0xFFF0C8, 0x201008) : mono::prepare_ramp(0xFFFFFF, 0);
  for (auto _ : state) {
    const mono::ToneCurve curve = state.range(2) == 2   ? mono::chrome_sine(1)
                                  : state.range(2) == 1 ? mono::chrome_zigzag(mono::chrome_folds(5))
                                                        : mono::chrome_zigzag(mono::chrome_folds(1));
    mono::paint_gray_ramp(src.cview(), dst.view(), 0, &curve, ramp);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(src.bytes.size()));
}
BENCHMARK(BM_Chrome)
    ->ArgNames({"w", "h", "curve", "sepia"})
    ->ArgsProduct({{640}, {480}, {0, 1, 2}, {0, 1}})
    ->ArgsProduct({{4000}, {3000}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
