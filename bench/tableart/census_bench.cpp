// Colour census: cells per second of Most_Color's two passes on colour maps
// of photo-like pictures, reduced to colour mode 216 and unreduced, and of
// random colours (mode -1), whose census finds them through its lookup index.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/bench_support.hpp"
#include "tableart/census.hpp"

namespace {

using namespace tessera;
using Map = std::vector<std::int32_t>;

Map colour_map(int w, int h, int mode) {
  if (mode >= 0) return bench::photo_colour_map(w, h, mode);
  // Mode -1: colours drawn at random from all 2^24, nearly every cell its own.
  Map map(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::uint32_t state = 12345;
  for (auto& v : map) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<std::int32_t>(state >> 8);
  }
  return map;
}

void BM_MostColor(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Map colours = colour_map(w, h, static_cast<int>(state.range(2)));
  Map indexes(colours.size()), counts(colours.size());
  std::vector<char> table(8 * colours.size());
  const tableart::CensusInput in{{colours.data(), w, h}, nullptr};
  std::int32_t n = 0;
  for (auto _ : state) {
    tableart::Census census;
    n = tableart::census_scan(in, census);
    tableart::census_write(in, census, n, {indexes.data(), w, h}, counts.data(), table.data());
    benchmark::DoNotOptimize(indexes.data());
  }
  state.counters["colours"] = n;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(colours.size()));
}
BENCHMARK(BM_MostColor)
    ->ArgNames({"w", "h", "mode"})
    ->Args({640, 480, 216})
    ->Args({640, 480, 0})
    ->Args({4000, 3000, 216})
    ->Args({4000, 3000, 0})
    ->Args({1000, 1000, -1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
