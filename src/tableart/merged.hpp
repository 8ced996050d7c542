// Merged-cell table art: the rows of an HTML table written from prepared cell
// maps (a colour map, the span maps of a merge plan, the colour census), with
// colspan, rowspan, width and height attributes and each cell's colour as a
// bgcolor attribute, a colour name or a CSS class.
//
// The writers of cell maps (this one and font art) first walk their cells with
// a counting sink, which gives the exact length of the text and of its longest
// piece and checks every value the text depends on, and then walk them again
// with the same routine and a writing sink: the two passes cannot disagree.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include <tessera/abi.h>

#include "host/row_hook.hpp"
#include "host/text.hpp"
#include "tableart/cell_map.hpp"

namespace tessera::tableart {

// ---------------------------------------------------------------------------
// Text pieces shared by the writers of cell maps

// Characters of n in decimal, with a minus sign when negative.
constexpr std::size_t decimal_length(std::int64_t n) {
  std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::size_t d = n < 0 ? 2 : 1;
  while (u >= 10) {
    u /= 10;
    ++d;
  }
  return d;
}

// Counts what a writer would append: the total and the longest piece (a text
// formatted at once in the scratch variable before it is appended).
struct CountingSink {
  std::uint64_t total = 0;
  std::uint64_t longest_piece = 0;
  std::uint64_t piece_start = 0;

  std::uint64_t size() const { return total; }
  void append(std::string_view s) { total += s.size(); }
  void append_repeated(std::string_view s, std::int64_t times) {
    if (times > 0) total += s.size() * static_cast<std::uint64_t>(times);
  }
  void put_decimal(std::int64_t n) { total += decimal_length(n); }
  void begin_piece() { piece_start = total; }
  void end_piece() { longest_piece = std::max(longest_piece, total - piece_start); }
};

// Copies n bytes; the short pieces most texts are made of are copied inline
// with two overlapping moves instead of a library call.
inline void copy_bytes(char* d, const char* s, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n > 0 && n < 4) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  } else if (n > 16) {
    std::memcpy(d, s, n);
  }
}

// Writes at a tracked end whose room was counted first, and remembers where
// the last piece lies.
struct WritingSink {
  TextSink& out;
  std::size_t piece_start = 0;
  std::size_t last_begin = 0;
  std::size_t last_end = 0;
  bool any_piece = false;

  std::uint64_t size() const { return out.end; }
  void append(std::string_view s) {
    copy_bytes(out.base + out.end, s.data(), s.size());
    out.end += s.size();
  }
  void append_repeated(std::string_view s, std::int64_t times) {
    if (times <= 0) return;
    if (s.size() == 1) {
      std::memset(out.base + out.end, s[0], static_cast<std::size_t>(times));
      out.end += static_cast<std::size_t>(times);
      return;
    }
    for (std::int64_t i = 0; i < times; ++i) append(s);
  }
  void put_decimal(std::int64_t n) {
    char* p = out.base + out.end;
    out.end = static_cast<std::size_t>(std::to_chars(p, p + 20, n).ptr - out.base);
  }
  void begin_piece() { piece_start = out.end; }
  void end_piece() {
    last_begin = piece_start;
    last_end = out.end;
    any_piece = true;
  }
};

// One argument of put_format: a text for "%s", a number for "%d".
struct FormatArg {
  std::string_view text{};
  std::int64_t number = 0;
  bool is_number = false;

  FormatArg(std::string_view s) : text(s) {}  // NOLINT: implicit on purpose
  static FormatArg num(std::int64_t n) {
    FormatArg a{std::string_view{}};
    a.number = n;
    a.is_number = true;
    return a;
  }
};

// Not defined and not constexpr: reaching it while a Format is split fails
// the compile.
void format_not_understood();

// A format of the system's texts, split when it is compiled into the literal
// texts around its conversions: "%s" (a text) and "%d" (a number), at most
// kMaxConversions of them.
inline constexpr std::size_t kMaxConversions = 8;
struct Format {
  std::array<std::string_view, kMaxConversions + 1> literal{};
  std::size_t conversions = 0;

