#include "tableart/span.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "host/aliasing.hpp"
#include "host/parallel.hpp"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tableart/span.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

// The span passes a vector of cells at a time. A pass whose cells are
// independent along a column (a horizontal step between columns x and x + 1
// at each row) selects each cell's result from both outcomes. A pass that
// runs along a column (vertical runs, the downward merge) first codes each
// cell's match with the cell below, as a vector compare of values no step of
// the pass has written yet, then carries the running value up the column as
// a running minimum of selected keys, then clears the covered cells.
HWY_BEFORE_NAMESPACE();
namespace tessera::tableart::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using I32 = std::int32_t;

// One step of a horizontal run pass over n rows: where c equals c1 and the
// run on the right (run1) is below kHorizontalRunLimit, the run grows into
// this column (run = run1 + 1, run1 = 0); elsewhere run = 1.
void HorizontalStep(const I32* HWY_RESTRICT c, const I32* HWY_RESTRICT c1, I32* HWY_RESTRICT run,
                    I32* HWY_RESTRICT run1, std::size_t n) {
  const hn::ScalableTag<I32> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const auto limit = hn::Set(d, kHorizontalRunLimit);
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    const auto r1 = hn::LoadU(d, run1 + j);
    const auto m = hn::And(hn::Eq(hn::LoadU(d, c + j), hn::LoadU(d, c1 + j)), hn::Lt(r1, limit));
    hn::StoreU(hn::IfThenElse(m, hn::Add(r1, one), one), d, run + j);
    hn::StoreU(hn::IfThenZeroElse(m, r1), d, run1 + j);
  }
  for (; j < n; ++j) {
    const bool m = c[j] == c1[j] && run1[j] < kHorizontalRunLimit;
    run[j] = m ? run1[j] + 1 : 1;
    run1[j] = m ? 0 : run1[j];
  }
}

// One step of a sideways merge over n rows between columns x and x + 1: where
// the colours and the rowspans (r, r1: as the vertical pass left them) match,
// cs = cs1 + 1 (0 when r is not positive) and the right cell is covered
// (r1_out = cs1 = 0); elsewhere cs = 1. r1_out may be r1.
void MergeLeftStep(const I32* HWY_RESTRICT c, const I32* HWY_RESTRICT c1, const I32* HWY_RESTRICT r, const I32* r1,
                   I32* r1_out, I32* HWY_RESTRICT cs, I32* HWY_RESTRICT cs1, std::size_t n) {
  const hn::ScalableTag<I32> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const auto zero = hn::Zero(d);
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    const auto rv = hn::LoadU(d, r + j);
    const auto r1v = hn::LoadU(d, r1 + j);
    const auto s1 = hn::LoadU(d, cs1 + j);
    const auto m = hn::And(hn::Eq(hn::LoadU(d, c + j), hn::LoadU(d, c1 + j)), hn::Eq(rv, r1v));
    hn::StoreU(hn::IfThenElse(m, hn::IfThenElseZero(hn::Gt(rv, zero), hn::Add(s1, one)), one), d, cs + j);
    hn::StoreU(hn::IfThenZeroElse(m, s1), d, cs1 + j);
    hn::StoreU(hn::IfThenZeroElse(m, r1v), d, r1_out + j);
  }
  for (; j < n; ++j) {
    const I32 rj = r[j], r1j = r1[j], s1 = cs1[j];
    const bool m = c[j] == c1[j] && rj == r1j;
    cs[j] = m ? (rj > 0 ? s1 + 1 : 0) : 1;
    cs1[j] = m ? 0 : s1;
    r1_out[j] = m ? 0 : r1j;
  }
}

