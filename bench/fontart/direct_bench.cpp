// Direct font art: bytes of HTML written per second, exact and reduced.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "fontart/direct.hpp"
#include "support/bench_support.hpp"

namespace {

using namespace tessera;

// range(0) x range(1) pixels; range(2) the reduction mode (0 exact), range(3)
// the spread mode. Quote text '"', "#" prefix, no names.
void BM_DirectFontArt(benchmark::State& state) {
  const bench::OwnedPicture pic = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::int32_t reduction = static_cast<std::int32_t>(state.range(2));
  const color::Spread spread = color::spread_of(static_cast<std::int32_t>(state.range(3)));
  // Mode 0 becomes an empty optional, so find_colour_mode is asked only about non-zero modes such
  // as 216.
  const std::optional<color::ColourMode> mode = reduction == 0 ? std::nullopt : color::find_colour_mode(reduction);
  color::ErrorRows rows;
  // Only diffusion takes error rows, sized by the picture's width. If they can't be had, the
  // benchmark ends here with an error and the timed loop never starts.
  if (spread == color::Spread::Diffusion && !color::take_error_rows(rows, static_cast<std::size_t>(pic.width))) {
    state.SkipWithError("no memory for the error rows");
    return;
  }
  // The reducer is given the address of rows, whichever spread is chosen, so rows is declared
  // first and outlives it.
  const color::Reducer reducer = color::make_reducer(mode, spread, &rows);
  const fontart::DirectFontArtStyle style{"\"", true, 0};
  // Counted once before timing, with the picture, reducer and style that the loop uses, because
  // the result sizes the output buffer and gives the byte rate.
  const fontart::DirectFontArtSize size =
      fontart::direct_font_art_size(pic.cview(), pic.width, pic.height, reducer, style);
  std::vector<char> out(size.appended + 1);
  std::vector<std::uint64_t> set(fontart::kColourSetWords);
  std::uint32_t distinct = 0;
  for (auto _ : state) {
    // The colour set and the error rows carry state through a picture. Both are reset inside the
    // timed loop, so each iteration starts alike and the reset is part of the measured time.
    std::fill(set.begin(), set.end(), 0);
    color::clear_error_rows(rows);
    TextSink sink{out.data(), 0};
    distinct = fontart::write_direct_font_art(pic.cview(), pic.width, pic.height, reducer, style, set, sink, RowHook{});
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size.appended));
  // This is the count from the last iteration, not a sum over all of them.
  state.counters["colours"] = distinct;
  state.counters["MB"] = static_cast<double>(size.appended) / 1e6;
}
BENCHMARK(BM_DirectFontArt)
    ->ArgNames({"w", "h", "mode", "spread"})
    ->Args({640, 480, 0, 0})
    ->Args({640, 480, 216, 0})
    ->Args({640, 480, 216, 2})
    ->Args({4000, 3000, 0, 0})
    ->Args({4000, 3000, 216, 0})
    ->Args({4000, 3000, 216, 2})
    ->Unit(benchmark::kMillisecond);

// The counting pass the command makes before writing, when capacities are known.
void BM_DirectFontArtSize(benchmark::State& state) {
  const bench::OwnedPicture pic = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::int32_t reduction = static_cast<std::int32_t>(state.range(2));
  const std::optional<color::ColourMode> mode = reduction == 0 ? std::nullopt : color::find_colour_mode(reduction);
  // The plain spread takes no error rows here, hence the null pointer and no allocation that could
  // fail.
  const color::Reducer reducer = color::make_reducer(mode, color::Spread::Plain, nullptr);
  const fontart::DirectFontArtStyle style{"\"", true, 0};
  std::uint64_t appended = 0;
  for (auto _ : state) {
    appended = fontart::direct_font_art_size(pic.cview(), pic.width, pic.height, reducer, style).appended;
    benchmark::DoNotOptimize(appended);
  }
  // No text is written in this loop. The rate is the number of bytes counted per second, in the
  // same unit as BM_DirectFontArt, so the two can be compared directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(appended));
}
BENCHMARK(BM_DirectFontArtSize)
    ->ArgNames({"w", "h", "mode"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 216})
    ->Args({4000, 3000, 0})
    ->Args({4000, 3000, 216})
    ->Unit(benchmark::kMillisecond);

}  // namespace
