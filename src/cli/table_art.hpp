// `tessera table-art`: a picture to a complete HTML page of table art.
//
// By default the page is made the way a script makes it, command by command
// through the runtime: Get_Color, Span_Check and Not_Span_Check, Most_Color,
// sort_val and Class_Count_DA, Convert_TableArt for the rows and, with
// classes, Convert_Selector for the style sheet. --direct writes the page with
// Convert_TableArt_Direct instead.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/pipeline.hpp"
#include "tableart/merged.hpp"

namespace tessera::cli {

inline constexpr int kAutoPlan = -1;                           // the smallest page a browser draws exactly
inline constexpr int kUnmergedPlan = tableart::kUnmergedPlan;  // every cell written

// The class mode, class threshold and layout when no option gives them: the
// ones of the smallest page a browser draws exactly.
inline constexpr int kAutoForm = -1;
// The quote text when no option gives one: none, which every attribute value
// of the table allows.
inline constexpr const char* kAutoQuote = "auto";
// The form the parameter array describes for options left to the choice: no
// classes, a threshold of 4, a line a row, end tags, double quotes.
inline constexpr int kPlainClassThreshold = 4;

struct TableArtOptions {
  std::string input;    // empty: the sample picture
  std::string output;   // "-": standard output
  int cell = 1;         // cell size in CSS pixels
  int filler = 0;       // 0 nothing, 1 line break, 2 non-breaking space, 3 nested table
  bool border = false;  // nested table with border="0"
  bool direct = false;  // Convert_TableArt_Direct; the options below do not apply

  int plan = kAutoPlan;  // one of tableart::kMergePlans, kUnmergedPlan or kAutoPlan
  Reduction reduction;
  int names = 0;  // colour names: 0 none, 2 the full table, other the basic table
  bool no_hash = false;
  // The page's form: each of these given by an option is kept; the others
  // (kAutoForm, kAutoQuote, neither end-tag flag) are chosen with the plan,
  // as the smallest page a browser draws exactly.
  int classes = kAutoForm;  // 0 none, 1 class names in base 37, 2 in base 101
  int class_threshold = kAutoForm;
  bool omit_end_tags = false;  // end tags left out
  bool end_tags = false;       // end tags written
  int layout = kAutoForm;      // 0 a line a row, 1 one line, 2 a line a cell, 3 a table a row
  std::string quote = kAutoQuote;
  bool corrected = false;  // cell sizes corrected for padding and spacing
  std::optional<int> padding, spacing;
  int threads = 1;  // the plans --plan auto compares are counted this many at a time
  // The largest page (with its NUL) held in a script variable; a larger one
  // is written to its file row by row. At most 2^31 - 1, a variable's limit.
  std::uint64_t variable_limit = 0x7FFFFFFF;

  // Fitting and the preview (cli/fit.hpp): the largest page in bytes (0: no
  // limit) and the file the drawn picture goes to (empty: none).
  std::uint64_t max_bytes = 0;
  std::string preview;
  // Set by the fitting: the picture converted instead of the input file, and
  // where the size of a page chosen but not written goes (nullptr: the page
  // is written).
  const io::Picture* picture = nullptr;
  std::uint64_t* counted = nullptr;
};

// The padding and spacing of the table, and whether the cell sizes are
// corrected for them: with --padding or --spacing (or --corrected) the sizes
// are corrected and the padding defaults to 1, the spacing to 2; otherwise
// both are 0.
struct CellBox {
  bool corrected = false;
  int padding = 0;
  int spacing = 0;
};
CellBox cell_box(const TableArtOptions& o);

// Width of the table in pixels: W cells of the cell size, or with corrected
// sizes W cells of cell size + 2 x padding and W + 1 spacings.
std::int64_t table_width(const TableArtOptions& o, int w);

// The parameter array of Convert_TableArt for one plan. Options left to the
// choice count as the plain form (see kPlainClassThreshold).
std::vector<std::int32_t> table_art_params(const TableArtOptions& o, int w, int h, int plan, std::int32_t page_colour,
                                           std::int32_t full_row, std::int32_t full_column);

// The maps a plan reads, by variable name (nullptr: none), as the library's
// plan layout names them. Plans other than tableart::kMergePlans read none:
// every cell is written.
struct PlanMapNames {
  const char* governing = nullptr;  // 0: a covered cell, written by no tag
  const char* colspan = nullptr;
  const char* rowspan = nullptr;
};
PlanMapNames plan_map_names(int plan);

// The maps themselves, W x H column by column (empty: none).
struct PlanMaps {
  std::span<const std::int32_t> governing, colspan, rowspan;
};
PlanMaps plan_maps(Runtime& rt, int plan);

// Cells the plan writes: W x H for the unmerged table, else the cells whose
// governing value is not 0.
std::int64_t plan_cells(int w, int h, const PlanMaps& maps);

// Whether a browser draws the plan's table with every cell at its size.
// Browsers size a spanned cell from the columns and rows that hold cells of
// their own: plans 6 to 9 keep a full row and column of single cells for
// that, and the unmerged table has nothing else; plans 1 to 4 are exact only
// when every column holds an uncovered cell of colspan 1 and every row one of
// rowspan 1. In layout 3 every row is a table of its own, which no rowspan
// crosses and no full row sizes: only plan 1 and the unmerged table are exact
// there. why says what is missing.
struct PlanCheck {
  bool exact = true;
  std::string why;
};
PlanCheck check_plan(int plan, int layout, int w, int h, const PlanMaps& maps);

// The plans --plan auto compares, in this order: those of
// tableart::kMergePlans that check_plan finds exact, then the unmerged table.
std::vector<int> auto_plans(int layout, int w, int h, const std::function<PlanMaps(int)>& maps_of);

// The form of a page: what the choice decides besides the plan.
struct PageForm {
  int plan = kUnmergedPlan;
  int classes = 0;
  int class_threshold = kPlainClassThreshold;
  int layout = 0;
  bool omit_end_tags = false;
  std::string quote = "\"";
};

// The options with the form's choices in place of those left to it.
TableArtOptions with_form(const TableArtOptions& o, const PageForm& form);

// The form in words for the summary, e.g. "plan 8 (auto), classes 1 from 3
// cells, layout 1, end tags omitted, no quotes"; "(auto)" marks a plan that
// was chosen.
std::string describe_form(const TableArtOptions& o, const PageForm& form);

// Runs the conversion; returns the process exit code.
int run_table_art(const TableArtOptions& options);

}  // namespace tessera::cli
