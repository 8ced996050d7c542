// Merged-cell table art: the rows of an HTML table written from prepared cell
// maps (a colour map, the span maps of a merge plan, the colour census), with
// colspan, rowspan, width and height attributes and each cell's colour as a
// bgcolor attribute, a colour name or a CSS class. A counting pass measures
// the text and checks every value it depends on; the writing pass is the same
// walk with a writing sink (host/format.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <tessera/abi.h>

#include "host/format.hpp"
#include "host/frame.hpp"
#include "host/row_hook.hpp"
#include "host/text.hpp"
#include "host/text_rows.hpp"
#include "tableart/cell_map.hpp"

namespace tessera {

inline constexpr FieldDesc kConvertTableArtFields[] = {
    kMapWidthField,
    {"height", "H, rows of the maps", Role::Size},
    {"plan",
     "1 h_runs, 2 v_runs, 3 plan A, 4 plan B, 6 colspan_only, 7 rowspan_only, 8 plan C, 9 plan D; other unmerged"},
    {"page_colour", "cells of exactly this colour value get no colour attribute", Role::Colour},
    kNameModeField,
    kNoHashField,
    {"class_mode", "0 colour attributes only; 1 class names in base 37; other class names in base 101"},
    kCellFillerField,
    {"omit_end_tags", "non-zero leaves out the cell and row end tags and the closing body and html tags"},
    {"width_switch", "width attributes only when 1"},
    {"cell_width", "cell width in pixels", Role::Size},
    {"height_switch", "height attributes only when 1"},
    {"cell_height", "cell height in pixels", Role::Size},
    {"corrected", "non-zero adds allowance, padding and spacing to the sizes"},
    {"padding_given", "non-zero: cell_padding is the padding; 0: padding 1"},
    {"cell_padding", "cell padding in pixels", Role::Size},
    {"spacing_given", "non-zero: cell_spacing is the spacing; 0: spacing 2"},
    {"cell_spacing", "cell spacing in pixels", Role::Size},
    {"border", "non-zero adds border 0 to the nested filler table; also an allowance input"},
    {"allowance_1", "allowance input 1"},
    {"allowance_2", "allowance input 2"},
    {"allowance_3", "allowance input 3"},
    {"full_row", "the row whose cells carry the width attributes in plans 6, 8, 9", Role::Position},
    {"full_column", "the column whose cells carry the height attributes in plans 7, 8, 9", Role::Position},
    kClassThresholdField,
    {"layout", "0 one line a row; 1 one line in all; 2 a line a cell, indented; 3 a table a row; other as 0"},
    kAbortScreenField,
    kProgressField,
};

inline constexpr ParamDesc kConvertTableArtParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of 28 integers", {}, kConvertTableArtFields},
    kColourMapParam,
    {Fetch::Variable, Role::MapInput, 0, "a_colspan", "plan A colspan map (plan 3)"},
    {Fetch::Variable, Role::MapInput, 0, "a_rowspan", "plan A rowspan map (plan 3)"},
    {Fetch::Variable, Role::MapInput, 0, "b_rowspan", "plan B rowspan map (plan 4)"},
    {Fetch::Variable, Role::MapInput, 0, "b_colspan", "plan B colspan map (plan 4)"},
    {Fetch::Variable, Role::MapInput, 0, "h_runs", "horizontal run map (plan 1)"},
    {Fetch::Variable, Role::MapInput, 0, "v_runs", "vertical run map (plan 2)"},
    kClassIndexesParam,
    {Fetch::Variable, Role::MapInput, 0, "colspan_only", "colspan-only map with a full row (plan 6)"},
    {Fetch::Variable, Role::MapInput, 0, "rowspan_only", "rowspan-only map with a full column (plan 7)"},
    {Fetch::Variable, Role::MapInput, 0, "c_colspan", "plan C colspan map (plan 8)"},
    {Fetch::Variable, Role::MapInput, 0, "c_rowspan", "plan C rowspan map (plan 8)"},
    {Fetch::Variable, Role::MapInput, 0, "d_rowspan", "plan D rowspan map (plan 9)"},
    {Fetch::Variable, Role::MapInput, 0, "d_colspan", "plan D colspan map (plan 9)"},
    kClassRanksParam,
    kClassCountsParam,
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; holds the last piece formatted"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the rows and closings are appended to it"},
    {Fetch::Variable, Role::TextInput, 0, "row_prefix", "text written at the start of every row, before the row tag"},
    {Fetch::Variable, Role::TextInput, 0, "cell_tag", "cell element name, normally td"},
    kQuoteParam,
    kClassDigitsParam,
    kClassLettersParam,
};
static_assert(std::size(kConvertTableArtFields) == 28 && std::size(kConvertTableArtParams) == 24,
              "the counts the meanings state");

