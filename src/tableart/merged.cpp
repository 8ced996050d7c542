#include "tableart/merged.hpp"

#include <atomic>
#include <cstring>
#include <limits>

#include "colortext/colortext.hpp"
#include "host/aliasing.hpp"
#include "host/alloc.hpp"
#include "host/parallel.hpp"
#include "host/row_steps.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"

namespace tessera::tableart {

namespace {

// Layout texts.
constexpr std::string_view kTab = "\t";
constexpr std::string_view kLineEnd = "\r\n";
constexpr Format kRowOpeningFormat = "%s%s<tr>%s";
constexpr Format kRowClosingFormat = "%s</tr>%s";
constexpr std::string_view kRowClosingTable = "</tr></table>\r\n";
constexpr std::string_view kRowClosingTableOmitted = "</table>\r\n";
constexpr Format kCellEndTagFormat = "</%s>";
constexpr Format kTableClosingFormat = "</table>%s";
constexpr Format kDocumentClosingFormat = "</body>%s</html>%s";

// A cell: indent, indent, "<", cell tag, the attributes, ">", filler, cell
// end tag, cell line end.
constexpr Format kCellHeadFormat = "%s%s<%s";
constexpr std::string_view kCellTagEnd = ">";

// Cell fillers.
constexpr std::string_view kFillerBreak = "<br>";
constexpr std::string_view kFillerSpace = "&nbsp;";
constexpr Format kFillerTableBorder =
    "<table border=%s0%s cellpadding=%s0%s cellspacing=%s0%s><tr><%s></%s></tr></table>";
constexpr Format kFillerTable = "<table cellpadding=%s0%s cellspacing=%s0%s><tr><%s></%s></tr></table>";
constexpr Format kFillerTableBorderOmitted = "<table border=%s0%s cellpadding=%s0%s cellspacing=%s0%s><tr><%s></table>";
constexpr Format kFillerTableOmitted = "<table cellpadding=%s0%s cellspacing=%s0%s><tr><%s></table>";

// Attributes (q is the quote text).
constexpr Format kColspanFormat = " colspan=%s%d%s";   // q, span, q
constexpr Format kRowspanFormat = " rowspan=%s%d%s";   // q, span, q
constexpr Format kWidthFormat = " width=%s%d%s";       // q, pixels, q
constexpr Format kHeightFormat = " height=%s%d%s";     // q, pixels, q
constexpr Format kColourFormat = " bgcolor=%s%s%s%s";  // q, prefix, colour text, q
constexpr Format kClassFormat = " class=%s%s%s";       // q, class name, q

struct Layout {
  std::string_view indent;
  std::string_view cell_line_end;
  std::string_view closing_line_end;
  bool end_tags = true;
};

Layout layout_of(const TableArtOptions& o) {
  const bool end_tags = o.omit_end_tags == 0;
  return {o.layout == 2 && end_tags ? kTab : std::string_view{}, o.layout == 2 ? kLineEnd : std::string_view{},
          o.layout == 1 ? std::string_view{} : kLineEnd, end_tags};
}

template <typename Sink>
void put_cell_filler(Sink& sink, const TableArtOptions& o, const TableArtStrings& s) {
  const std::string_view q = s.quote;
  const std::string_view tag = s.cell_tag;
  switch (o.filler) {
    case 1: sink.append(kFillerBreak); return;
    case 2: sink.append(kFillerSpace); return;
    case 3: break;
    default: return;
  }
  const bool end_tags = o.omit_end_tags == 0;
  if (o.border != 0) {
    if (end_tags)
      put_format(sink, kFillerTableBorder, {q, q, q, q, q, q, tag, tag});
    else
      put_format(sink, kFillerTableBorderOmitted, {q, q, q, q, q, q, tag});
  } else {
    if (end_tags)
      put_format(sink, kFillerTable, {q, q, q, q, tag, tag});
    else
      put_format(sink, kFillerTableOmitted, {q, q, q, q, tag});
  }
}

// Formats every fixed text of a call one after the other; ends[k] is where
// text k ends (it starts where text k - 1 ends).
template <typename Sink>
void put_table_texts(Sink& sink, const TableArtOptions& o, const TableArtStrings& s,
                     std::size_t (&ends)[kTableTextCount]) {
  const Layout l = layout_of(o);
  const std::string_view q = s.quote;
  const auto mark = [&](TableText k) { ends[k] = static_cast<std::size_t>(sink.size()); };

  put_format(sink, kRowOpeningFormat, {s.row_prefix, l.indent, l.cell_line_end});
  mark(kRowOpening);
  if (o.layout == 3)
    sink.append(l.end_tags ? kRowClosingTable : kRowClosingTableOmitted);
  else if (l.end_tags)
    put_format(sink, kRowClosingFormat, {l.indent, l.closing_line_end});
  else if (o.layout == 0)
    sink.append(kLineEnd);
  mark(kRowClosing);

  put_format(sink, kCellHeadFormat, {l.indent, l.indent, s.cell_tag});
  mark(kCellHead);
  sink.append(kCellTagEnd);
  put_cell_filler(sink, o, s);
  if (l.end_tags) put_format(sink, kCellEndTagFormat, {s.cell_tag});
  sink.append(l.cell_line_end);
  mark(kCellTail);

  // Each attribute around its value: conversions first..last are the cell's.
  const auto around = [&](const Format& f, std::size_t first, std::size_t last, TableText head) {
    put_format_part(sink, f, 0, first, {q});
    mark(head);
    put_format_part(sink, f, last + 1, f.conversions, {q});
    mark(static_cast<TableText>(head + 1));
  };
  around(kColspanFormat, 1, 1, kColspanHead);
  around(kRowspanFormat, 1, 1, kRowspanHead);
  around(kWidthFormat, 1, 1, kWidthHead);
  around(kHeightFormat, 1, 1, kHeightHead);
  around(kColourFormat, 1, 2, kColourHead);
  around(kClassFormat, 1, 1, kClassHead);

  if (o.layout != 3) put_format(sink, kTableClosingFormat, {l.closing_line_end});
  mark(kTableClosing);
  if (l.end_tags) put_format(sink, kDocumentClosingFormat, {l.closing_line_end, l.closing_line_end});
  mark(kDocumentClosing);
}

// The one walk over rows first..last - 1, then the closings when asked: with
// kMeasure it also checks every value the text depends on and returns -2 at
// the first that does not fit.
template <bool kMeasure, typename Sink>
std::int32_t walk_table(const TableArtJob& job, std::int32_t* blocks, Sink& sink, int first, int last, bool closings,
                        RowHook after_row) {
  const TableArtOptions& o = job.options;
  const TableArtTexts& t = job.texts;
  const TableArtMaps& m = job.maps;
  const int w = o.w;
  const int h = o.h;
  const std::int64_t cells = cell_count(w, h);
  const bool governed = m.governing.data != nullptr;
  if constexpr (kMeasure) {
    if (cells > 0 && governed && !m.governing.holds(cells)) return kSizeMismatch;
  }

  const bool widths = o.width_switch == 1;
  const bool heights = o.height_switch == 1;
  const std::optional<std::int32_t> single_width = span_size(o, 1, o.cell_width);
  const std::optional<std::int32_t> single_height = span_size(o, 1, o.cell_height);
  const std::string_view hash = o.no_hash != 0 ? std::string_view{} : colortext::kHashPrefix;

  // The maps read cell by cell, in blocks of rows; a span map that is the
  // governing map shares its rows.
  const std::size_t block = cells > 0 ? static_cast<std::size_t>(block_rows(h)) * static_cast<std::size_t>(w) : 0;
  BlockedMap governing{m.governing.data, blocks};
  BlockedMap colour{m.colour.data, blocks + block};
  BlockedMap colspan_rows{m.colspan.data, blocks + 2 * block};
  BlockedMap rowspan_rows{m.rowspan.data, blocks + 3 * block};
  BlockedMap index{m.index.data, blocks + 4 * block};
  BlockedMap* colspan = m.colspan.data == nullptr            ? nullptr
                        : m.colspan.data == m.governing.data ? &governing
                                                             : &colspan_rows;
  BlockedMap* rowspan = m.rowspan.data == nullptr            ? nullptr
                        : m.rowspan.data == m.governing.data ? &governing
                                                             : &rowspan_rows;
  governing.in_use = governed;

  // Alphabets are read when the first class name is made.
  bool alphabets_read = false;
  std::string_view digits, letters;

  for (int y0 = first; y0 < last; y0 += kBlockRows) {
    const int n = std::min(kBlockRows, last - y0);
    for (BlockedMap* b : {&governing, &colour, &colspan_rows, &rowspan_rows, &index}) b->start_block(w, h, y0, n);
    for (int r = 0; r < n; ++r) {
      const int y = y0 + r;
      put_piece(sink, t[kRowOpening]);
      for (int x = 0; x < w; ++x) {
        if (governed && governing.row(w, r)[x] == 0) continue;
        if (!colour.loaded) {
          // The first cell written: it reads the colour and the plan's spans.
          if constexpr (kMeasure) {
            if (!colour.in_use && (!m.colour.holds(cells) || !m.colspan.holds(cells) || !m.rowspan.holds(cells)))
              return kSizeMismatch;
          }
          colour.use(w, h, y0, n);
          if (colspan != nullptr) colspan->use(w, h, y0, n);
          if (rowspan != nullptr) rowspan->use(w, h, y0, n);
        }
        sink.begin_piece();
        sink.append(t[kCellHead]);

        const std::int32_t cs = colspan != nullptr ? colspan->row(w, r)[x] : 1;
        const std::int32_t rs = rowspan != nullptr ? rowspan->row(w, r)[x] : 1;
        if (cs >= 2) {
          sink.append(t[kColspanHead]);
          sink.put_decimal(cs);
          sink.append(t[kColspanTail]);
        }
        if (rs >= 2) {
          sink.append(t[kRowspanHead]);
          sink.put_decimal(rs);
          sink.append(t[kRowspanTail]);
        }
        if (widths && (job.plan.width != SizeRule::kFullLineOnly || y == o.full_row)) {
          const std::optional<std::int32_t> v =
              job.plan.width == SizeRule::kBySpan ? span_size(o, cs, o.cell_width) : single_width;
          if constexpr (kMeasure) {
            if (!v) return kSizeMismatch;
          }
          sink.append(t[kWidthHead]);
          sink.put_decimal(*v);
          sink.append(t[kWidthTail]);
        }
        if (heights && (job.plan.height != SizeRule::kFullLineOnly || x == o.full_column)) {
          const std::optional<std::int32_t> v =
              job.plan.height == SizeRule::kBySpan ? span_size(o, rs, o.cell_height) : single_height;
          if constexpr (kMeasure) {
            if (!v) return kSizeMismatch;
          }
          sink.append(t[kHeightHead]);
          sink.put_decimal(*v);
          sink.append(t[kHeightTail]);
        }

        const std::int32_t value = colour.row(w, r)[x];
        if (value != o.page_colour) {
          bool classed = false;
          if (o.class_mode != 0) {
            if (!index.loaded) {
              if constexpr (kMeasure) {
                if (!index.in_use && !m.index.holds(cells)) return kSizeMismatch;
              }
              index.use(w, h, y0, n);
            }
            const std::int32_t i = index.row(w, r)[x];
            if constexpr (kMeasure) {
              if (i < 0 || !m.counts.holds(std::int64_t{i} + 1)) return kSizeMismatch;
            }
            if (m.counts[i] >= o.class_threshold) {
              if constexpr (kMeasure) {
                if (!m.ranks.holds(std::int64_t{i} + 1)) return kSizeMismatch;
              }
              if (!alphabets_read) {
                const std::optional<std::string_view> d = m.digits.read();
                const std::optional<std::string_view> l = m.letters.read();
                if constexpr (kMeasure) {
                  if (!d || !l) return kSizeMismatch;
                }
                digits = d.value_or(std::string_view{});
                letters = l.value_or(std::string_view{});
                alphabets_read = true;
              }
              const std::int32_t rank = m.ranks[i];
              if constexpr (kMeasure) {
                if (!colortext::class_rank_nameable(o.class_mode, rank, digits.size(), letters.size()))
                  return kSizeMismatch;
              }
              char name[colortext::kLongestClassName];
              const std::size_t length = colortext::write_class_name(o.class_mode, rank, digits, letters, name);
              if (length > sizeof name) __builtin_unreachable();  // a name has at most five characters
              sink.append(t[kClassHead]);
              sink.append(std::string_view(name, length));
              sink.append(t[kClassTail]);
              classed = true;
            }
          }
          if (!classed) {
            sink.append(t[kColourHead]);
            const std::string_view name =
                o.name_mode == 0 ? std::string_view{}
                                 : colortext::short_name_of_value(o.name_mode, static_cast<std::uint32_t>(value));
            if (!name.empty()) {
              sink.append(name);  // a name replaces the digits and empties the prefix
            } else {
              char text[colortext::kColourDigitCount];
              colortext::write_colour_digits(static_cast<std::uint32_t>(value), text);
              sink.append(hash);
              sink.append(std::string_view(text, sizeof text));
            }
            sink.append(t[kColourTail]);
          }
        }
        sink.append(t[kCellTail]);
        sink.end_piece();
      }
      put_piece(sink, t[kRowClosing]);
      if (after_row()) return kEscaped;
    }
  }
  if (!closings) return kDone;
  if (o.layout != 3) put_piece(sink, t[kTableClosing]);
  if (o.omit_end_tags == 0) put_piece(sink, t[kDocumentClosing]);
  return kDone;
}

// Decimal characters of a value that fits in 32 bits: from its bit length,
// the digit count of the largest value of that length, less one below the
// power of ten there.
inline std::uint64_t decimal_chars(std::int32_t n) {
  if (n < 0) return decimal_length(n);
  static constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  const auto u = static_cast<std::uint32_t>(n);
  const int bits = 32 - __builtin_clz(u | 1);
  const int guess = (bits * 1233) >> 12;  // floor(bits x log10(2)), at most 9
  return static_cast<std::uint64_t>(guess + 1 - (guess > 0 && u < kPowers[guess] ? 1 : 0));
}

// The counting pass of the common case, in memory order with no branch per
// cell: each cell's length is a column's fixed part plus three parts looked
// up in small tables, by its colspan (the attribute and a width sized by the
// span), by its rowspan, and by its colour or index (the colour attribute or
// class; no colour names). It applies when every map the count reads holds
// the cells and, for class names, the census arrays' lengths are known and
// short. A cell the tables cannot answer (a span past their end or negative, a
// size that does not fit, an index without a class name or beyond the census
// arrays) makes it give up, and the general count is made instead: the result
// is the same either way.
constexpr std::uint32_t kAskGeneral = 1u << 31;  // a table entry the general count must decide
constexpr std::int32_t kSpanTableEnd = 4096;     // spans 0 .. kSpanTableEnd - 1 are in the tables
constexpr std::int64_t kIndexTableEnd = 8192;    // census arrays of at most this many elements
constexpr std::uint64_t kLongestFixedPart = 1u << 24;

struct FastTables {
  std::uint32_t colspan[kSpanTableEnd + 1];
  std::uint32_t rowspan[kSpanTableEnd + 1];
  std::uint32_t index[kIndexTableEnd + 1];
};

// Table position of a map value: values outside 0 .. end - 1 go to end.
inline std::uint32_t table_slot(std::int32_t v, std::uint32_t end) {
  const auto u = static_cast<std::uint32_t>(v);
  return u < end ? u : end;
}

template <bool kGoverned, bool kColspan, bool kRowspan, bool kIndexed>
std::optional<TableArtSize> count_columns_fast(const TableArtJob& job, std::uint64_t stop_at, std::uint64_t total,
                                               std::uint64_t longest, const FastTables& tab,
                                               const std::uint64_t column_fixed[2], std::uint64_t colour_chars,
                                               std::uint64_t full_row_chars, bool full_row_refused, int first,
                                               int last) {
  const TableArtOptions& o = job.options;
  const TableArtMaps& m = job.maps;
  const int w = o.w;
  const int h = o.h;
  const std::uint32_t span_end = kSpanTableEnd;
  const auto index_slots = static_cast<std::uint32_t>(std::min<std::int64_t>(m.counts.count, kIndexTableEnd));
  const std::uint64_t cs_one = tab.colspan[1];
  const std::uint64_t rs_one = tab.rowspan[1];
  const bool by_row =
      o.width_switch == 1 && job.plan.width == SizeRule::kFullLineOnly && o.full_row >= first && o.full_row < last;
  for (int x = 0; x < w; ++x) {
    const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) * h;
    const std::int32_t* gov = kGoverned ? m.governing.data + column : nullptr;
    const std::int32_t* cs = kColspan ? m.colspan.data + column : nullptr;
    const std::int32_t* rs = kRowspan ? m.rowspan.data + column : nullptr;
    const std::int32_t* colour = m.colour.data + column;
    const std::int32_t* index = kIndexed ? m.index.data + column : nullptr;
    const std::uint64_t fixed = column_fixed[x == o.full_column ? 1 : 0];
    const auto cell = [&](int y) -> std::uint64_t {
      std::uint64_t n = fixed;
      n += kColspan ? tab.colspan[table_slot(cs[y], span_end)] : cs_one;
      n += kRowspan ? tab.rowspan[table_slot(rs[y], span_end)] : rs_one;
      std::uint64_t c = colour_chars;
      if constexpr (kIndexed) c = tab.index[table_slot(index[y], index_slots)];
      n += colour[y] != o.page_colour ? c : 0;
      return kGoverned && gov[y] == 0 ? 0 : n;
    };
    std::uint64_t sum = 0, top = 0, flags = 0;
    for (int y = first; y < last; ++y) {
      const std::uint64_t n = cell(y);
      sum += n;
      top = std::max(top, n);
      flags |= n;
    }
    if (by_row && (!kGoverned || gov[o.full_row] != 0)) {
      // The full row's cell carries the width.
      if (full_row_refused) return std::nullopt;
      const std::uint64_t n = cell(o.full_row) + full_row_chars;
      sum += full_row_chars;
      top = std::max(top, n);
      flags |= n;
    }
    if (flags >= kAskGeneral) return std::nullopt;
    total += sum;
    longest = std::max(longest, top);
    if (total > stop_at) return TableArtSize{kDone, total, longest, true};
  }
  return TableArtSize{kDone, total, longest};
}

std::optional<TableArtSize> count_fast(const TableArtJob& job, std::uint64_t stop_at, int first, int last,
                                       bool closings) {
  const TableArtOptions& o = job.options;
  const TableArtTexts& t = job.texts;
  const TableArtMaps& m = job.maps;
  const int w = o.w;
  const int h = o.h;
  const std::int64_t cells = cell_count(w, h);
  if (cells == 0 || o.name_mode != 0) return std::nullopt;
  const bool governed = m.governing.data != nullptr;
  if (!m.colour.holds(cells) || !m.colspan.holds(cells) || !m.rowspan.holds(cells) ||
      (governed && !m.governing.holds(cells)))
    return std::nullopt;
  const bool indexed = o.class_mode != 0;
  if (indexed && (!m.index.holds(cells) || m.counts.count < 0 || m.counts.count > kIndexTableEnd || m.ranks.count < 0))
    return std::nullopt;
  for (const std::string_view text : t.text)
    if (text.size() >= kLongestFixedPart) return std::nullopt;

  const bool widths = o.width_switch == 1;
  const bool heights = o.height_switch == 1;
  const std::optional<std::int32_t> single_width = span_size(o, 1, o.cell_width);
  const std::optional<std::int32_t> single_height = span_size(o, 1, o.cell_height);
  const std::uint64_t width_fixed = t[kWidthHead].size() + t[kWidthTail].size();
  const std::uint64_t height_fixed = t[kHeightHead].size() + t[kHeightTail].size();
  const std::uint64_t single_width_chars = single_width ? width_fixed + decimal_chars(*single_width) : kAskGeneral;
  const std::uint64_t single_height_chars = single_height ? height_fixed + decimal_chars(*single_height) : kAskGeneral;

  FastTables tab;
  // The span parts: the span attribute from 2 on, and a size sized by the span.
  const auto span_table = [&](std::uint32_t(&table)[kSpanTableEnd + 1], TableText head, bool sized, std::int32_t base) {
    const std::uint64_t fixed = t[head].size() + t[head + 1].size();
    const std::uint64_t size_fixed = head == kColspanHead ? width_fixed : height_fixed;
    for (std::int32_t v = 0; v < kSpanTableEnd; ++v) {
      std::uint64_t n = v >= 2 ? fixed + decimal_chars(v) : 0;
      if (sized) {
        const std::optional<std::int32_t> size = span_size(o, v, base);
        n = size ? n + size_fixed + decimal_chars(*size) : kAskGeneral;
      }
      table[v] = static_cast<std::uint32_t>(n);
    }
    table[kSpanTableEnd] = kAskGeneral;
  };
  span_table(tab.colspan, kColspanHead, widths && job.plan.width == SizeRule::kBySpan, o.cell_width);
  span_table(tab.rowspan, kRowspanHead, heights && job.plan.height == SizeRule::kBySpan, o.cell_height);

  // The colour part of a cell not of the page colour.
  const std::uint64_t hash = o.no_hash != 0 ? 0 : colortext::kHashPrefix.size();
  const std::uint64_t colour_fixed = t[kColourHead].size() + t[kColourTail].size();
  const std::uint64_t plain_colour_chars = colour_fixed + hash + colortext::kColourDigitCount;
  if (indexed) {
    const std::uint64_t class_fixed = t[kClassHead].size() + t[kClassTail].size();
    const std::optional<std::string_view> d = m.digits.read();
    const std::optional<std::string_view> l = m.letters.read();
    const auto slots = static_cast<std::int32_t>(m.counts.count);
    for (std::int32_t i = 0; i < slots; ++i) {
      std::uint64_t n = plain_colour_chars;
      if (m.counts[i] >= o.class_threshold) {
        const std::size_t name = m.ranks.holds(std::int64_t{i} + 1) && d && l
                                     ? colortext::class_name_length(o.class_mode, m.ranks[i], d->size(), l->size())
                                     : 0;
        n = name != 0 ? class_fixed + name : kAskGeneral;
      }
      tab.index[i] = static_cast<std::uint32_t>(n);
    }
    tab.index[slots] = kAskGeneral;
  }

  // A column's fixed part: the cell's texts and the single sizes every cell
  // (or every cell of the full column) carries; [1] is the full column's.
  std::uint64_t column_fixed[2];
  for (int full = 0; full < 2; ++full) {
    std::uint64_t n = t[kCellHead].size() + t[kCellTail].size();
    if (widths && job.plan.width == SizeRule::kSingle) n += single_width_chars;
    if (heights && (job.plan.height == SizeRule::kSingle || (job.plan.height == SizeRule::kFullLineOnly && full)))
      n += single_height_chars;
    column_fixed[full] = n;
  }

  std::uint64_t total = 0;
  std::uint64_t longest = 0;
  const auto piece = [&](std::uint64_t n, std::uint64_t times) {
    total += n * times;
    longest = std::max(longest, n);
  };
  if (last > first) {
    piece(t[kRowOpening].size(), static_cast<std::uint64_t>(last - first));
    piece(t[kRowClosing].size(), static_cast<std::uint64_t>(last - first));
  }

  const bool colspan = m.colspan.data != nullptr;
  const bool rowspan = m.rowspan.data != nullptr;
  const std::uint64_t full_row_chars = single_width ? single_width_chars : 0;
  const bool full_row_refused = !single_width;
  std::optional<TableArtSize> r;
#define TESSERA_COUNT_FAST(G, C, R, I)                                                                      \
  if (governed == G && colspan == C && rowspan == R && indexed == I)                                        \
    r = count_columns_fast<G, C, R, I>(job, stop_at, total, longest, tab, column_fixed, plain_colour_chars, \
                                       full_row_chars, full_row_refused, first, last);
  TESSERA_COUNT_FAST(false, false, false, false)
  TESSERA_COUNT_FAST(false, false, false, true)
  TESSERA_COUNT_FAST(true, true, false, false)
  TESSERA_COUNT_FAST(true, true, false, true)
  TESSERA_COUNT_FAST(true, false, true, false)
  TESSERA_COUNT_FAST(true, false, true, true)
  TESSERA_COUNT_FAST(true, true, true, false)
  TESSERA_COUNT_FAST(true, true, true, true)
#undef TESSERA_COUNT_FAST
  if (!r || r->stopped || !closings) return r;
  total = r->appended;
  longest = r->longest_piece;
  if (o.layout != 3) piece(t[kTableClosing].size(), 1);
  if (o.omit_end_tags == 0) piece(t[kDocumentClosing].size(), 1);
  return TableArtSize{kDone, total, longest};
}

// The counting pass in memory order, column by column: the text's length and
// its longest piece are a sum and a maximum over the same pieces as the walk
// in writing order makes, and every check there applies to a cell or to the
// first cell that needs a map, whatever the order, so the result is the same.
// It counts rows first..last - 1, and the closings when asked.
TableArtSize count_in_memory_order(const TableArtJob& job, std::uint64_t stop_at, int first, int last, bool closings) {
  if (const std::optional<TableArtSize> fast = count_fast(job, stop_at, first, last, closings)) return *fast;
  const TableArtOptions& o = job.options;
  const TableArtTexts& t = job.texts;
  const TableArtMaps& m = job.maps;
  const int w = o.w;
  const int h = o.h;
  const std::int64_t cells = cell_count(w, h);
  const bool governed = m.governing.data != nullptr;
  if (cells > 0 && governed && !m.governing.holds(cells)) return {kSizeMismatch, 0, 0};

  std::uint64_t total = 0;
  std::uint64_t longest = 0;
  const auto piece = [&](std::uint64_t n, std::uint64_t times) {
    total += n * times;
    longest = std::max(longest, n);
  };
  if (last > first) {
    piece(t[kRowOpening].size(), static_cast<std::uint64_t>(last - first));
    piece(t[kRowClosing].size(), static_cast<std::uint64_t>(last - first));
  }

  const bool widths = o.width_switch == 1;
  const bool heights = o.height_switch == 1;
  const std::optional<std::int32_t> single_width = span_size(o, 1, o.cell_width);
  const std::optional<std::int32_t> single_height = span_size(o, 1, o.cell_height);
  const std::uint64_t hash = o.no_hash != 0 ? 0 : colortext::kHashPrefix.size();
  const std::uint64_t cell_fixed = t[kCellHead].size() + t[kCellTail].size();
  const std::uint64_t colspan_fixed = t[kColspanHead].size() + t[kColspanTail].size();
  const std::uint64_t rowspan_fixed = t[kRowspanHead].size() + t[kRowspanTail].size();
  const std::uint64_t width_fixed = t[kWidthHead].size() + t[kWidthTail].size();
  const std::uint64_t height_fixed = t[kHeightHead].size() + t[kHeightTail].size();
  const std::uint64_t colour_fixed = t[kColourHead].size() + t[kColourTail].size();
  const std::uint64_t class_fixed = t[kClassHead].size() + t[kClassTail].size();
  // A single cell's size attributes are the same on every cell that has them.
  const std::uint64_t single_width_chars = single_width ? width_fixed + decimal_chars(*single_width) : 0;
  const std::uint64_t single_height_chars = single_height ? height_fixed + decimal_chars(*single_height) : 0;

  // The last span sized by a width (height) attribute and its characters.
  bool width_known = false, height_known = false;
  std::int32_t width_span = 0, height_span = 0;
  std::uint64_t width_chars = 0, height_chars = 0;
  // Without names and classes every coloured cell's attribute has one length.
  const bool plain_colours = o.name_mode == 0 && o.class_mode == 0;
  const std::uint64_t plain_colour_chars = colour_fixed + hash + colortext::kColourDigitCount;
  bool any_cell = false;
  bool index_checked = false;
  bool alphabets_read = false;
  std::size_t digits = 0, letters = 0;
  // Neighbouring cells often share their colour and index: the length of the
  // last colour attribute is kept.
  bool have_last = false;
  std::int32_t last_value = 0, last_index = 0;
  std::uint64_t last_chars = 0;

  for (int x = 0; x < w; ++x) {
    const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) * h;
    for (int y = first; y < last; ++y) {
      const std::ptrdiff_t k = column + y;
      if (governed && m.governing.data[k] == 0) continue;
      if (!any_cell) {
        if (!m.colour.holds(cells) || !m.colspan.holds(cells) || !m.rowspan.holds(cells)) return {kSizeMismatch, 0, 0};
        any_cell = true;
      }
      const std::int32_t cs = m.colspan.data != nullptr ? m.colspan.data[k] : 1;
      const std::int32_t rs = m.rowspan.data != nullptr ? m.rowspan.data[k] : 1;
      std::uint64_t n = cell_fixed;
      if (cs >= 2) n += colspan_fixed + decimal_chars(cs);
      if (rs >= 2) n += rowspan_fixed + decimal_chars(rs);
      if (widths && (job.plan.width != SizeRule::kFullLineOnly || y == o.full_row)) {
        if (job.plan.width == SizeRule::kBySpan) {
          if (!width_known || cs != width_span) {
            const std::optional<std::int32_t> v = span_size(o, cs, o.cell_width);
            if (!v) return {kSizeMismatch, 0, 0};
            width_known = true;
            width_span = cs;
            width_chars = width_fixed + decimal_chars(*v);
          }
          n += width_chars;
        } else {
          if (!single_width) return {kSizeMismatch, 0, 0};
          n += single_width_chars;
        }
      }
      if (heights && (job.plan.height != SizeRule::kFullLineOnly || x == o.full_column)) {
        if (job.plan.height == SizeRule::kBySpan) {
          if (!height_known || rs != height_span) {
            const std::optional<std::int32_t> v = span_size(o, rs, o.cell_height);
            if (!v) return {kSizeMismatch, 0, 0};
            height_known = true;
            height_span = rs;
            height_chars = height_fixed + decimal_chars(*v);
          }
          n += height_chars;
        } else {
          if (!single_height) return {kSizeMismatch, 0, 0};
          n += single_height_chars;
        }
      }

      const std::int32_t value = m.colour.data[k];
      if (value != o.page_colour && plain_colours) {
        n += plain_colour_chars;
      } else if (value != o.page_colour) {
        std::int32_t i = 0;
        if (o.class_mode != 0) {
          if (!index_checked) {
            if (!m.index.holds(cells)) return {kSizeMismatch, 0, 0};
            index_checked = true;
          }
          i = m.index.data[k];
        }
        if (!have_last || value != last_value || i != last_index) {
          bool classed = false;
          if (o.class_mode != 0) {
            if (i < 0 || !m.counts.holds(std::int64_t{i} + 1)) return {kSizeMismatch, 0, 0};
            if (m.counts[i] >= o.class_threshold) {
              if (!m.ranks.holds(std::int64_t{i} + 1)) return {kSizeMismatch, 0, 0};
              if (!alphabets_read) {
                const std::optional<std::string_view> d = m.digits.read();
                const std::optional<std::string_view> l = m.letters.read();
                if (!d || !l) return {kSizeMismatch, 0, 0};
                digits = d->size();
                letters = l->size();
                alphabets_read = true;
              }
              const std::size_t name = colortext::class_name_length(o.class_mode, m.ranks[i], digits, letters);
              if (name == 0) return {kSizeMismatch, 0, 0};
              last_chars = class_fixed + name;
              classed = true;
            }
          }
          if (!classed) {
            const std::string_view name =
                o.name_mode == 0 ? std::string_view{}
                                 : colortext::short_name_of_value(o.name_mode, static_cast<std::uint32_t>(value));
            last_chars = colour_fixed + (!name.empty() ? name.size() : hash + colortext::kColourDigitCount);
          }
          have_last = true;
          last_value = value;
          last_index = i;
        }
        n += last_chars;
      }
      total += n;
      longest = std::max(longest, n);
    }
    if (total > stop_at) return {kDone, total, longest, true};
  }
  if (!closings) return {kDone, total, longest};
  if (o.layout != 3) piece(t[kTableClosing].size(), 1);
  if (o.omit_end_tags == 0) piece(t[kDocumentClosing].size(), 1);
  return {kDone, total, longest};
}

}  // namespace