  template <std::size_t N>
  consteval Format(const char (&fmt)[N]) : Format(std::string_view(fmt, N - 1)) {}  // NOLINT: implicit on purpose
  consteval explicit Format(std::string_view fmt) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
      if (fmt[i] != '%') continue;
      if (conversions == kMaxConversions || i + 1 == fmt.size() || (fmt[i + 1] != 's' && fmt[i + 1] != 'd'))
        format_not_understood();
      literal[conversions++] = fmt.substr(start, i - start);
      start = ++i + 1;
    }
    literal[conversions] = fmt.substr(start);
  }
};

// Appends the part of a format from just after conversion first - 1 (its
// start when first is 0) to just before conversion last (its end when last is
// the number of conversions), with args for conversions first .. last - 1, as
// sprintf would: an attribute whose value changes from cell to cell is
// formatted once on each side of the value.
template <typename Sink>
[[gnu::always_inline]] inline void put_format_part(Sink& sink, const Format& f, std::size_t first, std::size_t last,
                                                   std::initializer_list<FormatArg> args) {
  sink.append(f.literal[first]);
  const FormatArg* arg = args.begin();
  for (std::size_t k = first; k < last; ++k, ++arg) {
    if (arg->is_number)
      sink.put_decimal(arg->number);
    else
      sink.append(arg->text);
    sink.append(f.literal[k + 1]);
  }
}

// Appends a whole format with args for its conversions.
template <typename Sink>
[[gnu::always_inline]] inline void put_format(Sink& sink, const Format& f, std::initializer_list<FormatArg> args) {
  put_format_part(sink, f, 0, f.conversions, args);
}

// An integer array of the script: its elements and how many of them the
// runtime vouches for (-1: it cannot tell, the array is trusted).
struct IntArray {
  const std::int32_t* data = nullptr;
  std::int64_t count = -1;

  bool holds(std::int64_t n) const { return count < 0 || n <= count; }
  std::int32_t operator[](std::int64_t i) const { return data[i]; }
};

// A text of the script: its bytes and their number (-1: unknown).
struct TextInput {
  const char* data = nullptr;
  std::int64_t capacity = -1;

  // The text up to its first NUL; nullopt when a known capacity holds none.
  std::optional<std::string_view> read() const;
};

// A cell map read in writing order. The walk copies the rows of each block of
// kBlockRows rows from the column-major map into a row-major buffer, so that
// it reads memory in order; a map is copied from the block where the walk
// first needs it on (and checked there, in a counting pass).
inline constexpr int kBlockRows = 16;
constexpr int block_rows(int h) { return h < kBlockRows ? h : kBlockRows; }
// Elements of working memory for `maps` blocked maps of a W x H walk:
// maps x min(H, 16) x W; 0 when W or H is below 1, SIZE_MAX when it overflows.
std::size_t block_ints(std::int32_t w, std::int32_t h, int maps);

struct BlockedMap {
  const std::int32_t* map = nullptr;  // column-major, h rows
  std::int32_t* rows = nullptr;       // block_rows(h) x w
  bool in_use = false;                // needed by the walk since an earlier cell
  bool loaded = false;                // rows holds the current block

  // Copies rows y0 .. y0 + n - 1.
  void load(int w, int h, int y0, int n) {
    constexpr int kAhead = 16;  // columns: the reads stride across pages, so ask for them early
    for (int x = 0; x < w; ++x) {
      const std::int32_t* src = map + static_cast<std::ptrdiff_t>(x) * h + y0;
      if (x + kAhead < w) {
        const std::int32_t* next = src + static_cast<std::ptrdiff_t>(kAhead) * h;
        __builtin_prefetch(next);
        __builtin_prefetch(next + n - 1);
      }
      std::int32_t* dst = rows + x;
      for (int r = 0; r < n; ++r) dst[static_cast<std::ptrdiff_t>(r) * w] = src[r];
    }
    loaded = true;
  }
  void start_block(int w, int h, int y0, int n) {
    loaded = false;
    if (in_use) load(w, h, y0, n);
  }
  void use(int w, int h, int y0, int n) {
    in_use = true;
    if (!loaded) load(w, h, y0, n);
  }
  const std::int32_t* row(int w, int r) const { return rows + static_cast<std::ptrdiff_t>(r) * w; }
};

