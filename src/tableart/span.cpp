#include "tableart/span.hpp"

#include "tableart/commands.hpp"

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
    const bool merges = c[y] == c[y + 1] && cs[y] == cs[y + 1];
    const std::int32_t below = rs[y + 1];
    rs[y] = merges ? (cs[y] > 0 ? below + 1 : 0) : rs[y];
    cs[y + 1] = merges ? 0 : cs[y + 1];
    rs[y + 1] = merges ? 0 : below;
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
    const bool merges = c[y] == c1[y] && rs[y] == rs1[y];
    const std::int32_t right = cs1[y];
    cs[y] = merges ? (rs[y] > 0 ? right + 1 : 0) : cs[y];
    rs1[y] = merges ? 0 : rs1[y];
    cs1[y] = merges ? 0 : right;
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

// Pass 1 of Span_Check on the rightmost column: every row's run starts there.
void last_column_runs(ConstCellMap colour, CellMap runs, CellMap a_colspan, CellMap a_rowspan, CellMap b_colspan) {
  const int x = colour.w - 1;
  fill_column(a_colspan.column(x), colour.h, 1);
  fill_column(runs.column(x), colour.h, 1);
  fill_column(a_rowspan.column(x), colour.h, 1);
  fill_column(b_colspan.column(x), colour.h, 1);
}

// Pass 1 of Span_Check on column x < W - 1: horizontal runs scanned from the
// right, limited to kHorizontalRunLimit, in the plan A colspan map and the run
// map. Rows are independent; the counter of row y is the value the previous
// step stored at (x + 1, y), so the rows advance together column by column.
void horizontal_runs_step(ConstCellMap colour, CellMap runs, CellMap a_colspan, CellMap a_rowspan, CellMap b_colspan,
                          int x) {
  const std::int32_t* c = colour.column(x);
  const std::int32_t* c1 = colour.column(x + 1);
  std::int32_t* acs = a_colspan.column(x);
  std::int32_t* acs1 = a_colspan.column(x + 1);
  std::int32_t* run = runs.column(x);
  std::int32_t* run1 = runs.column(x + 1);
  std::int32_t* ars = a_rowspan.column(x);
  std::int32_t* bcs = b_colspan.column(x);
  for (int y = 0; y < colour.h; ++y) {
    // Both maps hold the counter at (x + 1, y); a continued run moves it here.
    const std::int32_t counter = run1[y];
    const bool continues = c[y] == c1[y] && counter < kHorizontalRunLimit;
    const std::int32_t here = continues ? counter + 1 : 1;
    const std::int32_t right = continues ? 0 : counter;
    acs[y] = here;
    acs1[y] = right;
    run[y] = here;
    run1[y] = right;
    ars[y] = 1;
    bcs[y] = 1;
  }
}

// Pass 3 of Span_Check on column x: vertical runs from the bottom, without
// limit, in the plan B rowspan map and the run map.
void vertical_runs(ConstCellMap colour, CellMap b_rowspan, CellMap runs, int x) {
  const std::int32_t* c = colour.column(x);
  std::int32_t* brs = b_rowspan.column(x);
  std::int32_t* run = runs.column(x);
  const int h = colour.h;
  brs[h - 1] = 1;
  run[h - 1] = 1;
  std::int32_t counter = 1;
  for (int y = h - 2; y >= 0; --y) {
    if (c[y + 1] == c[y]) {
      ++counter;
      brs[y] = counter;
      brs[y + 1] = 0;
      run[y] = counter;
      run[y + 1] = 0;
    } else {
      brs[y] = 1;
      run[y] = 1;
      counter = 1;
    }
  }
}

// Pass 3 of Not_Span_Check on column x < W - 1: plan C colspan runs as in
// horizontal_runs_step, never joining a cell of the full column; the full row
// is all single cells.
void plan_c_runs_step(ConstCellMap colour, CellMap c_colspan, int x, int full_row, int full_column) {
  const std::int32_t* c = colour.column(x);
  const std::int32_t* c1 = colour.column(x + 1);
  std::int32_t* cs = c_colspan.column(x);
  std::int32_t* cs1 = c_colspan.column(x + 1);
  const bool beside_full_column = x == full_column || x + 1 == full_column;
  for (int y = 0; y < colour.h; ++y) {
    const std::int32_t counter = cs1[y];
    const bool continues = y != full_row && c[y] == c1[y] && !beside_full_column && counter < kHorizontalRunLimit;
    cs[y] = continues ? counter + 1 : 1;
    cs1[y] = continues ? 0 : counter;
  }
}

