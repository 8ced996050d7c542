// Colour census: cells per second of Most_Color's two passes on colour maps
// of photo-like pictures, reduced to colour mode 216 and unreduced.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/bench_support.hpp"
#include "tableart/census.hpp"

namespace {

using namespace tessera;
using Map = std::vector<std::int32_t>;

Map colour_map(int w, int h, int mode) { return bench::photo_colour_map(w, h, mode); }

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
    ->Unit(benchmark::kMillisecond);

}  // namespace
