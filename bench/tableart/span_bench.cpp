// Span maps: cells per second of Span_Check and Not_Span_Check on colour maps
// of photo-like pictures, reduced to colour mode 216 and unreduced.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/parallel.hpp"
#include "support/bench_support.hpp"
#include "tableart/span.hpp"

namespace {

using namespace tessera;
using Map = std::vector<std::int32_t>;

Map colour_map(int w, int h, int mode) { return bench::photo_colour_map(w, h, mode); }

// Owns the colour map and the numbered result maps, each of w * h cells. The views from cell and
// colours point into these vectors, so they are valid only while the Maps lives and its vectors
// are not resized. Each benchmark decides what a slot holds: horizontal runs are in slot 4 for
// BM_NotSpanCheck but in slot 0 for BM_SpanKernel.
struct Maps {
  int w, h;
  Map colour, m[13];
  tableart::CellMap cell(int k) { return {m[k].data(), w, h}; }
  tableart::ConstCellMap colours() const { return {colour.data(), w, h}; }
};

Maps make_maps(const benchmark::State& state) {
  Maps s{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), {}, {}};
  s.colour = colour_map(s.w, s.h, static_cast<int>(state.range(2)));
  // Filling the maps here gets their memory allocated and touched before timing starts.
  for (Map& m : s.m) m.assign(s.colour.size(), 0);
  return s;
}

void BM_SpanCheck(benchmark::State& state) {
  Maps s = make_maps(state);
  // Slots 0 to 3 take the spans of plans A and B, slots 4 and 5 the horizontal and vertical runs.
  const tableart::SpanPlanMaps maps{s.colours(), s.cell(0), s.cell(1), s.cell(2), s.cell(3), s.cell(4), s.cell(5)};
  for (auto _ : state) {
    tableart::make_span_plans(maps);
    benchmark::DoNotOptimize(s.m[0].data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.colour.size()));
}
BENCHMARK(BM_SpanCheck)
    ->ArgNames({"w", "h", "mode"})
    ->Args({640, 480, 216})
    ->Args({640, 480, 0})
    ->Args({4000, 3000, 216})
    ->Args({4000, 3000, 0})
    ->Unit(benchmark::kMillisecond);

// The kernel the command runs, with the full row and column chosen from the
// run maps of Span_Check.
void BM_NotSpanCheck(benchmark::State& state) {
  Maps s = make_maps(state);
  // Runs once, outside the timing, for the run maps in slots 4 and 5. The timed kernel gets those
  // as const and writes to slots 6 to 11, so its input is the same in each iteration.
  tableart::make_span_plans({s.colours(), s.cell(0), s.cell(1), s.cell(2), s.cell(3), s.cell(4), s.cell(5)});
  const tableart::FullLinePlanMaps maps{s.colours(),
                                        tableart::as_const(s.cell(4)),
                                        tableart::as_const(s.cell(5)),
                                        s.cell(6),
                                        s.cell(7),
                                        s.cell(8),
                                        s.cell(9),
                                        s.cell(10),
                                        s.cell(11)};
  std::int32_t full_row = 0, full_column = 0;
  for (auto _ : state) {
    // Choosing the two lines is part of the timed work; when there is none to choose, 0 is passed
    // on.
    const int row = tableart::choose_full_row(maps.horizontal_runs).value_or(0);
    const int column = tableart::choose_full_column(maps.vertical_runs).value_or(0);
    tableart::make_full_line_plans(maps, row, column, {&full_row, &full_column});
    benchmark::DoNotOptimize(s.m[6].data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.colour.size()));
}
BENCHMARK(BM_NotSpanCheck)
    ->ArgNames({"w", "h", "mode"})
    ->Args({640, 480, 216})
    ->Args({640, 480, 0})
    ->Args({4000, 3000, 216})
    ->Args({4000, 3000, 0})
    ->Unit(benchmark::kMillisecond);

// One kernel of the table-art tool's plan loop at a time, on `workers`
// workers: 0 horizontal runs, 1 vertical runs, 2..5 plans A to D (plans C
// and D with the full row and column chosen from the run maps).
void BM_SpanKernel(benchmark::State& state) {
  Maps s = make_maps(state);
  const int kernel = static_cast<int>(state.range(3));
  // Slots 0 and 1 are input for the plan kernels. The timed calls write only to slots 2 and 3, so
  // no iteration changes what the next one reads.
  tableart::make_horizontal_runs(s.colours(), s.cell(0));
  tableart::make_vertical_runs(s.colours(), s.cell(1));
  const int row = tableart::choose_full_row(tableart::as_const(s.cell(0))).value_or(0);
  const int column = tableart::choose_full_column(tableart::as_const(s.cell(1))).value_or(0);
  // The worker count outlasts this function, so it is put back after the loop; otherwise a run on
  // 4 workers would change the benchmarks that follow. The setup above still uses the old count.
  const int saved = worker_count();
  set_worker_count(static_cast<int>(state.range(4)));
  for (auto _ : state) {
    switch (kernel) {
      case 0: tableart::make_horizontal_runs(s.colours(), s.cell(2)); break;
      case 1: tableart::make_vertical_runs(s.colours(), s.cell(2)); break;
      case 2: tableart::make_plan_a(s.colours(), tableart::as_const(s.cell(0)), s.cell(2), s.cell(3)); break;
      case 3: tableart::make_plan_b(s.colours(), tableart::as_const(s.cell(1)), s.cell(2), s.cell(3)); break;
      case 4: tableart::make_plan_c(s.colours(), row, column, s.cell(2), s.cell(3)); break;
      default: tableart::make_plan_d(s.colours(), row, column, s.cell(2), s.cell(3)); break;
    }
    benchmark::DoNotOptimize(s.m[2].data());
  }
  set_worker_count(saved);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.colour.size()));
}
// Two modes, six kernels and two worker counts make 24 runs. Real time is measured because the
// main thread's processor time would leave out what other workers do and overstate the rate.
BENCHMARK(BM_SpanKernel)
    ->ArgNames({"w", "h", "mode", "kernel", "workers"})
    ->ArgsProduct({{4000}, {3000}, {216, 0}, {0, 1, 2, 3, 4, 5}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
