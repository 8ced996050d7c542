// Font art from cell maps: bytes of text per second, for the writing pass,
// the counting pass the command makes first, and both together (the command).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "fontart/fontart.hpp"
#include "support/bench_support.hpp"
#include "tableart/span.hpp"

namespace {

using namespace tessera;
using namespace tessera::tableart;

// The colour map of a photo-like picture (exact colours, or reduced to colour
// mode 216), its horizontal run map as the character counts, and its nesting
// marks with white as the page colour.
struct Maps {
  std::vector<std::int32_t> colour, characters, marks;
};

Maps make_maps(int w, int h, bool reduced) {
  const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  Maps m{std::vector<std::int32_t>(cells), std::vector<std::int32_t>(cells), std::vector<std::int32_t>(cells)};
  m.colour = bench::photo_colour_map(w, h, reduced ? 216 : 0);
  std::vector<std::vector<std::int32_t>> spans(5, std::vector<std::int32_t>(cells));
  std::vector<std::int32_t> v_runs(cells);
  const auto map = [&](std::vector<std::int32_t>& v) { return CellMap{v.data(), w, h}; };
  make_span_plans({ConstCellMap{m.colour.data(), w, h}, map(spans[0]), map(spans[1]), map(spans[2]), map(spans[3]),
                   map(m.characters), map(v_runs)});
  fontart::set_nesting_marks(ConstCellMap{m.colour.data(), w, h}, 0xFFFFFF, map(m.marks));
  return m;
}

IntArray ints(const std::vector<std::int32_t>& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }

enum class Pass { kWrite, kMeasure, kCommand };

// Style mode 0 (or 1, coloured blocks), no names or classes, character "#".
void BM_FontArt(benchmark::State& state, Pass pass) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Maps m = make_maps(w, h, state.range(2) != 0);
  std::int32_t p[fontart::kFontArtFieldCount] = {};
  p[field_index(kConvertFontArtFields, "width")] = w;
  p[field_index(kConvertFontArtFields, "height")] = h;
  p[field_index(kConvertFontArtFields, "page_colour")] = 0xFFFFFF;
  p[field_index(kConvertFontArtFields, "abort_screen")] = -1;
  p[field_index(kConvertFontArtFields, "style")] = static_cast<std::int32_t>(state.range(3));
  const fontart::FontArtOptions o = fontart::font_art_options(p);
  fontart::FontArtInputs in;
  in.colour = ints(m.colour);
  in.characters = ints(m.characters);
  in.marks = ints(m.marks);
  in.character_text = "#";
  in.quote = "\"";
  std::vector<std::int32_t> blocks(fontart::font_art_block_ints(o));
  const fontart::FontArtSize size = fontart::measure_font_art(o, in, blocks.data());
  std::vector<char> out(size.appended + 1);
  for (auto _ : state) {
    if (pass != Pass::kWrite) benchmark::DoNotOptimize(fontart::measure_font_art(o, in, blocks.data()));
    if (pass != Pass::kMeasure) {
      TextSink sink{out.data(), 0};
      fontart::write_font_art(o, in, blocks.data(), sink, RowHook{});
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size.appended));
  state.counters["page_MB"] = static_cast<double>(size.appended) / 1e6;
}

// Arguments: width, height, reduced to mode 216, style mode.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int reduced : {0, 1})
    for (int style : {0, 1}) {
      b->Args({640, 480, reduced, style});
      b->Args({4000, 3000, reduced, style});
    }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_FontArt, write, Pass::kWrite)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FontArt, measure, Pass::kMeasure)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FontArt, command, Pass::kCommand)->Apply(Sizes);

}  // namespace
