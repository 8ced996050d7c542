#include "tableart/tally.hpp"

#include <algorithm>

#include "host/status.hpp"

namespace tessera::tableart {

TableArtTally tally_table_art(const TableArtJob& job, std::span<std::uint64_t> coloured) {
  const TableArtOptions& o = job.options;
  const TableArtMaps& m = job.maps;
  const int w = o.w;
  const int h = o.h;
  const std::int64_t cells = cell_count(w, h);
  std::fill(coloured.begin(), coloured.end(), 0);
  TableArtTally t;
  const auto refused = [] {
    TableArtTally r;
    r.status = kSizeMismatch;
    return r;
  };
  t.rows = h > 0 ? static_cast<std::uint64_t>(h) : 0;
  const bool governed = m.governing.data != nullptr;
  if (cells > 0 && governed && !m.governing.holds(cells)) return refused();

  const bool widths = o.width_switch == 1;
  const bool heights = o.height_switch == 1;
  const std::optional<std::int32_t> single_width = span_size(o, 1, o.cell_width);
  const std::optional<std::int32_t> single_height = span_size(o, 1, o.cell_height);
  bool any_cell = false;
  for (int x = 0; x < w; ++x) {
    const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) * h;
    for (int y = 0; y < h; ++y) {
      const std::ptrdiff_t k = column + y;
      if (governed && m.governing.data[k] == 0) continue;
      if (!any_cell) {
        if (!m.colour.holds(cells) || !m.colspan.holds(cells) || !m.rowspan.holds(cells) || !m.index.holds(cells))
          return refused();
        any_cell = true;
      }
      ++t.cells;
      const std::int32_t cs = m.colspan.data != nullptr ? m.colspan.data[k] : 1;
      const std::int32_t rs = m.rowspan.data != nullptr ? m.rowspan.data[k] : 1;
      if (cs >= 2) ++t.colspans, t.colspan_digits += decimal_length(cs);
      if (rs >= 2) ++t.rowspans, t.rowspan_digits += decimal_length(rs);
      if (widths && (job.plan.width != SizeRule::kFullLineOnly || y == o.full_row)) {
        const std::optional<std::int32_t> v =
            job.plan.width == SizeRule::kBySpan ? span_size(o, cs, o.cell_width) : single_width;
        if (!v) return refused();
        ++t.widths, t.width_digits += decimal_length(*v);
      }
      if (heights && (job.plan.height != SizeRule::kFullLineOnly || x == o.full_column)) {
        const std::optional<std::int32_t> v =
            job.plan.height == SizeRule::kBySpan ? span_size(o, rs, o.cell_height) : single_height;
        if (!v) return refused();
        ++t.heights, t.height_digits += decimal_length(*v);
      }
      if (m.colour.data[k] == o.page_colour) continue;
      const std::int32_t i = m.index.data[k];
      if (i < 0 || static_cast<std::uint64_t>(i) >= coloured.size()) return refused();
      ++coloured[static_cast<std::size_t>(i)];
    }
  }
  return t;
}

std::uint64_t tallied_rows_bytes(const TableArtTally& t, const TableArtOptions& o, const TableArtTexts& texts) {
  const auto fixed = [&](TableText head) { return texts[head].size() + texts[head + 1].size(); };
  std::uint64_t n = t.rows * (texts[kRowOpening].size() + texts[kRowClosing].size());
  n += t.cells * (texts[kCellHead].size() + texts[kCellTail].size());
  n += t.colspans * fixed(kColspanHead) + t.colspan_digits;
  n += t.rowspans * fixed(kRowspanHead) + t.rowspan_digits;
  n += t.widths * fixed(kWidthHead) + t.width_digits;
  n += t.heights * fixed(kHeightHead) + t.height_digits;
  if (o.layout != 3) n += texts[kTableClosing].size();
  if (o.omit_end_tags == 0) n += texts[kDocumentClosing].size();
  return n;
}

}  // namespace tessera::tableart