// The per-row steps of the writers of cell maps: a progress step, then the
// Escape test restricted to the named window (null: never).
struct ProgressThenEscape {
  TesseraHandle progress = nullptr;
  TesseraHandle abort_window = nullptr;

  static bool run(void* self);
  RowHook hook() { return RowHook{&ProgressThenEscape::run, this}; }
};

// Where a writer's last piece lies in its output, so that the scratch
// variable can keep it.
struct WriteResult {
  bool finished = true;  // false: the row hook asked to stop
  bool any_piece = false;
  std::size_t last_begin = 0, last_end = 0;
};

// Copies the last piece and a NUL into scratch (which was checked to hold the
// longest piece); nothing when no piece was written.
void keep_last_piece(const WriteResult& r, const TextSink& out, char* scratch);

// ---------------------------------------------------------------------------
// Merged-cell table art

// Parameter positions of Convert_TableArt, 0-based in fetch order.
enum TableArtParam : int {
  kTableArtParamArray,
  kTableArtColours,
  kPlanAColspan,
  kPlanARowspan,
  kPlanBRowspan,
  kPlanBColspan,
  kHorizontalRunMap,
  kVerticalRunMap,
  kColourIndexMap,
  kColspanOnlyMap,
  kRowspanOnlyMap,
  kPlanCColspan,
  kPlanCRowspan,
  kPlanDRowspan,
  kPlanDColspan,
  kClassRanks,
  kColourCounts,
  kTableArtScratch,
  kTableArtOutput,
  kRowPrefixText,
  kCellTagText,
  kQuoteText,
  kDigitAlphabet,
  kLetterAlphabet,
  kTableArtParamCount,
};

// Where a width (height) attribute goes and what span sizes it.
enum class SizeRule : std::uint8_t {
  kBySpan,        // on every cell, sized by the cell's colspan (rowspan)
  kSingle,        // on every cell, the size of one cell
  kFullLineOnly,  // only on the cells of the full row (full column), one cell's size
};

// Which maps a plan reads, named by their parameter positions (0-based; -1:
// none), and where its size attributes go. Plans 1-4 and 6-9; any other plan
// writes every cell unmerged.
struct PlanLayout {
  int governing = -1;  // a cell whose value here is 0 is covered and writes nothing
  int colspan = -1;
  int rowspan = -1;
  SizeRule width = SizeRule::kSingle;
  SizeRule height = SizeRule::kSingle;
};
PlanLayout plan_layout(std::int32_t plan);

// The parameter array of Convert_TableArt, 28 elements.
inline constexpr std::size_t kTableArtFieldCount = 28;
struct TableArtOptions {
  std::int32_t w = 0, h = 0, plan = 0;
  std::int32_t page_colour = 0;  // cells of exactly this value get no colour
  std::int32_t name_mode = 0, no_hash = 0, class_mode = 0;
  std::int32_t filler = 0, omit_end_tags = 0;
  std::int32_t width_switch = 0, cell_width = 0, height_switch = 0, cell_height = 0;
  std::int32_t corrected = 0, padding = 1, spacing = 2;  // padding and spacing as used
  std::int32_t border = 0, allowance = 0;                // allowance: Z
  std::int32_t full_row = 0, full_column = 0, class_threshold = 0;
  std::int32_t layout = 0;  // 0..3; any other mode acts as 0
  std::int32_t abort_screen = -1, progress = 0;
};
TableArtOptions table_art_options(const std::int32_t* p);

// The size allowance Z from the border flag b and the allowance inputs c1..c3.
std::int32_t size_allowance(std::int32_t b, std::int32_t c1, std::int32_t c2, std::int32_t c3);