// The step codes of a column chain for steps 0..n - 1 (reading cells 0..n):
// 1 where cell j does not match the cell below (its value restarts at 1), 0
// where it matches and its colspan is not positive (value 0), -1 where it
// matches and carries the value below plus 1. Cells match when their colours
// match and, with spans, their colspans too.
template <bool kSpans>
void ChainCodes(const I32* HWY_RESTRICT c, const I32* HWY_RESTRICT s, I32* HWY_RESTRICT t, std::size_t n) {
  const hn::ScalableTag<I32> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const auto minus_one = hn::Set(d, -1);
  const auto zero = hn::Zero(d);
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    auto m = hn::Eq(hn::LoadU(d, c + j), hn::LoadU(d, c + j + 1));
    auto carry = minus_one;
    if constexpr (kSpans) {
      const auto sv = hn::LoadU(d, s + j);
      m = hn::And(m, hn::Eq(sv, hn::LoadU(d, s + j + 1)));
      carry = hn::IfThenElseZero(hn::Gt(sv, zero), minus_one);
    }
    hn::StoreU(hn::IfThenElse(m, carry, one), d, t + j);
  }
  for (; j < n; ++j) {
    bool m = c[j] == c[j + 1];
    I32 carry = -1;
    if constexpr (kSpans) {
      m = m && s[j] == s[j + 1];
      carry = s[j] > 0 ? -1 : 0;
    }
    t[j] = m ? carry : 1;
  }
}

// Clears the cells covered by the step above them: for j < n, where t[j] is
// not 1 (step j matched), out[j] = 0 and cs_dst[j] = 0; elsewhere cs_dst[j] =
// cs_src[j] (when cs_src is given; it may be cs_dst). out, cs_src and cs_dst
// start one cell below the steps t codes.
void ClearCovered(const I32* HWY_RESTRICT t, I32* HWY_RESTRICT out, const I32* cs_src, I32* cs_dst, std::size_t n) {
  const hn::ScalableTag<I32> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    const auto covered = hn::Lt(hn::LoadU(d, t + j), one);
    hn::StoreU(hn::IfThenZeroElse(covered, hn::LoadU(d, out + j)), d, out + j);
    if (cs_src != nullptr) hn::StoreU(hn::IfThenZeroElse(covered, hn::LoadU(d, cs_src + j)), d, cs_dst + j);
  }
  for (; j < n; ++j) {
    const bool covered = t[j] <= 0;
    out[j] = covered ? 0 : out[j];
    if (cs_src != nullptr) cs_dst[j] = covered ? 0 : cs_src[j];
  }
}

