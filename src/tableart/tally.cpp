#include "tableart/tally.hpp"

#include <algorithm>
#include <atomic>

#include "colortext/colortext.hpp"
#include "host/alloc.hpp"
#include "host/parallel.hpp"
#include "host/status.hpp"

namespace tessera::tableart {
namespace {

// Spans 0 .. kBins - 1 are counted in bins during the walk and turned into
// attributes and digits once; any other span (rare: wider than the bins, or
// not a span at all) is counted cell by cell.
constexpr int kBins = 256;

struct Counts {
  std::uint64_t cells = 0, coloured_cells = 0;
  std::uint64_t colspan_bins[kBins + 1] = {}, rowspan_bins[kBins + 1] = {};  // the last bin: counted one by one
  // Spans outside the bins, counted cell by cell.
  std::uint64_t colspans = 0, colspan_digits = 0, rowspans = 0, rowspan_digits = 0;
  std::uint64_t width_digits = 0, height_digits = 0;
  // Cells on the full row (column) when only those carry widths (heights).
  std::uint64_t full_row_cells = 0, full_column_cells = 0;
  bool refused = false;
};

struct Walk {
  const TableArtJob& job;
  bool widths, heights;  // the switches
  std::uint64_t* coloured;
  std::uint64_t colours;
};

// A span outside the bins on a written cell.
void count_wide_span(const Walk& walk, Counts& c, std::int32_t span, bool across) {
  const TableArtOptions& o = walk.job.options;
  if (span >= 2) {
    across ? (++c.colspans, c.colspan_digits += decimal_length(span))
           : (++c.rowspans, c.rowspan_digits += decimal_length(span));
  }
  const bool sized = across ? walk.widths && walk.job.plan.width == SizeRule::kBySpan
                            : walk.heights && walk.job.plan.height == SizeRule::kBySpan;
  if (!sized) return;
  const std::optional<std::int32_t> v = span_size(o, span, across ? o.cell_width : o.cell_height);
  if (!v)
    c.refused = true;
  else
    (across ? c.width_digits : c.height_digits) += decimal_length(*v);
}

// One column of cells, branch-free for the common cell: covered cells add
// nothing to the bins and the colour counts.
template <bool kGoverned, bool kColspans, bool kRowspans>
void walk_column(const Walk& walk, Counts& c, std::ptrdiff_t column, int h) {
  const TableArtMaps& m = walk.job.maps;
  const std::int32_t page = walk.job.options.page_colour;
  std::uint64_t* const coloured = walk.coloured;
  std::uint64_t cells = 0, coloured_cells = 0;
  bool bad = false;
  for (int y = 0; y < h; ++y) {
    const std::ptrdiff_t k = column + y;
    const std::uint64_t live = kGoverned ? std::uint64_t{m.governing.data[k] != 0} : 1;
    const std::int32_t cs = kColspans ? m.colspan.data[k] : 1;
    const std::int32_t rs = kRowspans ? m.rowspan.data[k] : 1;
    const std::uint32_t cs_bin = static_cast<std::uint32_t>(cs) < kBins ? static_cast<std::uint32_t>(cs) : kBins;
    const std::uint32_t rs_bin = static_cast<std::uint32_t>(rs) < kBins ? static_cast<std::uint32_t>(rs) : kBins;
    c.colspan_bins[cs_bin] += live;
    c.rowspan_bins[rs_bin] += live;
    if ((cs_bin == kBins || rs_bin == kBins) && live != 0) [[unlikely]] {
      if (cs_bin == kBins) count_wide_span(walk, c, cs, true);
      if (rs_bin == kBins) count_wide_span(walk, c, rs, false);
    }
    const std::int32_t i = m.index.data[k];
    const bool in_range = static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) < walk.colours && i >= 0;
    const std::uint64_t counted = live & std::uint64_t{m.colour.data[k] != page};
    coloured[in_range ? i : 0] += counted & std::uint64_t{in_range};
    bad |= counted != 0 && !in_range;
    cells += live;
    coloured_cells += counted;
  }
  c.cells += cells;
  c.coloured_cells += coloured_cells;
  c.refused |= bad;
}

using ColumnWalk = void (*)(const Walk&, Counts&, std::ptrdiff_t, int);

template <bool kGoverned, bool kColspans>
ColumnWalk column_walk_with(bool rowspans) {
  return rowspans ? walk_column<kGoverned, kColspans, true> : walk_column<kGoverned, kColspans, false>;
}
ColumnWalk column_walk(bool governed, bool colspans, bool rowspans) {
  if (governed) return colspans ? column_walk_with<true, true>(rowspans) : column_walk_with<true, false>(rowspans);
  return colspans ? column_walk_with<false, true>(rowspans) : column_walk_with<false, false>(rowspans);
}

// The tally of the counts so far; status -2 when a size does not fit.
TableArtTally tally_of(const Walk& walk, const Counts& c, std::uint64_t rows) {
  const TableArtOptions& o = walk.job.options;
  const PlanLayout& plan = walk.job.plan;
  TableArtTally t;
  t.status = kSizeMismatch;
  if (c.refused) return t;
  t.rows = rows;
  t.cells = c.cells;
  t.coloured_cells = c.coloured_cells;
  t.colspans = c.colspans, t.colspan_digits = c.colspan_digits;
  t.rowspans = c.rowspans, t.rowspan_digits = c.rowspan_digits;
  t.width_digits = c.width_digits, t.height_digits = c.height_digits;
  const auto lines = [&](bool on, SizeRule rule, std::uint64_t full_line_cells, std::uint64_t& count,
                         std::uint64_t& digits, std::int32_t base, const std::uint64_t* bins) {
    if (!on) return true;
    if (rule == SizeRule::kBySpan) {
      count = c.cells;
      for (int n = 0; n < kBins; ++n) {
        if (bins[n] == 0) continue;
        const std::optional<std::int32_t> v = span_size(o, n, base);
        if (!v) return false;
        digits += bins[n] * decimal_length(*v);
      }
      return true;
    }
    count = rule == SizeRule::kSingle ? c.cells : full_line_cells;
    if (count == 0) return true;
    const std::optional<std::int32_t> v = span_size(o, 1, base);
    if (!v) return false;
    digits += count * decimal_length(*v);
    return true;
  };
  for (int n = 2; n < kBins; ++n) {
    t.colspans += c.colspan_bins[n], t.colspan_digits += c.colspan_bins[n] * decimal_length(n);
    t.rowspans += c.rowspan_bins[n], t.rowspan_digits += c.rowspan_bins[n] * decimal_length(n);
  }
  if (!lines(walk.widths, plan.width, c.full_row_cells, t.widths, t.width_digits, o.cell_width, c.colspan_bins) ||
      !lines(walk.heights, plan.height, c.full_column_cells, t.heights, t.height_digits, o.cell_height, c.rowspan_bins))
    return TableArtTally{kSizeMismatch};
  t.status = kDone;
  return t;
}

// Columns first..last - 1 into c: the per-column counts beside the walk.
void walk_columns(const Walk& walk, ColumnWalk column_of, Counts& c, int first, int last) {
  const TableArtOptions& o = walk.job.options;
  const TableArtMaps& m = walk.job.maps;
  const bool governed = m.governing.data != nullptr;
  const int h = o.h;
  for (int x = first; x < last; ++x) {
    const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) * h;
    const std::uint64_t before = c.cells;
    column_of(walk, c, column, h);
    if (o.full_row >= 0 && o.full_row < h && (!governed || m.governing.data[column + o.full_row] != 0))
      ++c.full_row_cells;
    if (x == o.full_column) c.full_column_cells = c.cells - before;
  }
}

