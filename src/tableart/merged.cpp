#include "tableart/merged.hpp"

#include <cstring>
#include <limits>

#include "colortext/colortext.hpp"
#include "host/alloc.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"
#include "tableart/commands.hpp"

namespace tessera::tableart {

std::optional<std::string_view> TextInput::read() const {
  if (capacity < 0) return std::string_view(data);
  const void* nul = std::memchr(data, 0, static_cast<std::size_t>(capacity));
  if (nul == nullptr) return std::nullopt;
  return std::string_view(data, static_cast<std::size_t>(static_cast<const char*>(nul) - data));
}

bool ProgressThenEscape::run(void* self) {
  const auto* steps = static_cast<const ProgressThenEscape*>(self);
  progress_step(steps->progress);
  return escape_pressed_in(steps->abort_window);
}

std::size_t block_ints(std::int32_t w, std::int32_t h, int maps) {
  if (w < 1 || h < 1) return 0;
  const std::uint64_t n =
      static_cast<std::uint64_t>(maps) * static_cast<std::uint64_t>(block_rows(h)) * static_cast<std::uint64_t>(w);
  return n > std::numeric_limits<std::size_t>::max() / sizeof(std::int32_t) ? std::numeric_limits<std::size_t>::max()
                                                                            : static_cast<std::size_t>(n);
}

void keep_last_piece(const WriteResult& r, const TextSink& out, char* scratch) {
  if (!r.any_piece) return;
  const std::size_t n = r.last_end - r.last_begin;
  std::memmove(scratch, out.base + r.last_begin, n);
  scratch[n] = '\0';
}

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

template <typename Sink>
void put_piece(Sink& sink, std::string_view text) {
  sink.begin_piece();
  sink.append(text);
  sink.end_piece();
}

// The one walk over the rows: with kMeasure it also checks every value the
// text depends on and returns -2 at the first that does not fit.
template <bool kMeasure, typename Sink>
std::int32_t walk_table(const TableArtJob& job, std::int32_t* blocks, Sink& sink, RowHook after_row) {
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

  for (int y0 = 0; y0 < h; y0 += kBlockRows) {
    const int n = std::min(kBlockRows, h - y0);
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
                colortext::short_name_of_value(o.name_mode, static_cast<std::uint32_t>(value));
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
  if (o.layout != 3) put_piece(sink, t[kTableClosing]);
  if (o.omit_end_tags == 0) put_piece(sink, t[kDocumentClosing]);
  return kDone;
}

}  // namespace

PlanLayout plan_layout(std::int32_t plan) {
  using enum SizeRule;
  switch (plan) {
    case 1: return {kHorizontalRunMap, kHorizontalRunMap, -1, kBySpan, kSingle};
    case 2: return {kVerticalRunMap, -1, kVerticalRunMap, kSingle, kBySpan};
    case 3: return {kPlanAColspan, kPlanAColspan, kPlanARowspan, kBySpan, kBySpan};
    case 4: return {kPlanBRowspan, kPlanBColspan, kPlanBRowspan, kBySpan, kBySpan};
    case 6: return {kColspanOnlyMap, kColspanOnlyMap, -1, kFullLineOnly, kSingle};
    case 7: return {kRowspanOnlyMap, -1, kRowspanOnlyMap, kSingle, kFullLineOnly};
    case 8: return {kPlanCColspan, kPlanCColspan, kPlanCRowspan, kFullLineOnly, kFullLineOnly};
    case 9: return {kPlanDRowspan, kPlanDColspan, kPlanDRowspan, kFullLineOnly, kFullLineOnly};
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
  TableArtOptions o;
  o.w = p[0];
  o.h = p[1];
  o.plan = p[2];
  o.page_colour = p[3];
  o.name_mode = p[4];
  o.no_hash = p[5];
  o.class_mode = p[6];
  o.filler = p[7];
  o.omit_end_tags = p[8];
  o.width_switch = p[9];
  o.cell_width = p[10];
  o.height_switch = p[11];
  o.cell_height = p[12];
  o.corrected = p[13];
  o.padding = p[14] != 0 ? p[15] : 1;
  o.spacing = p[16] != 0 ? p[17] : 2;
  o.border = p[18];
  o.allowance = size_allowance(p[18], p[19], p[20], p[21]);
  o.full_row = p[22];
  o.full_column = p[23];
  o.class_threshold = p[24];
  o.layout = p[25] >= 0 && p[25] <= 3 ? p[25] : 0;
  o.abort_screen = p[26];
  o.progress = p[27];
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

TableArtSize measure_table_art(const TableArtJob& job, std::int32_t* blocks) {
  if (job.options.w <= 0 && job.options.h > 1) {
    // Rows without cells are all alike: one is measured and the rest counted,
    // so that a huge row count costs no walk.
    TableArtJob one = job, none = job;
    one.options.h = 1;
    none.options.h = 0;
    const TableArtSize row = measure_table_art(one, blocks);
    const TableArtSize closing = measure_table_art(none, blocks);
    const std::uint64_t per_row = row.appended - closing.appended;
    return {row.status, closing.appended + per_row * static_cast<std::uint64_t>(job.options.h), row.longest_piece};
  }
  CountingSink sink;
  const std::int32_t status = walk_table<true>(job, blocks, sink, RowHook{});
  return {status, sink.total, sink.longest_piece};
}

WriteResult write_table_art(const TableArtJob& job, std::int32_t* blocks, TextSink& out, RowHook after_row) {
  WritingSink sink{out};
  const std::int32_t status = walk_table<false>(job, blocks, sink, after_row);
  out.terminate();
  return {status != kEscaped, sink.any_piece, sink.last_begin, sink.last_end};
}

}  // namespace tessera::tableart

namespace tessera {
namespace {

tableart::IntArray int_array(const Var& v) { return {v.ints(), v.capacity_known() ? v.capacity / 4 : -1}; }

}  // namespace

std::int32_t Convert_TableArt(HostInfo* host) {
  using namespace tableart;
  const RawArgs a = fetch_params(host, kConvertTableArtParams);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const Var& params = a.v(kTableArtParamArray);
  if (!params.holds_ints(kTableArtFieldCount)) return kSizeMismatch;
  const TableArtOptions o = table_art_options(params.ints());

  ProgressThenEscape steps{handle_from_script(o.progress), nullptr};
  if (o.abort_screen != -1) {
    const ScreenRecord* abort_screen = host->GetScreen(o.abort_screen);
    if (abort_screen == nullptr) return kUnsuitable;
    steps.abort_window = abort_screen->window;
  }

  const Var& output = a.v(kTableArtOutput);
  const Var& scratch = a.v(kTableArtScratch);
  const std::optional<std::size_t> end = text_length(output);
  const std::optional<std::size_t> prefix = text_length(a.v(kRowPrefixText));
  const std::optional<std::size_t> tag = text_length(a.v(kCellTagText));
  const std::optional<std::size_t> quote = text_length(a.v(kQuoteText));
  if (!end || !prefix || !tag || !quote) return kSizeMismatch;
  const TableArtStrings strings{
      {a.v(kRowPrefixText).text(), *prefix}, {a.v(kCellTagText).text(), *tag}, {a.v(kQuoteText).text(), *quote}};

  // The layout texts, the filler and the attribute texts, sized to what they hold.
  WorkBlock<char> store = work_alloc<char>(table_art_texts_size(o, strings));
  if (!store) return kNoMemory;
  // The map read at every cell (the plan's governing map, or the colour map of
  // the unmerged table) must hold the cells before the blocks that mirror the
  // maps are taken: their size follows W, which only the maps vouch for.
  const PlanLayout plan = plan_layout(o.plan);
  const std::int64_t cells = cell_count(o.w, o.h);
  if (cells > 0 &&
      !a.v(static_cast<std::size_t>(plan.governing >= 0 ? plan.governing : kTableArtColours)).holds_ints(cells))
    return kSizeMismatch;
  WorkBlock<std::int32_t> blocks = work_alloc<std::int32_t>(table_art_block_ints(o));
  if (!blocks) return kNoMemory;

  TableArtJob job;
  job.options = o;
  job.plan = plan;
  job.texts = make_table_art_texts(o, strings, store.data());
  const auto map = [&](int k) { return k >= 0 ? int_array(a.v(static_cast<std::size_t>(k))) : IntArray{}; };
  job.maps = {map(kTableArtColours),
              map(job.plan.governing),
              map(job.plan.colspan),
              map(job.plan.rowspan),
              map(kColourIndexMap),
              map(kClassRanks),
              map(kColourCounts),
              {a.v(kDigitAlphabet).text(), a.v(kDigitAlphabet).capacity},
              {a.v(kLetterAlphabet).text(), a.v(kLetterAlphabet).capacity}};

  const TableArtSize size = measure_table_art(job, blocks.data());
  if (size.status != kDone) return size.status;
  if (!output.holds_bytes(static_cast<std::int64_t>(*end + size.appended + 1))) return kSizeMismatch;
  if (!scratch.holds_bytes(static_cast<std::int64_t>(size.longest_piece + 1))) return kSizeMismatch;

  TextSink out{output.text(), *end};
  const WriteResult r = write_table_art(job, blocks.data(), out, steps.hook());
  keep_last_piece(r, out, scratch.text());
  return r.finished ? kDone : kEscaped;
}

}  // namespace tessera
