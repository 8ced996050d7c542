// Colour reduction: pixels reduced per second, into a screen and a colour map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "color/reduce.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

// range(0) x range(1) pixels; range(2) the colour mode, range(3) the dither
// method (mode 0: the colours copied unchanged into the map).
void BM_ReduceColours(benchmark::State& state) {
  const bench::OwnedPicture src = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // The copy gives dst the size of src and allocates its bytes before timing starts.
  bench::OwnedPicture dst = src;
  // One 32-bit entry per pixel without row padding, so 640 x 480 needs 307200 entries.
  std::vector<std::int32_t> map(static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height));
  // An empty optional selects the plain copy in the loop, so the result must be tested before it
  // is dereferenced.
  const std::optional<color::ColourMode> mode = color::find_colour_mode(static_cast<std::int32_t>(state.range(2)));
  const color::Spread spread = color::spread_of(static_cast<std::int32_t>(state.range(3)));
  color::ErrorRows rows;
  // Only error diffusion needs these rows. If they cannot be had, the run ends with an error
  // before the loop, so no timing is reported for it.
  if (spread == color::Spread::Diffusion && !color::take_error_rows(rows, static_cast<std::size_t>(src.width))) {
    state.SkipWithError("no memory for the error rows");
    return;
  }
  for (auto _ : state) {
    if (mode) {
      // The rows are cleared inside the timed loop, so errors left by one iteration cannot change
      // the next and each one does the same work.
      color::clear_error_rows(rows);
      color::reduce_picture(src.cview(), dst.view(), map, *mode, spread, &rows);
    } else {
      // This path writes only the map; dst keeps the photo it was copied from.
      color::copy_colours_to_map(src.cview(), map);
    }
    benchmark::DoNotOptimize(map.data());
    benchmark::DoNotOptimize(dst.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * src.width * src.height);
}
BENCHMARK(BM_ReduceColours)
    ->ArgNames({"w", "h", "mode", "method"})
    ->Args({640, 480, 216, 0})
    ->Args({640, 480, 216, 1})
    ->Args({640, 480, 216, 2})
    ->Args({640, 480, 13, 2})
    ->Args({640, 480, 0, 0})
    ->Args({4000, 3000, 216, 0})
    ->Args({4000, 3000, 216, 1})
    ->Args({4000, 3000, 216, 2})
    ->Args({4000, 3000, 13, 2})
    ->Args({4000, 3000, 0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