PlanLayout plan_layout(std::int32_t plan) {
  using enum SizeRule;
  switch (plan) {
    case 1: return {table_art_param("h_runs"), table_art_param("h_runs"), -1, kBySpan, kSingle};
    case 2: return {table_art_param("v_runs"), -1, table_art_param("v_runs"), kSingle, kBySpan};
    case 3:
      return {table_art_param("a_colspan"), table_art_param("a_colspan"), table_art_param("a_rowspan"), kBySpan,
              kBySpan};
    case 4:
      return {table_art_param("b_rowspan"), table_art_param("b_colspan"), table_art_param("b_rowspan"), kBySpan,
              kBySpan};
    case 6: return {table_art_param("colspan_only"), table_art_param("colspan_only"), -1, kFullLineOnly, kSingle};
    case 7: return {table_art_param("rowspan_only"), -1, table_art_param("rowspan_only"), kSingle, kFullLineOnly};
    case 8:
      return {table_art_param("c_colspan"), table_art_param("c_colspan"), table_art_param("c_rowspan"), kFullLineOnly,
              kFullLineOnly};
    case 9:
      return {table_art_param("d_rowspan"), table_art_param("d_colspan"), table_art_param("d_rowspan"), kFullLineOnly,
              kFullLineOnly};
    default: return {};
  }
}