std::int32_t Convert_TableArt(HostInfo* host);

}  // namespace tessera

namespace tessera::tableart {

// Position of a parameter of Convert_TableArt in its table, by name.
consteval int table_art_param(std::string_view name) {
  return static_cast<int>(param_index(kConvertTableArtParams, name));
}

// Where a width (height) attribute goes and what span sizes it.
enum class SizeRule : std::uint8_t {
  kBySpan,        // on every cell, sized by the cell's colspan (rowspan)
  kSingle,        // on every cell, the size of one cell
  kFullLineOnly,  // only on the cells of the full row (full column), one cell's size
};

// Which maps a plan reads, named by their parameter positions (0-based; -1:
// none), and where its size attributes go. Plans 1-4 and 6-9 (kMergePlans);
// any other plan writes every cell unmerged.
struct PlanLayout {
  int governing = -1;  // a cell whose value here is 0 is covered and writes nothing
  int colspan = -1;
  int rowspan = -1;
  SizeRule width = SizeRule::kSingle;
  SizeRule height = SizeRule::kSingle;
};
PlanLayout plan_layout(std::int32_t plan);

// The plans that merge cells, in their number order; kUnmergedPlan (as every
// other number) writes every cell.
inline constexpr std::int32_t kMergePlans[] = {1, 2, 3, 4, 6, 7, 8, 9};
inline constexpr std::int32_t kUnmergedPlan = 0;
inline bool is_merge_plan(std::int32_t plan) { return plan_layout(plan).governing >= 0; }

// The parameter array of Convert_TableArt, one element per field.
inline constexpr std::size_t kTableArtFieldCount = std::size(kConvertTableArtFields);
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
// The options of a parameter array of kTableArtFieldCount elements.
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

// The maps a call of a plan reads: array(k) is the integer array passed at
// parameter position k, text(k) the text.
template <typename ArrayAt, typename TextAt>
TableArtMaps table_art_maps(const PlanLayout& plan, ArrayAt array, TextAt text) {
  const auto map = [&](int k) { return k >= 0 ? array(static_cast<std::size_t>(k)) : IntArray{}; };
  return {map(table_art_param("colours")),
          map(plan.governing),
          map(plan.colspan),
          map(plan.rowspan),
          map(table_art_param("indexes")),
          map(table_art_param("ranks")),
          map(table_art_param("counts")),
          text(static_cast<std::size_t>(table_art_param("digits"))),
          text(static_cast<std::size_t>(table_art_param("letters")))};
}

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
  bool stopped = false;  // the count passed its stop_at and ended there (appended is then partial)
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
// or height attribute that does not fit in 32 bits. It reads the maps in
// memory order and takes no working memory.
TableArtSize measure_table_art(const TableArtJob& job);

// The same count, ended (stopped set, status 0) once the text passes
// stop_at bytes, checked after each column: for a caller that needs a text
// only when it is shorter than one it already has. A count that is not
// stopped is exactly measure_table_art's.
TableArtSize measure_table_art(const TableArtJob& job, std::uint64_t stop_at);

// The count of rows first..last - 1 (the cells whose top row is there, with
// their row texts), and the closings only when `closings` is set: the counts
// of consecutive row ranges covering 0..H-1, the last with the closings, add
// up to measure_table_art's (the longest piece is their largest), and when
// one of them refuses so does the whole count. For writers that place row
// ranges side by side.
TableArtSize measure_table_art_rows(const TableArtJob& job, int first, int last, bool closings);

// The same count made by the writer's own walk in writing order (blocks:
// working memory of table_art_block_ints elements): the straightforward form
// that measure_table_art is tested against.
TableArtSize measure_table_art_in_writing_order(const TableArtJob& job, std::int32_t* blocks);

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

// The same count made by `workers` workers (2 or more), worker k over rows
// worker_rows(H, k, workers), each range's count into ranges[k]: their sum,
// or the status of a range that refuses.
TableArtSize measure_table_art_split(const TableArtJob& job, int workers, TableArtSize* ranges);

// The same page written by `workers` workers in the ranges whose counts
// measure_table_art_split gave, each at the offset the ranges before it
// take; blocks[k] is worker k's working memory (table_art_block_ints
// elements) and row_end working memory of H elements. after_row is called on
// the calling thread only, after each row in row order as write_table_art
// calls it (for a row another worker writes, once that worker has written
// its range); a stop ends the text after that row as write_table_art ends
// it. The bytes past the terminator then may hold later rows.
WriteResult write_table_art_split(const TableArtJob& job, int workers, const TableArtSize* ranges,
                                  std::int32_t* const* blocks, std::size_t* row_end, TextSink& out, RowHook after_row);

}  // namespace tessera::tableart