// A column chain over the h cells of one column, from the bottom up: at step
// y (h - 2 down to 0) a cell matching the cell below takes the value below
// plus 1 (0 when its colspan is not positive) and covers the cell below
// (value and colspan 0); a cell that does not match takes 1. Without spans
// (cs_src null) these are vertical runs; with them, the downward merge of
// horizontal runs, the merged colspans written to cs_dst (which may be
// cs_src). Steps skip_row and skip_row - 1 never match (skip_row -1: none).
//
// The value at cell y is nb - y, where nb is the key of the nearest cell at
// or below y that does not carry: y + 1 at a cell that restarts, y at one
// that takes 0 (the bottom cell restarts). Those keys never fall as y grows, so nb is
// the least key at or below y, a carrying cell's key counting as none: a
// running minimum, taken a vector at a time from the bottom.
void ChainColumn(const I32* c, const I32* cs_src, I32* cs_dst, I32* out, int h, int skip_row) {
  const hn::ScalableTag<I32> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto zero = hn::Zero(d);
  constexpr I32 kNone = std::numeric_limits<I32>::max();
  const auto none = hn::Set(d, kNone);
  // The minimum of lanes i..lanes - 1 in each lane i: log2(lanes) rounds of
  // the lanes k above, the top k taking none.
  using Indices = decltype(hn::IndicesFromVec(d, zero));
  Indices above[8];
  hn::Mask<decltype(d)> has_above[8];
  int rounds = 0;
  for (std::size_t k = 1; k < lanes && rounds < 8; k *= 2, ++rounds) {
    const auto from = hn::Iota(d, static_cast<I32>(k));
    above[rounds] = hn::IndicesFromVec(d, hn::Min(from, hn::Set(d, static_cast<I32>(lanes - 1))));
    has_above[rounds] = hn::Lt(from, hn::Set(d, static_cast<I32>(lanes)));
  }

  // Columns of up to kChunk cells are coded, chained and cleared in one
  // chunk, each pass walking memory upwards but the chain; taller ones in
  // chunks from the bottom.
  constexpr int kChunk = 4096;
  I32 t[kChunk];
  out[h - 1] = 1;
  I32 nb = h;
  for (int hi = h - 1; hi > 0;) {
    const int lo = std::max(0, hi - kChunk);
    const auto n = static_cast<std::size_t>(hi - lo);
    // Codes of steps lo..hi - 1 read cells lo..hi before this chunk clears
    // any of them; the chunk above cleared only cells above hi.
    if (cs_src != nullptr)
      ChainCodes<true>(c + lo, cs_src + lo, t, n);
    else
      ChainCodes<false>(c + lo, nullptr, t, n);
    for (const int y : {skip_row, skip_row - 1})
      if (y >= lo && y < hi) t[y - lo] = 1;
    std::size_t j = n;
    for (const std::size_t vectors = n - n % lanes; j > vectors; --j) {
      const int y = lo + static_cast<int>(j) - 1;
      const I32 code = t[j - 1];
      nb = std::min(nb, code < 0 ? kNone : y + code);
      out[y] = nb - y;
    }
    for (; j >= lanes; j -= lanes) {
      const std::size_t b = j - lanes;
      const auto y = hn::Iota(d, lo + static_cast<I32>(b));
      const auto code = hn::LoadU(d, t + b);
      auto key = hn::IfThenElse(hn::Lt(code, zero), none, hn::Add(y, code));
      for (int r = 0; r < rounds; ++r)
        key = hn::Min(key, hn::IfThenElse(has_above[r], hn::TableLookupLanes(key, above[r]), none));
      key = hn::Min(key, hn::Set(d, nb));
      hn::StoreU(hn::Sub(key, y), d, out + lo + b);
      nb = hn::GetLane(key);
    }
    ClearCovered(t, out + lo + 1, cs_src != nullptr ? cs_src + lo + 1 : nullptr,
                 cs_src != nullptr ? cs_dst + lo + 1 : nullptr, n);
    hi = lo;
  }
  if (cs_src != nullptr) cs_dst[0] = cs_src[0];
}

void ChainColumnRuns(const I32* c, I32* out, int h, int skip_row) {
  ChainColumn(c, nullptr, nullptr, out, h, skip_row);
}

void ChainColumnSpans(const I32* c, const I32* cs_src, I32* cs_dst, I32* out, int h, int skip_row) {
  ChainColumn(c, cs_src, cs_dst, out, h, skip_row);
}

// counts[j] += 1 for every positive c[j], j < n.
void AddPositive(const I32* HWY_RESTRICT c, I32* HWY_RESTRICT counts, std::size_t n) {
  const hn::ScalableTag<I32> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto zero = hn::Zero(d);
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes)  // a true lane is -1
    hn::StoreU(hn::Sub(hn::LoadU(d, counts + j), hn::VecFromMask(d, hn::Gt(hn::LoadU(d, c + j), zero))), d, counts + j);
  for (; j < n; ++j) counts[j] += c[j] > 0;
}

