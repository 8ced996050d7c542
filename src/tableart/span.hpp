// Span maps: merge plans for merged-cell table art, computed from a colour
// map. A span map holds, per cell, the span (1 or more) of the table cell that
// starts there, or 0 for a cell covered by another one. A colspan map and a
// rowspan map together make a plan.
#pragma once

#include <cstdint>
#include <optional>

#include "host/frame.hpp"
#include "host/text_rows.hpp"
#include "tableart/cell_map.hpp"

namespace tessera::tableart {

// A horizontal run never exceeds this many cells; runs are cut into pieces of
// this length counted from the right end. Vertical runs have no limit.
inline constexpr std::int32_t kHorizontalRunLimit = 1000;

// The maps of Span_Check; all share the colour map's W and H (both >= 1).
struct SpanPlanMaps {
  ConstCellMap colour;
  CellMap a_colspan;  // plan A: horizontal runs merged downwards
  CellMap a_rowspan;
  CellMap b_rowspan;  // plan B: vertical runs merged sideways
  CellMap b_colspan;
  CellMap horizontal_runs;  // colspan-only plan
  CellMap vertical_runs;    // rowspan-only plan
};

// Writes every map of m from m.colour (cells match when their whole values are
// equal):
// 1. horizontal runs, scanned from the right end of each row: the run length
//    is stored in the run's leftmost cell and 0 in the others of the run, in
//    the plan A colspan map and the horizontal run map; a run of
//    kHorizontalRunLimit cells ends, and the next equal cell on its left
//    starts a new one. Plan A rowspan and plan B colspan start as all 1.
// 2. plan A: from the second row from the bottom up to the top, a cell whose
//    colour and plan A colspan equal those of the cell below takes the
//    rowspan below plus 1 (0 when its own colspan is 0, a covered cell), and
//    the cell below gets colspan and rowspan 0; a column of equal runs
//    collapses into its top run.
// 3. vertical runs from the bottom of each column, without limit, in the plan
//    B rowspan map and the vertical run map.
// 4. plan B: from the second column from the right to the left, a cell whose
//    colour and plan B rowspan equal those of the cell on its right takes the
//    colspan on its right plus 1 (0 when its rowspan is 0), and the cell on
//    the right gets rowspan and colspan 0; no limit.
// Within each pass rows (passes 1, 4) or columns (passes 2, 3) are
// independent, so the passes walk the maps in memory order, column by column,
// and split over the workers by row ranges (passes 1, 4) or column ranges
// (passes 2, 3); every worker count writes the same maps.
void make_span_plans(const SpanPlanMaps& m);

// The maps of Not_Span_Check; all share the colour map's W and H (both >= 1).
struct FullLinePlanMaps {
  ConstCellMap colour;
  ConstCellMap horizontal_runs;  // read
  ConstCellMap vertical_runs;    // read
  CellMap colspan_only;          // the horizontal runs with a full row of single cells
  CellMap rowspan_only;          // the vertical runs with a full column of single cells
  CellMap c_colspan;             // plan C: horizontal runs merged downwards, sparing the full row and column
  CellMap c_rowspan;
  CellMap d_rowspan;  // plan D: vertical runs merged sideways, sparing the full row and column
  CellMap d_colspan;
};

// The full row: the first row (smallest y) with the most cells of positive
// value in the horizontal run map; nullopt when no row has a positive cell.
std::optional<int> choose_full_row(ConstCellMap horizontal_runs);

// The full column: the first column (smallest x) with the most cells of
// positive value in the vertical run map; nullopt when no column has one.
std::optional<int> choose_full_column(ConstCellMap vertical_runs);

// Where the chosen indexes go: each pointer is written only when non-null
// (the index was chosen from the maps rather than kept), the full row after
// the first pass and the full column after the second.
struct FullLineOutputs {
  std::int32_t* full_row = nullptr;
  std::int32_t* full_column = nullptr;
};

// Writes every map of m with full_row in 0..H-1 and full_column in 0..W-1:
// 1. the colspan-only map copies the horizontal run map; plan C rowspan is all 1;
// 2. the rowspan-only map copies the vertical run map; plan D colspan is all 1;
//    the colspan-only map gets 1 on the whole full row;
// 3. the rowspan-only map gets 1 on the whole full column; plan C colspan holds
//    horizontal runs from the right end of each row, limited to
//    kHorizontalRunLimit, that never include a cell of the full column; the
//    full row is all 1;
// 4. plan C vertical merge as plan A's, skipping the full column and every
//    pair of rows that includes the full row;
// 5. plan D rowspan holds vertical runs from the bottom, without limit, that
//    never include a cell of the full row; the full column is all 1;
// 6. plan D horizontal merge as plan B's, skipping the full row and every pair
//    of columns that includes the full column.
// Every cell of the full row and of the full column ends with colspan 1 and
// rowspan 1 in plans C and D.
void make_full_line_plans(const FullLinePlanMaps& m, int full_row, int full_column, FullLineOutputs out);

// The maps of one plan at a time, each equal to what Span_Check or
// Not_Span_Check writes to it, so that a caller comparing plans holds only
// the maps of the plans in hand. All share the colour map's W and H (>= 1).
//
// The horizontal (vertical) run map of Span_Check.
void make_horizontal_runs(ConstCellMap colour, CellMap runs);
void make_vertical_runs(ConstCellMap colour, CellMap runs);
// Plan A from the horizontal runs; plan B from the vertical runs.
void make_plan_a(ConstCellMap colour, ConstCellMap horizontal_runs, CellMap a_colspan, CellMap a_rowspan);
void make_plan_b(ConstCellMap colour, ConstCellMap vertical_runs, CellMap b_rowspan, CellMap b_colspan);
// The single-direction maps of Not_Span_Check with their full row (column).
void make_colspan_only(ConstCellMap horizontal_runs, int full_row, CellMap colspan_only);
void make_rowspan_only(ConstCellMap vertical_runs, int full_column, CellMap rowspan_only);
// Plans C and D of Not_Span_Check, sparing the full row and column.
void make_plan_c(ConstCellMap colour, int full_row, int full_column, CellMap c_colspan, CellMap c_rowspan);
void make_plan_d(ConstCellMap colour, int full_row, int full_column, CellMap d_rowspan, CellMap d_colspan);

}  // namespace tessera::tableart

namespace tessera {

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

}  // namespace tessera