// Adds to sum what c holds beyond its last published counts, which become c.
void add_counts(Counts& sum, const Counts& c, Counts& published) {
  const auto add = [](std::uint64_t& to, std::uint64_t now, std::uint64_t& before) {
    to += now - before;
    before = now;
  };
  add(sum.cells, c.cells, published.cells);
  add(sum.coloured_cells, c.coloured_cells, published.coloured_cells);
  for (int n = 0; n <= kBins; ++n) {
    add(sum.colspan_bins[n], c.colspan_bins[n], published.colspan_bins[n]);
    add(sum.rowspan_bins[n], c.rowspan_bins[n], published.rowspan_bins[n]);
  }
  add(sum.colspans, c.colspans, published.colspans);
  add(sum.colspan_digits, c.colspan_digits, published.colspan_digits);
  add(sum.rowspans, c.rowspans, published.rowspans);
  add(sum.rowspan_digits, c.rowspan_digits, published.rowspan_digits);
  add(sum.width_digits, c.width_digits, published.width_digits);
  add(sum.height_digits, c.height_digits, published.height_digits);
  add(sum.full_row_cells, c.full_row_cells, published.full_row_cells);
  add(sum.full_column_cells, c.full_column_cells, published.full_column_cells);
  sum.refused |= c.refused;
  published.refused = c.refused;
}

