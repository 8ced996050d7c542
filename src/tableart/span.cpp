#include "tableart/span.hpp"

#include "host/aliasing.hpp"

namespace tessera::tableart {
namespace {

void fill_column(std::int32_t* column, int h, std::int32_t value) {
  for (int y = 0; y < h; ++y) column[y] = value;
}

void copy_column(std::int32_t* to, const std::int32_t* from, int h) {
  for (int y = 0; y < h; ++y) to[y] = from[y];
}

// Vertical merge of horizontal runs (plans A and C) in column x: from the
// second row from the bottom up, a cell matching the cell below in colour and
// colspan takes the rowspan below plus 1 (0 when its colspan is not positive)
// and the cell below is covered. skip_row is a row that no merge touches
// (-1: none).
void merge_column_down(ConstCellMap colour, CellMap colspan, CellMap rowspan, int x, int skip_row) {
  const std::int32_t* c = colour.column(x);
  std::int32_t* cs = colspan.column(x);
  std::int32_t* rs = rowspan.column(x);
  for (int y = colour.h - 2; y >= 0; --y) {
    if (y == skip_row || y + 1 == skip_row) continue;
    if (c[y] == c[y + 1] && cs[y] == cs[y + 1]) {
      rs[y] = cs[y] > 0 ? rs[y + 1] + 1 : 0;
      cs[y + 1] = 0;
      rs[y + 1] = 0;
    }
  }
}

// Horizontal merge of vertical runs (plans B and D) between columns x and
// x + 1: a cell matching the cell on its right in colour and rowspan takes
// the colspan on the right plus 1 (0 when its rowspan is not positive) and the
// cell on the right is covered. skip_row is a row that no merge touches.
void merge_columns_left(ConstCellMap colour, CellMap rowspan, CellMap colspan, int x, int skip_row) {
  const std::int32_t* c = colour.column(x);
  const std::int32_t* c1 = colour.column(x + 1);
  std::int32_t* rs = rowspan.column(x);
  std::int32_t* rs1 = rowspan.column(x + 1);
  std::int32_t* cs = colspan.column(x);
  std::int32_t* cs1 = colspan.column(x + 1);
  for (int y = colour.h - 1; y >= 0; --y) {
    if (y == skip_row) continue;
    if (c[y] == c1[y] && rs[y] == rs1[y]) {
      cs[y] = rs[y] > 0 ? cs1[y] + 1 : 0;
      rs1[y] = 0;
      cs1[y] = 0;
    }
  }
}

// The first row with the most positive cells; nullopt when no cell is
// positive. Rows are counted a block at a time, walking the block's columns
// in memory order.
std::optional<int> first_fullest_row(ConstCellMap m) {
  constexpr int kBlockRows = 256;
  std::int64_t best = 0;
  std::optional<int> chosen;
  for (int y0 = 0; y0 < m.h; y0 += kBlockRows) {
    const int rows = m.h - y0 < kBlockRows ? m.h - y0 : kBlockRows;
    std::int32_t counts[kBlockRows] = {};
    for (int x = 0; x < m.w; ++x) {
      const std::int32_t* c = m.column(x) + y0;
      for (int k = 0; k < rows; ++k) counts[k] += c[k] > 0;
    }
    for (int k = 0; k < rows; ++k)
      if (counts[k] > best) {
        best = counts[k];
        chosen = y0 + k;
      }
  }
  return chosen;
}

// The first column with the most positive cells; nullopt when none is positive.
std::optional<int> first_fullest_column(ConstCellMap m) {
  std::int64_t best = 0;
  std::optional<int> chosen;
  for (int x = 0; x < m.w; ++x) {
    const std::int32_t* c = m.column(x);
    std::int64_t count = 0;
    for (int y = 0; y < m.h; ++y) count += c[y] > 0;
    if (count > best) {
      best = count;
      chosen = x;
    }
  }
  return chosen;
}

}  // namespace

void make_span_plans(const SpanPlanMaps& m) {
  make_horizontal_runs(m.colour, m.horizontal_runs);
  make_plan_a(m.colour, as_const(m.horizontal_runs), m.a_colspan, m.a_rowspan);
  make_vertical_runs(m.colour, m.vertical_runs);
  make_plan_b(m.colour, as_const(m.vertical_runs), m.b_rowspan, m.b_colspan);
}

std::optional<int> choose_full_row(ConstCellMap horizontal_runs) { return first_fullest_row(horizontal_runs); }

std::optional<int> choose_full_column(ConstCellMap vertical_runs) { return first_fullest_column(vertical_runs); }

void make_full_line_plans(const FullLinePlanMaps& m, int full_row, int full_column, FullLineOutputs out) {
  make_colspan_only(m.horizontal_runs, full_row, m.colspan_only);
  if (out.full_row != nullptr) *out.full_row = full_row;
  make_rowspan_only(m.vertical_runs, full_column, m.rowspan_only);
  if (out.full_column != nullptr) *out.full_column = full_column;
  make_plan_c(m.colour, full_row, full_column, m.c_colspan, m.c_rowspan);
  make_plan_d(m.colour, full_row, full_column, m.d_rowspan, m.d_colspan);
}

void make_horizontal_runs(ConstCellMap colour, CellMap runs) {
  const int w = colour.w;
  const int h = colour.h;
  fill_column(runs.column(w - 1), h, 1);
  for (int x = w - 2; x >= 0; --x) {
    const std::int32_t* c = colour.column(x);
    const std::int32_t* c1 = colour.column(x + 1);
    std::int32_t* run = runs.column(x);
    std::int32_t* run1 = runs.column(x + 1);
    for (int y = 0; y < h; ++y) {
      const std::int32_t counter = run1[y];
      if (c[y] == c1[y] && counter < kHorizontalRunLimit) {
        run[y] = counter + 1;
        run1[y] = 0;
      } else {
        run[y] = 1;
      }
    }
  }
}

void make_vertical_runs(ConstCellMap colour, CellMap runs) {
  const int h = colour.h;
  for (int x = colour.w - 1; x >= 0; --x) {
    const std::int32_t* c = colour.column(x);
    std::int32_t* run = runs.column(x);
    run[h - 1] = 1;
    std::int32_t counter = 1;
    for (int y = h - 2; y >= 0; --y) {
      if (c[y + 1] == c[y]) {
        ++counter;
        run[y] = counter;
        run[y + 1] = 0;
      } else {
        run[y] = 1;
        counter = 1;
      }
    }
  }
}

void make_plan_a(ConstCellMap colour, ConstCellMap horizontal_runs, CellMap a_colspan, CellMap a_rowspan) {
  for (int x = 0; x < colour.w; ++x) {
    copy_column(a_colspan.column(x), horizontal_runs.column(x), colour.h);
    fill_column(a_rowspan.column(x), colour.h, 1);
  }
  for (int x = colour.w - 1; x >= 0; --x) merge_column_down(colour, a_colspan, a_rowspan, x, -1);
}

void make_plan_b(ConstCellMap colour, ConstCellMap vertical_runs, CellMap b_rowspan, CellMap b_colspan) {
  for (int x = 0; x < colour.w; ++x) {
    copy_column(b_rowspan.column(x), vertical_runs.column(x), colour.h);
    fill_column(b_colspan.column(x), colour.h, 1);
  }
  for (int x = colour.w - 2; x >= 0; --x) merge_columns_left(colour, b_rowspan, b_colspan, x, -1);
}

void make_colspan_only(ConstCellMap horizontal_runs, int full_row, CellMap colspan_only) {
  for (int x = 0; x < horizontal_runs.w; ++x) {
    copy_column(colspan_only.column(x), horizontal_runs.column(x), horizontal_runs.h);
    colspan_only.at(x, full_row) = 1;
  }
}

void make_rowspan_only(ConstCellMap vertical_runs, int full_column, CellMap rowspan_only) {
  for (int x = 0; x < vertical_runs.w; ++x)
    copy_column(rowspan_only.column(x), vertical_runs.column(x), vertical_runs.h);
  fill_column(rowspan_only.column(full_column), vertical_runs.h, 1);
}

void make_plan_c(ConstCellMap colour, int full_row, int full_column, CellMap c_colspan, CellMap c_rowspan) {
  const int w = colour.w;
  const int h = colour.h;
  for (int x = 0; x < w; ++x) fill_column(c_rowspan.column(x), h, 1);
  fill_column(c_colspan.column(w - 1), h, 1);
  for (int x = w - 2; x >= 0; --x) {
    const std::int32_t* c = colour.column(x);
    const std::int32_t* c1 = colour.column(x + 1);
    std::int32_t* cs = c_colspan.column(x);
    std::int32_t* cs1 = c_colspan.column(x + 1);
    const bool beside_full_column = x == full_column || x + 1 == full_column;
    for (int y = 0; y < h; ++y) {
      if (y == full_row) {
        cs[y] = 1;
        continue;
      }
      const std::int32_t counter = cs1[y];
      if (c[y] == c1[y] && !beside_full_column && counter < kHorizontalRunLimit) {
        cs[y] = counter + 1;
        cs1[y] = 0;
      } else {
        cs[y] = 1;
      }
    }
  }
  for (int x = w - 1; x >= 0; --x)
    if (x != full_column) merge_column_down(colour, c_colspan, c_rowspan, x, full_row);
}

void make_plan_d(ConstCellMap colour, int full_row, int full_column, CellMap d_rowspan, CellMap d_colspan) {
  const int w = colour.w;
  const int h = colour.h;
  for (int x = 0; x < w; ++x) fill_column(d_colspan.column(x), h, 1);
  for (int x = w - 1; x >= 0; --x) {
    std::int32_t* rs = d_rowspan.column(x);
    if (x == full_column) {
      fill_column(rs, h, 1);
      continue;
    }
    const std::int32_t* c = colour.column(x);
    rs[h - 1] = 1;
    std::int32_t counter = 1;
    for (int y = h - 2; y >= 0; --y) {
      if (c[y + 1] == c[y] && y != full_row && y + 1 != full_row) {
        ++counter;
        rs[y] = counter;
        rs[y + 1] = 0;
      } else {
        rs[y] = 1;
        counter = 1;
      }
    }
  }
  for (int x = w - 2; x >= 0; --x)
    if (x != full_column && x + 1 != full_column) merge_columns_left(colour, d_rowspan, d_colspan, x, full_row);
}

}  // namespace tessera::tableart