std::int32_t size_allowance(std::int32_t b, std::int32_t c1, std::int32_t c2, std::int32_t c3) {
  if (b != 0) {
    if (c1 == 0) return 0;
    if (b == 2) return c3 == 1 ? 0 : 1;
    return c3 == 1 ? 0 : 2;
  }
  if (c3 == 0) return c2 >= 2 ? 2 : 0;
  return c3 >= 2 && c3 <= 4 ? 2 : 0;
}

TableArtOptions table_art_options(const std::int32_t* p) {
  const Fields<kConvertTableArtFields> f{p};
  TableArtOptions o;
  o.w = f.get<"width">();
  o.h = f.get<"height">();
  o.plan = f.get<"plan">();
  o.page_colour = f.get<"page_colour">();
  o.name_mode = f.get<"name_mode">();
  o.no_hash = f.get<"no_hash">();
  o.class_mode = f.get<"class_mode">();
  o.filler = f.get<"filler">();
  o.omit_end_tags = f.get<"omit_end_tags">();
  o.width_switch = f.get<"width_switch">();
  o.cell_width = f.get<"cell_width">();
  o.height_switch = f.get<"height_switch">();
  o.cell_height = f.get<"cell_height">();
  o.corrected = f.get<"corrected">();
  o.padding = f.get<"padding_given">() != 0 ? f.get<"cell_padding">() : 1;
  o.spacing = f.get<"spacing_given">() != 0 ? f.get<"cell_spacing">() : 2;
  o.border = f.get<"border">();
  o.allowance =
      size_allowance(f.get<"border">(), f.get<"allowance_1">(), f.get<"allowance_2">(), f.get<"allowance_3">());
  o.full_row = f.get<"full_row">();
  o.full_column = f.get<"full_column">();
  o.class_threshold = f.get<"class_threshold">();
  const std::int32_t layout = f.get<"layout">();
  o.layout = layout >= 0 && layout <= 3 ? layout : 0;
  o.abort_screen = f.get<"abort_screen">();
  o.progress = f.get<"progress">();
  return o;
}