// What the workers of a split tally share: the sum of the counts every
// worker has published, each one's last published counts, and the stop's
// answer.
struct Shared {
  WorkerLock lock;
  Counts sum;
  Counts* published = nullptr;  // a worker's counts at its last check
  std::atomic<bool> ended{false};
  TableArtTally at_end;  // the tally the stop ended, or a refusal
};

// Walks a worker's columns into its counts; with a stop, publishes them
// every `every` columns and at the end of its range, and asks the stop
// (except at the end) with the sum of all published ones.
void walk_part(const Walk& walk, ColumnWalk column_of, Counts& c, int worker, int first, int last, int every,
               const TallyStop& stop, std::uint64_t rows, Shared& shared) {
  for (int x = first; x < last && !shared.ended.load(std::memory_order_relaxed);) {
    const int end = std::min(last, x + every);
    walk_columns(walk, column_of, c, x, end);
    x = end;
    if (stop.stop == nullptr) continue;
    const std::scoped_lock held(shared.lock);
    add_counts(shared.sum, c, shared.published[worker]);
    if (x == last || shared.ended.load(std::memory_order_relaxed)) continue;
    const TableArtTally so_far = tally_of(walk, shared.sum, rows);
    if (so_far.status != kDone || stop.stop(stop.context, so_far)) {
      shared.at_end = so_far;
      shared.at_end.stopped = so_far.status == kDone;
      shared.ended.store(true, std::memory_order_relaxed);
    }
  }
}

}  // namespace