namespace tessera {

std::int32_t Span_Check(HostInfo* host) {
  const auto a = fetch_params<kSpanCheckParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kUnsuitable;
  const std::int32_t w = a.i<"width">();
  const std::int32_t h = a.i<"height">();
  // With W or H below 1 the passes would write before the maps.
  if (w < 1 || h < 1) return kSizeMismatch;
  const std::int64_t cells = tableart::cell_count(w, h);
  const Var* maps[] = {&a.v<"colours">(),   &a.v<"a_colspan">(), &a.v<"a_rowspan">(), &a.v<"b_rowspan">(),
                       &a.v<"b_colspan">(), &a.v<"h_runs">(),    &a.v<"v_runs">()};
  for (const Var* m : maps)
    if (!m->holds_ints(cells)) return kSizeMismatch;

  const auto map = [&](const Var& v) { return tableart::CellMap{v.ints(), w, h}; };
  tableart::make_span_plans({tableart::as_const(map(a.v<"colours">())), map(a.v<"a_colspan">()),
                             map(a.v<"a_rowspan">()), map(a.v<"b_rowspan">()), map(a.v<"b_colspan">()),
                             map(a.v<"h_runs">()), map(a.v<"v_runs">())});
  return kDone;
}

std::int32_t Not_Span_Check(HostInfo* host) {
  const auto a = fetch_params<kNotSpanCheckParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kUnsuitable;
  const std::int32_t w = a.i<"width">();
  const std::int32_t h = a.i<"height">();
  if (w < 1 || h < 1) return kSizeMismatch;
  const Var& full_row = a.v<"full_row">();
  const Var& full_column = a.v<"full_column">();
  if (!full_row.holds_ints(1) || !full_column.holds_ints(1)) return kSizeMismatch;
  const std::int64_t cells = tableart::cell_count(w, h);
  const Var* cell_maps[] = {&a.v<"colours">(),      &a.v<"h_runs">(),       &a.v<"v_runs">(),
                            &a.v<"colspan_only">(), &a.v<"rowspan_only">(), &a.v<"c_colspan">(),
                            &a.v<"c_rowspan">(),    &a.v<"d_rowspan">(),    &a.v<"d_colspan">()};
  for (const Var* m : cell_maps)
    if (!m->holds_ints(cells)) return kSizeMismatch;

  const auto map = [&](const Var& v) { return tableart::CellMap{v.ints(), w, h}; };
  const tableart::FullLinePlanMaps maps{tableart::as_const(map(a.v<"colours">())),
                                        tableart::as_const(map(a.v<"h_runs">())),
                                        tableart::as_const(map(a.v<"v_runs">())),
                                        map(a.v<"colspan_only">()),
                                        map(a.v<"rowspan_only">()),
                                        map(a.v<"c_colspan">()),
                                        map(a.v<"c_rowspan">()),
                                        map(a.v<"d_rowspan">()),
                                        map(a.v<"d_colspan">())};

  // When no row (column) holds a run, the index the variable already holds is
  // used by the later passes: it must name a row (column).
  tableart::FullLineOutputs out;
  const std::optional<int> chosen_row = tableart::choose_full_row(maps.horizontal_runs);
  const std::optional<int> chosen_column = tableart::choose_full_column(maps.vertical_runs);
  const std::int32_t row = chosen_row ? *chosen_row : full_row.ints()[0];
  const std::int32_t column = chosen_column ? *chosen_column : full_column.ints()[0];
  if (row < 0 || row >= h || column < 0 || column >= w) return kSizeMismatch;
  if (chosen_row) out.full_row = full_row.ints();
  if (chosen_column) out.full_column = full_column.ints();

  tableart::make_full_line_plans(maps, row, column, out);
  return kDone;
}

}  // namespace tessera