std::optional<std::int32_t> span_size(const TableArtOptions& o, std::int64_t n, std::int32_t base) {
  std::int64_t v = 0;
  if (o.corrected == 0) {
    if (__builtin_mul_overflow(n, std::int64_t{base}, &v)) return std::nullopt;
  } else {
    const std::int64_t unit = std::int64_t{base} + o.allowance + 2 * std::int64_t{o.padding};
    std::int64_t spans = 0;
    std::int64_t gaps = 0;
    if (__builtin_mul_overflow(n, unit, &spans) || __builtin_mul_overflow(n - 1, std::int64_t{o.spacing}, &gaps) ||
        __builtin_add_overflow(spans, gaps, &v))
      return std::nullopt;
  }
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::size_t table_art_texts_size(const TableArtOptions& o, const TableArtStrings& s) {
  CountingSink count;
  std::size_t ends[kTableTextCount];
  put_table_texts(count, o, s, ends);
  return static_cast<std::size_t>(count.total);
}

TableArtTexts make_table_art_texts(const TableArtOptions& o, const TableArtStrings& s, char* store) {
  TextSink buffer{store, 0};
  WritingSink sink{buffer};
  std::size_t ends[kTableTextCount];
  put_table_texts(sink, o, s, ends);
  TableArtTexts t;
  std::size_t begin = 0;
  for (std::size_t k = 0; k < kTableTextCount; ++k) {
    t.text[k] = std::string_view(store + begin, ends[k] - begin);
    begin = ends[k];
  }
  return t;
}

TableArtSize measure_table_art(const TableArtJob& job) {
  return count_in_memory_order(job, std::numeric_limits<std::uint64_t>::max(), 0, job.options.h, true);
}

TableArtSize measure_table_art(const TableArtJob& job, std::uint64_t stop_at) {
  return count_in_memory_order(job, stop_at, 0, job.options.h, true);
}

TableArtSize measure_table_art_rows(const TableArtJob& job, int first, int last, bool closings) {
  return count_in_memory_order(job, std::numeric_limits<std::uint64_t>::max(), first, last, closings);
}

TableArtSize measure_table_art_in_writing_order(const TableArtJob& job, std::int32_t* blocks) {
  if (job.options.w <= 0 && job.options.h > 1) {
    // Rows without cells are all alike: one is measured and the rest counted,
    // so that a huge row count costs no walk.
    TableArtJob one = job, none = job;
    one.options.h = 1;
    none.options.h = 0;
    const TableArtSize row = measure_table_art_in_writing_order(one, blocks);
    const TableArtSize closing = measure_table_art_in_writing_order(none, blocks);
    const std::uint64_t per_row = row.appended - closing.appended;
    return {row.status, closing.appended + per_row * static_cast<std::uint64_t>(job.options.h), row.longest_piece};
  }
  CountingSink sink;
  const std::int32_t status = walk_table<true>(job, blocks, sink, 0, job.options.h, true, RowHook{});
  return {status, sink.total, sink.longest_piece};
}

WriteResult write_table_art(const TableArtJob& job, std::int32_t* blocks, TextSink& out, RowHook after_row) {
  WritingSink sink{out};
  const std::int32_t status = walk_table<false>(job, blocks, sink, 0, job.options.h, true, after_row);
  out.terminate();
  return write_result(sink, status != kEscaped);
}

namespace {

// The page written by several workers, one range of rows each, every range
// at the offset its count gives. The calling thread writes the first range
// with the row steps, then takes each later range in turn: one no worker has
// started it writes itself, with its steps; for one a worker writes it waits
// until it is written and then makes the steps of its rows. So the steps and
// the Escape tests are the one-thread writer's, in the same order; workers
// never call the host.
enum RangeState : int { kUnclaimed, kClaimed, kWritten };

struct RangeWrite {
  std::atomic<int> state{kUnclaimed};
  std::size_t offset = 0;  // where its text starts
  WriteResult result;      // its last piece, when it has written all of its rows
};

struct SplitWrite {
  const TableArtJob* job = nullptr;
  int workers = 0;
  std::int32_t* const* blocks = nullptr;  // each worker's working blocks
  std::size_t* row_end = nullptr;         // where each row's text ends, row closing included
  char* base = nullptr;
  RowHook steps;
  std::atomic<bool> stop{false};  // Escape: workers end after their current row
  int escaped_row = -1;           // the row after which Escape stopped the page; calling thread only
  RangeWrite range[kMaxWorkers];
};

// The row hook of a range: it notes where each row ends; on the calling
// thread it then makes the row's steps.
struct RangeRows {
  SplitWrite* split = nullptr;
  const TextSink* out = nullptr;
  int y = 0;
  bool steps = false;

  static bool run(void* self) {
    RangeRows& r = *static_cast<RangeRows*>(self);
    SplitWrite& s = *r.split;
    const int y = r.y++;
    s.row_end[y] = r.out->end;
    if (r.steps && s.steps()) {
      s.escaped_row = y;
      s.stop.store(true, std::memory_order_relaxed);
      return true;
    }
    return s.stop.load(std::memory_order_relaxed);
  }
};

void write_range(SplitWrite& s, int k, int first, int last, bool steps) {
  TextSink out{s.base, s.range[k].offset};
  WritingSink sink{out};
  RangeRows rows{&s, &out, first, steps};
  const bool closings = k == s.workers - 1;
  const std::int32_t status =
      walk_table<false>(*s.job, s.blocks[k], sink, first, last, closings, RowHook{&RangeRows::run, &rows});
  s.range[k].result = write_result(sink, status == kDone);
  publish(s.range[k].state, kWritten);
}

void write_split_range(SplitWrite& s, int k, int first, int last) {
  if (k != 0) {
    int unclaimed = kUnclaimed;
    if (s.stop.load(std::memory_order_relaxed) ||
        !s.range[k].state.compare_exchange_strong(unclaimed, kClaimed, std::memory_order_acq_rel))
      return;
    write_range(s, k, first, last, false);
    return;
  }
  write_range(s, 0, first, last, true);
  for (int j = 1; j < s.workers && s.escaped_row < 0; ++j) {
    const RowRange rows = worker_rows(s.job->options.h, j, s.workers);
    int state = kUnclaimed;
    if (s.range[j].state.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel)) {
      write_range(s, j, rows.first, rows.last, true);  // no worker started it (or none could be)
      continue;
    }
    while (state != kWritten) state = wait_for_change(s.range[j].state, state);
    for (int y = rows.first; y < rows.last; ++y) {
      if (s.steps()) {
        s.escaped_row = y;
        s.stop.store(true, std::memory_order_relaxed);
        break;
      }
    }
  }
}

}  // namespace

