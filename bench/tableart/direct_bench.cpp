// Direct table art: bytes of HTML written per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/bench_support.hpp"
#include "tableart/direct.hpp"

namespace {

using namespace tessera;

void BM_DirectTableArt(benchmark::State& state) {
  const bench::OwnedPicture pic = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string_view closing = tableart::direct_cell_closing(0, 0);
  const tableart::DirectTableSize size = tableart::direct_table_size(pic.cview(), pic.width, pic.height, closing);
  // The counting pass has to come first: the sink below is given a bare pointer and no capacity,
  // so the buffer must already have room for the whole page.
  std::vector<char> out(size.appended + 1);
  for (auto _ : state) {
    // A new sink starts at the front of the buffer again, so each iteration overwrites the same
    // page instead of running past the end.
    TextSink sink{out.data(), 0};
    tableart::write_direct_table(pic.cview(), pic.width, pic.height, closing, sink, RowHook{});
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size.appended));
}
BENCHMARK(BM_DirectTableArt)->Args({640, 480})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

// The counting pass the command makes before writing, when capacities are known.
void BM_DirectTableArtSize(benchmark::State& state) {
  const bench::OwnedPicture pic = bench::photo_like(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string_view closing = tableart::direct_cell_closing(0, 0);
  std::uint64_t appended = 0;
  for (auto _ : state) {
    appended = tableart::direct_table_size(pic.cview(), pic.width, pic.height, closing).appended;
    benchmark::DoNotOptimize(appended);
  }
  // The rate counts bytes of the page that was measured, though none are stored here, so it
  // compares directly with BM_DirectTableArt at the same size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(appended));
}
BENCHMARK(BM_DirectTableArtSize)->Args({640, 480})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace
