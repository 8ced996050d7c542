// Outline pictures through the kernel: a fixed threshold, the automatic one,
// and the filled style.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "mono/outline.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

// Mono_Outline with level range(2): 8 fixed T = 120, 1 automatic, 16 filled.
void BM_Outline(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  const auto level = static_cast<std::int32_t>(state.range(2));
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height));
  for (auto _ : state) {
    mono::mono_outline(src.cview(), dst.view(), 0, level, 0, gray.data());
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(src.bytes.size()));
}
BENCHMARK(BM_Outline)
    ->ArgNames({"w", "h", "level"})
    ->ArgsProduct({{640}, {480}, {8, 1, 16}})
    ->ArgsProduct({{4000}, {3000}, {8, 1, 16}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