TableArtSize measure_table_art_split(const TableArtJob& job, int workers, TableArtSize* ranges) {
  split_rows(job.options.h, workers, [&](int k, int first, int last) {
    ranges[k] = measure_table_art_rows(job, first, last, k == workers - 1);
  });
  TableArtSize size;
  for (int k = 0; k < workers; ++k) {
    if (ranges[k].status != kDone) return {ranges[k].status, 0, 0};
    size.appended += ranges[k].appended;
    size.longest_piece = std::max(size.longest_piece, ranges[k].longest_piece);
  }
  return size;
}

WriteResult write_table_art_split(const TableArtJob& job, int workers, const TableArtSize* ranges,
                                  std::int32_t* const* blocks, std::size_t* row_end, TextSink& out, RowHook after_row) {
  SplitWrite split;
  split.job = &job;
  split.workers = workers;
  split.blocks = blocks;
  split.row_end = row_end;
  split.base = out.base;
  split.steps = after_row;
  std::size_t offset = out.end;
  for (int k = 0; k < workers; ++k) {
    split.range[k].offset = offset;
    offset += static_cast<std::size_t>(ranges[k].appended);
  }
  split_rows(job.options.h, workers, [&](int k, int first, int last) { write_split_range(split, k, first, last); });

  // Escape after row r ends the page there, as one writer ends it: the text
  // up to the row's closing, terminated, and that closing as the last piece.
  // Bytes past the terminator may hold rows the workers wrote beyond it.
  WriteResult r = split.range[workers - 1].result;
  if (split.escaped_row >= 0) {
    const std::size_t row_end_at = split.row_end[split.escaped_row];
    r = {false, true, row_end_at - job.texts[kRowClosing].size(), row_end_at};
    out.end = row_end_at;
  } else {
    out.end = offset;
  }
  out.terminate();
  return r;
}

}  // namespace tessera::tableart

