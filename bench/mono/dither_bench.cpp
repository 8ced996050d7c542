// Two-tone dithering kernels: error diffusion with each kernel, and ordered
// dithering, which is pointwise and compared with BM_CopyPicture of the same
// size (run both in one filter: --benchmark_filter='CopyPicture|PatternDither').
#include <benchmark/benchmark.h>

#include <vector>

#include "mono/dither.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

void BM_ErrorDiffusion(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  const int kernel = static_cast<int>(state.range(2));
  std::vector<std::int32_t> cells(mono::diffusion_cells(kernel, src.width));
  for (auto _ : state) {
    std::fill(cells.begin(), cells.end(), 0);
    mono::diffuse_two_tone(src.cview(), dst.view(), 0, kernel, false, 0xFFFFFF, 0, cells);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * src.width * src.height);
}
BENCHMARK(BM_ErrorDiffusion)
    ->ArgsProduct({{640}, {480}, benchmark::CreateDenseRange(0, 11, 1)})
    ->ArgsProduct({{4000}, {3000}, benchmark::CreateDenseRange(0, 11, 1)})
    ->ArgNames({"w", "h", "kernel"})
    ->Unit(benchmark::kMillisecond);

void BM_PatternDither(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  const int matrix = static_cast<int>(state.range(2));
  for (auto _ : state) {
    mono::pattern_two_tone(src.cview(), dst.view(), 0, matrix, 0xFFFFFF, 0);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(src.bytes.size()));
}
// Matrix 0 is the 16 x 16 Bayer matrix, 7 a 3 x 3 and 8 a 5 x 5 pattern.
BENCHMARK(BM_PatternDither)
    ->ArgsProduct({{640}, {480}, {0, 7, 8}})
    ->ArgsProduct({{4000}, {3000}, {0, 7, 8}})
    ->ArgNames({"w", "h", "pattern"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
