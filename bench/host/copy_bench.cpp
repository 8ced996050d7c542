// The baseline for pointwise commands: copying a picture buffer once.
#include <benchmark/benchmark.h>

#include <cstring>

#include "support/bench_support.hpp"

namespace {

void BM_CopyPicture(benchmark::State& state) {
  const tessera::bench::OwnedPicture src =
      tessera::bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // Starting as a copy gives dst a buffer of the same length as src, already written to before
  // timing begins.
  tessera::bench::OwnedPicture dst = src;
  for (auto _ : state) {
    std::memcpy(dst.bytes.data(), src.bytes.data(), src.bytes.size());
    // Together with the clobber below, this makes the compiler treat the copied bytes as read, so
    // it can't drop the memcpy.
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(src.bytes.size()));
}
BENCHMARK(BM_CopyPicture)->Args({640, 480})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace
