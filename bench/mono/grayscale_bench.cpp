// Gray pictures in 256 and 16 levels, through the kernels.
#include <benchmark/benchmark.h>

#include <vector>

#include "mono/grayscale.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

// The two sepia colours go to prepare_ramp light first, then dark, in the same order as white and
// 0 for the default ramp.
constexpr std::uint32_t kSepiaLight = 0xFFF0C8;
constexpr std::uint32_t kSepiaDark = 0x201008;

// The rate is in bytes of the picture buffer, not in pixels, which lets these results stand beside
// BM_CopyPicture at the same size.
void set_pixels_processed(benchmark::State& state, const bench::OwnedPicture& pic) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pic.bytes.size()));
}

// Mono_Grayscale: gray levels in mode range(2) through the default or a sepia ramp (range(3)).
void BM_GrayTable(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  // The ramp is prepared once outside the loop, so its cost is not in the measured time.
  const mono::RampPaint ramp =
      state.range(3) != 0 ? mono::prepare_ramp(kSepiaLight, kSepiaDark) : mono::prepare_ramp(0xFFFFFF, 0);
  const int mode = static_cast<int>(state.range(2));
  for (auto _ : state) {
    // The null pointer stands where BM_Gray16 passes its level map, so here no extra map is
    // applied to the gray levels.
    mono::paint_gray_ramp(src.cview(), dst.view(), mode, nullptr, ramp);
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  set_pixels_processed(state, src);
}
BENCHMARK(BM_GrayTable)
    ->ArgNames({"w", "h", "mode", "sepia"})
    ->Args({640, 480, 0, 0})
    ->Args({640, 480, 0, 1})
    ->Args({640, 480, 7, 1})
    ->Args({4000, 3000, 0, 0})
    ->Args({4000, 3000, 0, 1})
    ->Args({4000, 3000, 5, 1})
    ->Args({4000, 3000, 7, 1})
    ->Unit(benchmark::kMillisecond);

// Mono_Grayscale_16 with spread method range(2): 0 plain, 1 ordered, 2 diffused.
void BM_Gray16(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  const mono::RampPaint ramp = mono::prepare_ramp(kSepiaLight, kSepiaDark);
  // Sized from the width and allocated for every spread, though only the diffused case below uses
  // it.
  std::vector<std::int32_t> cells(mono::gray16_error_cells(src.width));
  for (auto _ : state) {
    switch (state.range(2)) {
      case 0: {
        // Building the map sits inside the timed loop, so case 0 measures the map and the painting
        // together.
        const mono::LevelMap quantise = mono::gray16_plain_map(8);
        mono::paint_gray_ramp(src.cview(), dst.view(), 0, &quantise, ramp);
        break;
      }
      case 1: mono::paint_gray16_ordered(src.cview(), dst.view(), 0, ramp, 0); break;
      default:
        // Diffusion leaves errors in the cells, so they are zeroed before each picture. Without
        // this an iteration would start from the errors of the one before. The fill counts towards
        // the time.
        std::fill(cells.begin(), cells.end(), 0);
        mono::paint_gray16_diffused(src.cview(), dst.view(), 0, ramp, 0, cells);
        break;
    }
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  set_pixels_processed(state, src);
}
BENCHMARK(BM_Gray16)
    ->ArgNames({"w", "h", "spread"})
    ->ArgsProduct({{640}, {480}, {0, 1, 2}})
    ->ArgsProduct({{4000}, {3000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