// The width (height) in pixels of a span of n cells of base size: n * base;
// with corrected sizes n * (base + Z + 2 * padding) + (n - 1) * spacing. In 64
// bits; nullopt when the value does not fit in 32 bits.
std::optional<std::int32_t> span_size(const TableArtOptions& o, std::int64_t n, std::int32_t base);

// The fixed texts of one call, formatted once from the options, the row
// prefix, the cell tag and the quote text.
enum TableText : std::size_t {
  kRowOpening,
  kRowClosing,
  kCellHead,  // indent, indent, "<", cell tag
  kCellTail,  // ">", filler, cell end tag, cell line end
  kColspanHead,
  kColspanTail,
  kRowspanHead,
  kRowspanTail,
  kWidthHead,
  kWidthTail,
  kHeightHead,
  kHeightTail,
  kColourHead,
  kColourTail,
  kClassHead,
  kClassTail,
  kTableClosing,     // after the last row, unless layout mode 3
  kDocumentClosing,  // after that, unless end tags are omitted
  kTableTextCount,
};
struct TableArtStrings {
  std::string_view row_prefix, cell_tag, quote;
};
struct TableArtTexts {
  std::string_view text[kTableTextCount];
  std::string_view operator[](std::size_t k) const { return text[k]; }
};
// Bytes the texts take; make_table_art_texts formats them into a store of
// that many bytes.
std::size_t table_art_texts_size(const TableArtOptions& o, const TableArtStrings& s);
TableArtTexts make_table_art_texts(const TableArtOptions& o, const TableArtStrings& s, char* store);

// What the rows read. The plan's maps are null when the plan has none; the
// census arrays and the alphabets are read only for the cells that need them.
struct TableArtMaps {
  IntArray colour, governing, colspan, rowspan;
  IntArray index, ranks, counts;
  TextInput digits, letters;  // class alphabets
};

struct TableArtJob {
  TableArtOptions options;
  PlanLayout plan;
  TableArtTexts texts;
  TableArtMaps maps;
};

struct TableArtSize {
  std::int32_t status = 0;  // 0, or -2 when a map, index, rank or size does not fit
  std::uint64_t appended = 0;
  std::uint64_t longest_piece = 0;
};

// Working memory of both passes: the rows of the governing, colour, colspan,
// rowspan and index maps, a block at a time.
inline constexpr int kTableArtBlockedMaps = 5;
inline std::size_t table_art_block_ints(const TableArtOptions& o) { return block_ints(o.w, o.h, kTableArtBlockedMaps); }

// The counting pass: what write_table_art will append and its longest piece.
// It refuses (-2) a map read here that holds fewer than W x H elements, a
// colour index outside the index map's census arrays (negative, or beyond a
// known length) for a cell whose class is decided, a negative or unnameable
// rank for a cell that gets a class, an alphabet without an end, and a width
// or height attribute that does not fit in 32 bits. blocks: working memory of
// table_art_block_ints elements.
TableArtSize measure_table_art(const TableArtJob& job, std::int32_t* blocks);

// Appends the rows of the table to out, then the table and document closings,
// and terminates the text. For each row y = 0..H-1: the row opening; for each
// column x = 0..W-1 whose governing value is not 0: indent, indent, "<", the
// cell tag, the attributes colspan (>= 2), rowspan (>= 2), width, height (by
// the plan and the switches, which must be 1) and colour (none for the page
// colour; a class when the class mode is set and the colour's count reaches
// the threshold; else bgcolor with "#" or a name), ">", the filler, the cell
// end tag and the cell line end; the row closing; then after_row, which may
// stop the walk (the text so far stays, terminated). Colours compare as whole
// values; colour text is made from the three low bytes. Requires
// measure_table_art(job).status == 0 and room for all of it.
WriteResult write_table_art(const TableArtJob& job, std::int32_t* blocks, TextSink& out, RowHook after_row);

}  // namespace tessera::tableart
