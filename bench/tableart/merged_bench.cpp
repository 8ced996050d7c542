// Merged-cell table art: bytes of HTML per second, for the writing pass, the
// counting pass the command makes first, both together (the command), and a
// plan's tally, which the tool's auto plan makes of every plan.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/bench_support.hpp"
#include "tableart/merged.hpp"
#include "tableart/span.hpp"
#include "tableart/tally.hpp"

namespace {

using namespace tessera;
using namespace tessera::tableart;

// The colour map of a photo-like picture (its exact colours, or reduced to
// colour mode 216) and the span maps of Span_Check.
struct Maps {
  int w = 0, h = 0;
  std::vector<std::int32_t> colour, index, a_colspan, a_rowspan, b_rowspan, b_colspan, h_runs, v_runs;
};

Maps make_maps(int w, int h, bool reduced) {
  const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  Maps m;
  m.w = w;
  m.h = h;
  m.colour = bench::photo_colour_map(w, h, reduced ? 216 : 0);
  m.index.assign(cells, 0);  // one colour index: the tally's colour counts stay in cache, as for few colours
  for (auto* v : {&m.a_colspan, &m.a_rowspan, &m.b_rowspan, &m.b_colspan, &m.h_runs, &m.v_runs}) v->resize(cells);
  const auto map = [&](std::vector<std::int32_t>& v) { return CellMap{v.data(), w, h}; };
  make_span_plans({ConstCellMap{m.colour.data(), w, h}, map(m.a_colspan), map(m.a_rowspan), map(m.b_rowspan),
                   map(m.b_colspan), map(m.h_runs), map(m.v_runs)});
  return m;
}

IntArray ints(const std::vector<std::int32_t>& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }

// Plan 1 or 3, one line a row, width and height attributes of one pixel, no
// filler, bgcolor attributes with "#" and six digits. The job's views point
// into the maps and the store, whose buffers stay put when a Job is moved.
struct Job {
  Maps maps;
  std::vector<char> store;
  TableArtJob job;
};

Job make_job(std::int32_t plan, int w, int h, bool reduced) {
  Job j;
  j.maps = make_maps(w, h, reduced);
  std::int32_t p[kTableArtFieldCount] = {};
  p[field_index(kConvertTableArtFields, "width")] = w;
  p[field_index(kConvertTableArtFields, "height")] = h;
  p[field_index(kConvertTableArtFields, "plan")] = plan;
  p[field_index(kConvertTableArtFields, "page_colour")] = -1;  // no cell has the page colour
  for (const std::size_t k :
       {field_index(kConvertTableArtFields, "width_switch"), field_index(kConvertTableArtFields, "cell_width"),
        field_index(kConvertTableArtFields, "height_switch"), field_index(kConvertTableArtFields, "cell_height")})
    p[k] = 1;
  p[field_index(kConvertTableArtFields, "abort_screen")] = -1;
  const TableArtOptions o = table_art_options(p);
  const TableArtStrings strings{"", "td", "\""};
  j.store.resize(table_art_texts_size(o, strings));
  j.job.options = o;
  j.job.plan = plan_layout(plan);
  j.job.texts = make_table_art_texts(o, strings, j.store.data());
  const Maps& m = j.maps;
  j.job.maps.colour = ints(m.colour);
  j.job.maps.governing = j.job.maps.colspan = ints(plan == 1 ? m.h_runs : m.a_colspan);
  if (plan == 3) j.job.maps.rowspan = ints(m.a_rowspan);
  j.job.maps.index = ints(m.index);
  return j;
}

enum class Pass { kWrite, kMeasure, kCommand, kTally };

void BM_TableArt(benchmark::State& state, Pass pass) {
  const Job j = make_job(static_cast<std::int32_t>(state.range(0)), static_cast<int>(state.range(1)),
                         static_cast<int>(state.range(2)), state.range(3) != 0);
  std::vector<std::int32_t> blocks(table_art_block_ints(j.job.options));
  const TableArtSize size = measure_table_art(j.job);
  std::vector<char> out(size.appended + 1);
  std::vector<std::uint64_t> coloured(1);
  for (auto _ : state) {
    if (pass == Pass::kTally) {
      benchmark::DoNotOptimize(tally_table_art(j.job, coloured));
      continue;
    }
    if (pass != Pass::kWrite) benchmark::DoNotOptimize(measure_table_art(j.job));
    if (pass != Pass::kMeasure) {
      TextSink sink{out.data(), 0};
      write_table_art(j.job, blocks.data(), sink, RowHook{});
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size.appended));
  state.counters["page_MB"] = static_cast<double>(size.appended) / 1e6;
}

// The command's two passes split over workers (argument 4): each worker
// measures and writes its range of rows; one worker is the passes above.
void BM_TableArtSplit(benchmark::State& state) {
  const Job j = make_job(static_cast<std::int32_t>(state.range(0)), static_cast<int>(state.range(1)),
                         static_cast<int>(state.range(2)), state.range(3) != 0);
  const int workers = static_cast<int>(state.range(4));
  const std::size_t block = table_art_block_ints(j.job.options);
  std::vector<std::int32_t> blocks(block * static_cast<std::size_t>(workers));
  std::vector<std::int32_t*> worker_blocks;
  for (int k = 0; k < workers; ++k) worker_blocks.push_back(blocks.data() + static_cast<std::size_t>(k) * block);
  std::vector<std::size_t> row_end(static_cast<std::size_t>(j.job.options.h));
  std::vector<TableArtSize> ranges(static_cast<std::size_t>(workers));
  const TableArtSize size = measure_table_art(j.job);
  std::vector<char> out(size.appended + 1);
  for (auto _ : state) {
    TextSink sink{out.data(), 0};
    if (workers <= 1) {
      benchmark::DoNotOptimize(measure_table_art(j.job));
      write_table_art(j.job, blocks.data(), sink, RowHook{});
    } else {
      benchmark::DoNotOptimize(measure_table_art_split(j.job, workers, ranges.data()));
      write_table_art_split(j.job, workers, ranges.data(), worker_blocks.data(), row_end.data(), sink, RowHook{});
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size.appended));
  state.counters["page_MB"] = static_cast<double>(size.appended) / 1e6;
}

// Arguments: plan, width, height, reduced to mode 216.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int plan : {1, 3})
    for (int reduced : {0, 1}) {
      b->Args({plan, 640, 480, reduced});
      b->Args({plan, 4000, 3000, reduced});
    }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_TableArt, write, Pass::kWrite)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_TableArt, measure, Pass::kMeasure)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_TableArt, command, Pass::kCommand)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_TableArt, tally, Pass::kTally)->Apply(Sizes);
BENCHMARK(BM_TableArtSplit)
    ->ArgsProduct({{3}, {4000}, {3000}, {0}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
