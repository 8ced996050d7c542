// Two-tone pictures through the kernels: block thresholds for several block
// counts, one block over the whole picture, and the mean and difference rules
// over the whole picture and over windows of several radii (the window cost
// grows with r).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/window.hpp"
#include "mono/twotone.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

void set_bytes_processed(benchmark::State& state, const bench::OwnedPicture& pic) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pic.bytes.size()));
}

// Mono_TwoTone with range(2) x range(2) blocks.
void BM_TwoToneBlocks(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  const int n = static_cast<int>(state.range(2));
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height));
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)), smoothed(raw.size());
  for (auto _ : state) {
    mono::two_tone_blocks(src.cview(), dst.view(), 0, n, 0, gray.data(), raw.data(), smoothed.data());
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  set_bytes_processed(state, src);
}
BENCHMARK(BM_TwoToneBlocks)
    ->ArgNames({"w", "h", "n"})
    ->ArgsProduct({{640}, {480}, {1, 8, 64, 480}})
    ->ArgsProduct({{4000}, {3000}, {1, 8, 64, 3000}})
    ->Unit(benchmark::kMillisecond);

// Mono_TwoTone with one block on a filled screen: the pass that converts and
// counts pairs of levels, then the paint of both colours.
void BM_TwoToneWhole(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height));
  std::vector<std::uint32_t> pairs(mono::kLevelPairs);
  for (auto _ : state) {
    mono::two_tone_whole(src.cview(), dst.view(), 0, 0xFFFFFF, 0, gray.data(), pairs);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  set_bytes_processed(state, src);
}
BENCHMARK(BM_TwoToneWhole)->ArgNames({"w", "h"})->Args({640, 480})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

// Mono_TwoTone_Average (range(3) = 0) or Mono_TwoTone_Laplacian (1) with radius range(2).
void BM_TwoToneWindow(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  const auto r = static_cast<std::int32_t>(state.range(2));
  std::vector<std::uint8_t> gray(static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height));
  std::vector<std::int64_t> columns(window_columns(src.width, 1));
  for (auto _ : state) {
    if (state.range(3) == 0)
      mono::two_tone_average(src.cview(), dst.view(), 0, r, 0, gray.data(), columns);
    else
      mono::two_tone_laplacian(src.cview(), dst.view(), 0, r, 0, gray.data(), columns);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  set_bytes_processed(state, src);
}
BENCHMARK(BM_TwoToneWindow)
    ->ArgNames({"w", "h", "r", "laplacian"})
    ->ArgsProduct({{640}, {480}, {0, 1, 4, 16}, {0, 1}})
    ->ArgsProduct({{4000}, {3000}, {0, 1, 4, 16}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