// Pass 5 of Not_Span_Check on column x: vertical runs from the bottom, without
// limit, never joining a cell of the full row; the full column is all single
// cells.
void plan_d_rowspan(ConstCellMap colour, CellMap d_rowspan, int x, int full_row, int full_column) {
  std::int32_t* rs = d_rowspan.column(x);
  const int h = colour.h;
  if (x == full_column) {
    fill_column(rs, h, 1);
    return;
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

}  // namespace

void make_span_plans(const SpanPlanMaps& m) {
  const int w = m.colour.w;
  // One sweep from the right edge. Column x is final for pass 1 once pass 1
  // has handled column x - 1, and for pass 3 at once; pass 4 at x needs
  // columns x and x + 1 of pass 3 and its own step x + 1. So each pass runs
  // on a column as soon as its input there is final, while the columns are
  // still in cache; every cell sees the same operations in the same order.
  last_column_runs(m.colour, m.horizontal_runs, m.a_colspan, m.a_rowspan, m.b_colspan);
  vertical_runs(m.colour, m.b_rowspan, m.vertical_runs, w - 1);
  for (int x = w - 2; x >= 0; --x) {
    horizontal_runs_step(m.colour, m.horizontal_runs, m.a_colspan, m.a_rowspan, m.b_colspan, x);
    merge_column_down(m.colour, m.a_colspan, m.a_rowspan, x + 1, -1);
    vertical_runs(m.colour, m.b_rowspan, m.vertical_runs, x);
    merge_columns_left(m.colour, m.b_rowspan, m.b_colspan, x, -1);
  }
  merge_column_down(m.colour, m.a_colspan, m.a_rowspan, 0, -1);
}

std::optional<int> choose_full_row(ConstCellMap horizontal_runs) { return first_fullest_row(horizontal_runs); }

std::optional<int> choose_full_column(ConstCellMap vertical_runs) { return first_fullest_column(vertical_runs); }

void make_full_line_plans(const FullLinePlanMaps& m, int full_row, int full_column, FullLineOutputs out) {
  const int w = m.colour.w;
  const int h = m.colour.h;
  // One sweep from the right edge, each pass running on a column as soon as
  // its input there is final (as in make_span_plans).
  for (int x = w - 1; x >= 0; --x) {
    // Passes 1 and 2: the single-direction maps start as the run maps, plan C
    // rowspan and plan D colspan as single cells; the full row of the
    // colspan-only map and the full column of the rowspan-only map become
    // single cells.
    copy_column(m.colspan_only.column(x), m.horizontal_runs.column(x), h);
    fill_column(m.c_rowspan.column(x), h, 1);
    copy_column(m.rowspan_only.column(x), m.vertical_runs.column(x), h);
    fill_column(m.d_colspan.column(x), h, 1);
    m.colspan_only.at(x, full_row) = 1;
    if (x == full_column) fill_column(m.rowspan_only.column(x), h, 1);

    // Pass 3: plan C colspan, horizontal runs clear of the full column.
    if (x == w - 1)
      fill_column(m.c_colspan.column(x), h, 1);
    else
      plan_c_runs_step(m.colour, m.c_colspan, x, full_row, full_column);
    // Pass 4 on the column on the right, now final.
    if (x + 1 < w && x + 1 != full_column) merge_column_down(m.colour, m.c_colspan, m.c_rowspan, x + 1, full_row);
    // Pass 5: plan D rowspan, vertical runs clear of the full row.
    plan_d_rowspan(m.colour, m.d_rowspan, x, full_row, full_column);
    // Pass 6: plan D horizontal merge between x and x + 1.
    if (x + 1 < w && x != full_column && x + 1 != full_column)
      merge_columns_left(m.colour, m.d_rowspan, m.d_colspan, x, full_row);
  }
  if (full_column != 0) merge_column_down(m.colour, m.c_colspan, m.c_rowspan, 0, full_row);
  if (out.full_row != nullptr) *out.full_row = full_row;
  if (out.full_column != nullptr) *out.full_column = full_column;
}

}  // namespace tessera::tableart

namespace tessera {

std::int32_t Span_Check(HostInfo* host) {
  const Args a = fetch_params(host, kSpanCheckParams);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const std::int32_t w = a.i(0);
  const std::int32_t h = a.i(1);
  // With W or H below 1 the passes would write before the maps.
  if (w < 1 || h < 1) return kSizeMismatch;
  const std::int64_t cells = tableart::cell_count(w, h);
  for (std::size_t k = 2; k <= 8; ++k)
    if (!a.v(k).holds_ints(cells)) return kSizeMismatch;

  const auto map = [&](std::size_t k) { return tableart::CellMap{a.v(k).ints(), w, h}; };
  tableart::make_span_plans({tableart::as_const(map(2)), map(3), map(4), map(5), map(6), map(7), map(8)});
  return kDone;
}

std::int32_t Not_Span_Check(HostInfo* host) {
  const Args a = fetch_params(host, kNotSpanCheckParams);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const std::int32_t w = a.i(0);
  const std::int32_t h = a.i(1);
  if (w < 1 || h < 1) return kSizeMismatch;
  const Var& full_row = a.v(2);
  const Var& full_column = a.v(3);
  if (!full_row.holds_ints(1) || !full_column.holds_ints(1)) return kSizeMismatch;
  const std::int64_t cells = tableart::cell_count(w, h);
  for (std::size_t k = 4; k <= 12; ++k)
    if (!a.v(k).holds_ints(cells)) return kSizeMismatch;

  const auto map = [&](std::size_t k) { return tableart::CellMap{a.v(k).ints(), w, h}; };
  const tableart::FullLinePlanMaps maps{tableart::as_const(map(4)),
                                        tableart::as_const(map(5)),
                                        tableart::as_const(map(6)),
                                        map(7),
                                        map(8),
                                        map(9),
                                        map(10),
                                        map(11),
                                        map(12)};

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