// The positive cells among c[0..n), n below 2^31.
std::int64_t CountPositive(const I32* HWY_RESTRICT c, std::size_t n) {
  const hn::ScalableTag<I32> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto zero = hn::Zero(d);
  auto negated = zero;
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) negated = hn::Add(negated, hn::VecFromMask(d, hn::Gt(hn::LoadU(d, c + j), zero)));
  std::int64_t count = -static_cast<std::int64_t>(hn::GetLane(hn::SumOfLanes(d, negated)));
  for (; j < n; ++j) count += c[j] > 0;
  return count;
}

}  // namespace tessera::tableart::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tessera::tableart {
namespace {

HWY_EXPORT(HorizontalStep);
HWY_EXPORT(AddPositive);
HWY_EXPORT(CountPositive);
HWY_EXPORT(MergeLeftStep);
HWY_EXPORT(ChainColumnRuns);
// The passes dispatch at every call: a pointer taken from the table before
// the first call is the chooser, which asks the processor for its targets
// each time it runs.
HWY_EXPORT(ChainColumnSpans);

void fill_column(std::int32_t* column, int h, std::int32_t value) {
  for (int y = 0; y < h; ++y) column[y] = value;
}

void copy_column(std::int32_t* to, const std::int32_t* from, int h) {
  for (int y = 0; y < h; ++y) to[y] = from[y];
}

// Runs work(first, last) over the rows of an H-row map split among the
// workers, each range walking every column.
template <typename F>
void by_rows(int w, int h, F&& work) {
  split_rows(h, split_workers(h, w), [&work](int, int first, int last) { work(first, last); });
}

// Runs work(x) for every column of a W-column map, the columns split among
// the workers.
template <typename F>
void by_columns(int w, int h, F&& work) {
  split_rows(w, split_workers(w, h), [&work](int, int first, int last) {
    for (int x = first; x < last; ++x) work(x);
  });
}

// The horizontal run pass over rows first..last - 1, from the right end of
// each row, limited to kHorizontalRunLimit. Plan C's form (skip_row,
// skip_column >= 0) keeps the full row and every pair of columns including the full
// column out of every run: their cells start runs of 1.
void horizontal_runs(ConstCellMap colour, CellMap runs, int first, int last, int skip_row, int skip_column) {
  const auto step = [](auto... a) { HWY_DYNAMIC_DISPATCH(HorizontalStep)(a...); };
  const int w = colour.w;
  fill_column(runs.column(w - 1) + first, last - first, 1);
  for (int x = w - 2; x >= 0; --x) {
    std::int32_t* run = runs.column(x);
    if (x == skip_column || x + 1 == skip_column) {
      fill_column(run + first, last - first, 1);
      continue;
    }
    const std::int32_t* c = colour.column(x);
    const std::int32_t* c1 = colour.column(x + 1);
    std::int32_t* run1 = runs.column(x + 1);
    const int split = skip_row >= first && skip_row < last ? skip_row : last;
    step(c + first, c1 + first, run + first, run1 + first, static_cast<std::size_t>(split - first));
    if (split < last) {
      run[split] = 1;
      step(c + split + 1, c1 + split + 1, run + split + 1, run1 + split + 1,
           static_cast<std::size_t>(last - split - 1));
    }
  }
}

// The sideways merge over rows first..last - 1, from the second column from
// the right to the left: rowspan holds the vertical runs (read from runs,
// which may be rowspan itself), colspan is written whole. Plan D's form
// (skip_row, skip_column >= 0) leaves the full row and every pair of columns
// including the full column unmerged.
void merge_left(ConstCellMap colour, ConstCellMap runs, CellMap rowspan, CellMap colspan, int first, int last,
                int skip_row, int skip_column) {
  const auto step = [](auto... a) { HWY_DYNAMIC_DISPATCH(MergeLeftStep)(a...); };
  const int w = colour.w;
  const int n = last - first;
  fill_column(colspan.column(w - 1) + first, n, 1);
  for (int x = w - 2; x >= 0; --x) {
    std::int32_t* cs = colspan.column(x);
    if (x == skip_column || x + 1 == skip_column) {
      fill_column(cs + first, n, 1);
      // Column x + 1 keeps its runs: no later step reads or covers them.
      if (runs.data != rowspan.data) copy_column(rowspan.column(x + 1) + first, runs.column(x + 1) + first, n);
      continue;
    }
    const std::int32_t* c = colour.column(x);
    const std::int32_t* c1 = colour.column(x + 1);
    const std::int32_t* r = runs.column(x);
    const std::int32_t* r1 = runs.column(x + 1);
    std::int32_t* r1_out = rowspan.column(x + 1);
    std::int32_t* cs1 = colspan.column(x + 1);
    const int split = skip_row >= first && skip_row < last ? skip_row : last;
    step(c + first, c1 + first, r + first, r1 + first, r1_out + first, cs + first, cs1 + first,
         static_cast<std::size_t>(split - first));
    if (split < last) {
      cs[split] = 1;
      r1_out[split] = r1[split];
      const int k = split + 1;
      step(c + k, c1 + k, r + k, r1 + k, r1_out + k, cs + k, cs1 + k, static_cast<std::size_t>(last - k));
    }
  }
  if (runs.data != rowspan.data) copy_column(rowspan.column(0) + first, runs.column(0) + first, n);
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
      HWY_DYNAMIC_DISPATCH(AddPositive)(c, counts, static_cast<std::size_t>(rows));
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
    const std::int64_t count = HWY_DYNAMIC_DISPATCH(CountPositive)(c, static_cast<std::size_t>(m.h));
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

// Rows are independent in the horizontal passes and columns in the vertical
// ones: the former split by row ranges, the latter by column ranges, so every
// worker count writes the same maps.

void make_horizontal_runs(ConstCellMap colour, CellMap runs) {
  by_rows(colour.w, colour.h, [&](int first, int last) { horizontal_runs(colour, runs, first, last, -1, -1); });
}

void make_vertical_runs(ConstCellMap colour, CellMap runs) {
  const auto chain = [](auto... a) { HWY_DYNAMIC_DISPATCH(ChainColumnRuns)(a...); };
  by_columns(colour.w, colour.h, [&](int x) { chain(colour.column(x), runs.column(x), colour.h, -1); });
}

void make_plan_a(ConstCellMap colour, ConstCellMap horizontal_runs, CellMap a_colspan, CellMap a_rowspan) {
  const auto chain = [](auto... a) { HWY_DYNAMIC_DISPATCH(ChainColumnSpans)(a...); };
  by_columns(colour.w, colour.h, [&](int x) {
    chain(colour.column(x), horizontal_runs.column(x), a_colspan.column(x), a_rowspan.column(x), colour.h, -1);
  });
}

void make_plan_b(ConstCellMap colour, ConstCellMap vertical_runs, CellMap b_rowspan, CellMap b_colspan) {
  by_rows(colour.w, colour.h,
          [&](int first, int last) { merge_left(colour, vertical_runs, b_rowspan, b_colspan, first, last, -1, -1); });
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
  by_rows(colour.w, colour.h,
          [&](int first, int last) { horizontal_runs(colour, c_colspan, first, last, full_row, full_column); });
  const auto chain = [](auto... a) { HWY_DYNAMIC_DISPATCH(ChainColumnSpans)(a...); };
  by_columns(colour.w, colour.h, [&](int x) {
    if (x == full_column) {
      fill_column(c_rowspan.column(x), colour.h, 1);
      return;
    }
    chain(colour.column(x), c_colspan.column(x), c_colspan.column(x), c_rowspan.column(x), colour.h, full_row);
  });
}

void make_plan_d(ConstCellMap colour, int full_row, int full_column, CellMap d_rowspan, CellMap d_colspan) {
  const auto chain = [](auto... a) { HWY_DYNAMIC_DISPATCH(ChainColumnRuns)(a...); };
  by_columns(colour.w, colour.h, [&](int x) {
    if (x == full_column) {
      fill_column(d_rowspan.column(x), colour.h, 1);
      return;
    }
    chain(colour.column(x), d_rowspan.column(x), colour.h, full_row);
  });
  by_rows(colour.w, colour.h, [&](int first, int last) {
    merge_left(colour, as_const(d_rowspan), d_rowspan, d_colspan, first, last, full_row, full_column);
  });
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

#endif  // HWY_ONCE