TableArtTally tally_table_art(const TableArtJob& job, std::span<std::uint64_t> coloured, TallyStop stop, int workers) {
  const TableArtOptions& o = job.options;
  const TableArtMaps& m = job.maps;
  const int w = o.w;
  const int h = o.h;
  std::fill(coloured.begin(), coloured.end(), 0);
  TableArtTally t;
  t.rows = h > 0 ? static_cast<std::uint64_t>(h) : 0;
  if (w <= 0 || h <= 0) return t;
  const std::int64_t cells = cell_count(w, h);
  const bool governed = m.governing.data != nullptr;
  if (governed && !m.governing.holds(cells)) return TableArtTally{kSizeMismatch};
  if (!m.colour.holds(cells) || !m.colspan.holds(cells) || !m.rowspan.holds(cells) || !m.index.holds(cells)) {
    // Refused only when a cell is written, which reads them.
    if (!governed || std::any_of(m.governing.data, m.governing.data + cells, [](std::int32_t g) { return g != 0; }))
      return TableArtTally{kSizeMismatch};
    return t;
  }

  const ColumnWalk column_of = column_walk(governed, m.colspan.data != nullptr, m.rowspan.data != nullptr);
  const auto columns_per_check = static_cast<int>(std::clamp<std::int64_t>(stop.cells / h, 1, w));
  const std::size_t n = coloured.size();
  workers = std::clamp(workers, 1, w);
  if (n > 0) workers = static_cast<int>(std::min<std::int64_t>(workers, 1 + cells / 8 / static_cast<std::int64_t>(n)));
  // The workers' counts, then the ones they have published; the colour
  // counts of workers 1 .. (all of them without colours, to count nothing in).
  WorkBlock<Counts> counts;
  WorkBlock<std::uint64_t> colour_blocks;
  if (workers > 1) {
    counts = work_alloc<Counts>(2 * static_cast<std::size_t>(workers));
    colour_blocks = work_alloc<std::uint64_t>(n > 0 ? static_cast<std::size_t>(workers - 1) * n
                                                    : static_cast<std::size_t>(workers));
    if (!counts || !colour_blocks) workers = 1;
  }

  if (workers == 1) {
    std::uint64_t unused = 0;
    const Walk walk{job, o.width_switch == 1, o.height_switch == 1, coloured.empty() ? &unused : coloured.data(), n};
    Counts c;
    for (int x = 0; x < w;) {
      const int end = stop.stop != nullptr ? std::min(w, x + columns_per_check) : w;
      walk_columns(walk, column_of, c, x, end);
      x = end;
      if (x < w) {
        const TableArtTally so_far = tally_of(walk, c, t.rows);
        if (so_far.status != kDone) return so_far;
        if (stop.stop(stop.context, so_far)) {
          TableArtTally s = so_far;
          s.stopped = true;
          return s;
        }
      }
    }
    return tally_of(walk, c, t.rows);
  }

  // Worker k counts colours into coloured (k = 0) or its own block, all
  // summed into coloured once the walk is done.
  const auto colours_of = [&](int k) {
    const auto i = static_cast<std::size_t>(k);
    if (n == 0) return colour_blocks.data() + i;
    return k == 0 ? coloured.data() : colour_blocks.data() + (i - 1) * n;
  };
  Shared shared;
  shared.published = counts.data() + workers;
  // A worker asks about every `cells` cells walked by all of them.
  const int every = std::max(1, columns_per_check / workers);
  split_rows(w, workers, [&](int k, int first, int last) {
    const Walk walk{job, o.width_switch == 1, o.height_switch == 1, colours_of(k), n};
    walk_part(walk, column_of, counts[static_cast<std::size_t>(k)], k, first, last, every, stop, t.rows, shared);
  });
  const Walk walk{job, o.width_switch == 1, o.height_switch == 1, colours_of(0), n};
  if (shared.ended.load(std::memory_order_relaxed)) return shared.at_end;
  Counts sum;
  for (int k = 0; k < workers; ++k) {
    Counts none;
    add_counts(sum, counts[static_cast<std::size_t>(k)], none);
  }
  const TableArtTally total = tally_of(walk, sum, t.rows);
  if (total.status == kDone)
    for (int k = 1; k < workers; ++k) {
      const std::uint64_t* own = colours_of(k);
      for (std::size_t i = 0; i < n; ++i) coloured[i] += own[i];
    }
  return total;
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

std::uint64_t longest_piece_bound(const TableArtTexts& texts, std::uint64_t colour_chars) {
  const auto fixed = [&](TableText head) { return texts[head].size() + texts[head + 1].size(); };
  constexpr std::uint64_t kSpanDigits = 10;  // the most a 32-bit span of 2 or more takes
  constexpr std::uint64_t kSizeChars = 11;   // the most a 32-bit size takes, with its sign
  const std::uint64_t cell = fixed(kCellHead) + fixed(kColspanHead) + kSpanDigits + fixed(kRowspanHead) + kSpanDigits +
                             fixed(kWidthHead) + kSizeChars + fixed(kHeightHead) + kSizeChars +
                             std::max(fixed(kColourHead) + colour_chars,
                                      fixed(kClassHead) + static_cast<std::uint64_t>(colortext::kLongestClassName));
  return std::max({cell, static_cast<std::uint64_t>(texts[kRowOpening].size()),
                   static_cast<std::uint64_t>(texts[kRowClosing].size()),
                   static_cast<std::uint64_t>(texts[kTableClosing].size()),
                   static_cast<std::uint64_t>(texts[kDocumentClosing].size())});
}

}  // namespace tessera::tableart