namespace tessera {

std::int32_t Convert_TableArt(HostInfo* host) {
  using namespace tableart;
  const auto a = fetch_params<kConvertTableArtParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kUnsuitable;
  const Var& params = a.v<"params">();
  if (!params.holds_ints(kTableArtFieldCount)) return kSizeMismatch;
  const TableArtOptions o = table_art_options(params.ints());

  ProgressThenEscape steps{handle_from_script(o.progress), nullptr};
  if (const std::int32_t status = find_abort_window(host, o.abort_screen, steps.abort_window); status != kDone)
    return status;

  const Var& output = a.v<"output">();
  const Var& scratch = a.v<"scratch">();
  const Var& row_prefix = a.v<"row_prefix">();
  const Var& cell_tag = a.v<"cell_tag">();
  const Var& quote = a.v<"quote">();
  const std::optional<std::size_t> end = text_length(output);
  const std::optional<std::size_t> prefix = text_length(row_prefix);
  const std::optional<std::size_t> tag = text_length(cell_tag);
  const std::optional<std::size_t> quote_length = text_length(quote);
  if (!end || !prefix || !tag || !quote_length) return kSizeMismatch;
  const TableArtStrings strings{{row_prefix.text(), *prefix}, {cell_tag.text(), *tag}, {quote.text(), *quote_length}};

  // The layout texts, the filler and the attribute texts, sized to what they hold.
  WorkBlock<char> store = work_alloc<char>(table_art_texts_size(o, strings));
  if (!store) return kNoMemory;
  // The map read at every cell (the plan's governing map, or the colour map of
  // the unmerged table) must hold the cells before the blocks that mirror the
  // maps are taken: their size follows W, which only the maps vouch for.
  const PlanLayout plan = plan_layout(o.plan);
  const std::int64_t cells = cell_count(o.w, o.h);
  const std::size_t every_cell =
      static_cast<std::size_t>(plan.governing >= 0 ? plan.governing : table_art_param("colours"));
  if (cells > 0 && !a.values.vars[every_cell].holds_ints(cells)) return kSizeMismatch;
  WorkBlock<std::int32_t> blocks = work_alloc<std::int32_t>(table_art_block_ints(o));
  if (!blocks) return kNoMemory;

  TableArtJob job;
  job.options = o;
  job.plan = plan;
  job.texts = make_table_art_texts(o, strings, store.data());
  job.maps = table_art_maps(
      plan, [&](std::size_t k) { return int_array(a.values.vars[k]); },
      [&](std::size_t k) { return text_input(a.values.vars[k]); });

  // With several workers each measures a range of rows (the sum is the whole
  // count) and writes it at the offset the counts before it give.
  const int workers = cells > 0 ? split_workers(o.h, o.w) : 1;
  TableArtSize ranges[kMaxWorkers];
  const TableArtSize size = workers > 1 ? measure_table_art_split(job, workers, ranges) : measure_table_art(job);
  if (size.status != kDone) return size.status;
  if (!output.holds_bytes(static_cast<std::int64_t>(*end + size.appended + 1))) return kSizeMismatch;
  if (!scratch.holds_bytes(static_cast<std::int64_t>(size.longest_piece + 1))) return kSizeMismatch;

  TextSink out{output.text(), *end};
  // The other workers' blocks and the row ends; without them one worker
  // writes the page.
  const std::size_t block = table_art_block_ints(o);
  std::size_t more = 0;
  WorkBlock<std::int32_t> more_blocks;
  WorkBlock<std::size_t> row_end;
  if (workers > 1 && !__builtin_mul_overflow(block, static_cast<std::size_t>(workers - 1), &more)) {
    more_blocks = work_alloc<std::int32_t>(more);
    if (more_blocks) row_end = work_alloc<std::size_t>(static_cast<std::size_t>(o.h));
  }
  if (!row_end) {
    const WriteResult r = write_table_art(job, blocks.data(), out, steps.hook());
    keep_last_piece(r, out, scratch.text());
    return r.finished ? kDone : kEscaped;
  }

  std::int32_t* worker_blocks[kMaxWorkers];
  for (int k = 0; k < workers; ++k)
    worker_blocks[k] = k == 0 ? blocks.data() : more_blocks.data() + static_cast<std::size_t>(k - 1) * block;
  const WriteResult r = write_table_art_split(job, workers, ranges, worker_blocks, row_end.data(), out, steps.hook());
  keep_last_piece(r, out, scratch.text());
  return r.finished ? kDone : kEscaped;
}

}  // namespace tessera
