// Two-tone thinning through the kernel: the two-tone step alone, with a
// closing, and with thinning to the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "mono/thin.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

// Mono_TwoTone_Thin with 4 x 4 blocks, clean-up range(2) and thinning control range(3), style 2.
void BM_TwoToneThin(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::OwnedPicture dst = src;
  mono::ThinSettings s;
  s.blocks = 4;
  s.cleanup = static_cast<std::int32_t>(state.range(2));
  s.thinning = static_cast<std::int32_t>(state.range(3));
  s.style = 2;
  const mono::Ramp ramp = mono::make_ramp(0xFFFFFF, 0);
  const std::size_t pixels = static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height);
  // The gray plane and its copy hold one byte per pixel. The two small buffers hold one byte per
  // block: 4 x 4 = 16, so they must grow if s.blocks does.
  std::vector<std::uint8_t> plane(pixels), copy(pixels), raw(16), smoothed(16);
  int passes = 0;
  // A static member function has a plain address that RowHook can hold. The counter reaches it
  // through the untyped pointer, which must point to an int.
  struct Count {
    static bool pass(void* n) {
      ++*static_cast<int*>(n);
      return false;
    }
  };
  for (auto _ : state) {
    // Reset in each iteration, so that the counter reported at the end is the number of hook calls
    // for one picture and does not grow with the iteration count.
    passes = 0;
    mono::two_tone_thin(src.cview(), dst.view(), s, ramp, plane.data(), raw.data(), smoothed.data(), copy.data(),
                        RowHook{&Count::pass, &passes});
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  state.counters["passes"] = passes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(src.bytes.size()));
}
BENCHMARK(BM_TwoToneThin)
    ->ArgNames({"w", "h", "cleanup", "thin"})
    ->ArgsProduct({{640}, {480}, {0, 6}, {0, 1}})
    ->ArgsProduct({{4000}, {3000}, {0, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
