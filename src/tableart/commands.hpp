// Table-art commands.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/text_rows.hpp"

namespace tessera {

inline constexpr FieldDesc kConvertTableArtDirectFields[] = {
    kSourceScreenField,
    {"columns", "pixels of each row converted, from the left edge; 1..width", Role::Size},
    {"rows", "pixel rows converted, from the bottom; 1..height, or <= 0 for the document tail only", Role::Size},
    kCellFillerField,
    {"border", "with filler 3: non-zero adds border=\"0\" to the nested table"},
    kProgressField,
};

inline constexpr ParamDesc kConvertTableArtDirectParams[] = {
    {Fetch::Variable,
     Role::ParamArray,
     0,
     "params",
     "parameter array of six integers",
     {},
     kConvertTableArtDirectFields},
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; holds the document tail afterwards"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the rows and the tail are appended to it"},
};

std::int32_t Convert_TableArt_Direct(HostInfo* host);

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

inline constexpr ParamDesc kSpanCheckParams[] = {
    kMapWidthOrParam,
    kMapHeightOrParam,
    kColourMapParam,
    {Fetch::Variable, Role::MapOutput, 0, "a_colspan", "plan A colspan map (written; governs plan A)"},
    {Fetch::Variable, Role::MapOutput, 0, "a_rowspan", "plan A rowspan map (written)"},
    {Fetch::Variable, Role::MapOutput, 0, "b_rowspan", "plan B rowspan map (written; governs plan B)"},
    {Fetch::Variable, Role::MapOutput, 0, "b_colspan", "plan B colspan map (written)"},
    {Fetch::Variable, Role::MapOutput, 0, "h_runs",
     "horizontal run map (written; colspan only, runs of at most 1000 cells)"},
    {Fetch::Variable, Role::MapOutput, 0, "v_runs", "vertical run map (written; rowspan only)"},
};

std::int32_t Span_Check(HostInfo* host);

inline constexpr ParamDesc kNotSpanCheckParams[] = {
    kMapWidthOrParam,
    kMapHeightOrParam,
    {Fetch::Variable, Role::MapOutput, 0, "full_row",
     "full row (written: the row index chosen; kept when no row holds a run)"},
    {Fetch::Variable, Role::MapOutput, 0, "full_column",
     "full column (written: the column index chosen; kept when no column holds a run)"},
    kColourMapParam,
    {Fetch::Variable, Role::MapInput, 0, "h_runs", "horizontal run map (read; normally h_runs of Span_Check)"},
    {Fetch::Variable, Role::MapInput, 0, "v_runs", "vertical run map (read; normally v_runs of Span_Check)"},
    {Fetch::Variable, Role::MapOutput, 0, "colspan_only", "colspan-only map with a full row of single cells (written)"},
    {Fetch::Variable, Role::MapOutput, 0, "rowspan_only",
     "rowspan-only map with a full column of single cells (written)"},
    {Fetch::Variable, Role::MapOutput, 0, "c_colspan", "plan C colspan map (written; governs plan C)"},
    {Fetch::Variable, Role::MapOutput, 0, "c_rowspan", "plan C rowspan map (written)"},
    {Fetch::Variable, Role::MapOutput, 0, "d_rowspan", "plan D rowspan map (written; governs plan D)"},
    {Fetch::Variable, Role::MapOutput, 0, "d_colspan", "plan D colspan map (written)"},
};

std::int32_t Not_Span_Check(HostInfo* host);

inline constexpr ParamDesc kMostColorParams[] = {
    {Fetch::IntOr, Role::Option, 0, "mask_mode",
     "below 1 every cell is counted; 1 or more only cells whose mask is non-zero"},
    kMapWidthParam,
    kMapHeightParam,
    kColourMapParam,
    {Fetch::Variable, Role::MapOutput, 0, "indexes", "colour index map (written for every counted cell)"},
    {Fetch::Variable, Role::MapOutput, 0, "counts", "colour counts (added to; the script clears it first)"},
    {Fetch::Variable, Role::MapInput, 0, "mask", "mask map (read only in mask mode)"},
    {Fetch::Variable, Role::TextOutput, 0, "table",
     "colour table (written): the colour text of index i at bytes 8i to 8i+6"},
};

std::int32_t Most_Color(HostInfo* host);

}  // namespace tessera
