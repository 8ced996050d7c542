// The steps that table art and font art share, each one library command called
// through the runtime exactly as a script would call it, leaving its results
// in named script variables for the next step:
//
//   Get_Color      the picture, its colours reduced, as a colour map
//   Most_Color     an index per distinct colour, the counts, the colour table
//   sort_val, Class_Count_DA, sort_bye
//                  the colours ranked by count: the most used one is the page
//                  colour, the next ones get the shortest class names
//
// The span maps are the maps Span_Check and Not_Span_Check write, made with
// the library's span kernels one plan at a time (span_maps below), so that
// the tool holds only the maps of the plans it is comparing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tessera/runtime.hpp>

#include "cli/picture_io.hpp"
#include "fontart/selector.hpp"
#include "host/params.hpp"

namespace tessera::cli {

// The screen the picture is read into and the active screen Get_Color writes.
inline constexpr int kSourceScreen = 3;
inline constexpr int kActiveScreen = 1;
// The handle the tool's progress bar answers to.
inline constexpr std::int32_t kProgressWindow = 0x7001;

// Names of the script variables the steps leave behind.
namespace var {
inline constexpr const char* kColours = "colours";  // colour map, W x H
inline constexpr const char* kAColspan = "a_colspan";
inline constexpr const char* kARowspan = "a_rowspan";
inline constexpr const char* kBRowspan = "b_rowspan";
inline constexpr const char* kBColspan = "b_colspan";
inline constexpr const char* kHRuns = "h_runs";
inline constexpr const char* kVRuns = "v_runs";
inline constexpr const char* kFullRow = "full_row";
inline constexpr const char* kFullColumn = "full_column";
inline constexpr const char* kColspanOnly = "colspan_only";
inline constexpr const char* kRowspanOnly = "rowspan_only";
inline constexpr const char* kCColspan = "c_colspan";
inline constexpr const char* kCRowspan = "c_rowspan";
inline constexpr const char* kDRowspan = "d_rowspan";
inline constexpr const char* kDColspan = "d_colspan";
inline constexpr const char* kIndexes = "indexes";  // colour index per cell
inline constexpr const char* kCounts = "counts";    // cells per colour index
inline constexpr const char* kTable = "table";      // colour text per index, 8-byte slots
inline constexpr const char* kMask = "mask";
inline constexpr const char* kSorted = "sorted";  // the counts, most used first
inline constexpr const char* kTally = "tally";
inline constexpr const char* kThresholds = "thresholds";
inline constexpr const char* kRanks = "ranks";      // rank per colour index
inline constexpr const char* kByRank = "by_rank";   // colour text per rank, 8-byte slots
inline constexpr const char* kDigits = "digits";    // class digit alphabet
inline constexpr const char* kLetters = "letters";  // class first-letter alphabet
}  // namespace var

// Colour reduction: a colour mode of Get_Color (0 keeps colours exact) and its
// dither method (0 plain, 1 ordered, 2 error diffusion).
struct Reduction {
  int mode = 0;
  int dither = 0;
};

// Whether mode is 0 or one of the colour modes Get_Color reduces by.
bool is_colour_mode(int mode);

// The numbers is_colour_mode accepts, in words: "0, 1, 216, 2, 4, 8 to 13, 3,
// 5, 6 or 7" (a run of four or more consecutive numbers as a range).
std::string colour_mode_list();

// A parameter array filled by field name: a.set<"plan">(3); the fields not
// set are 0.
template <const auto& kFields>
struct FieldArray {
  std::vector<std::int32_t> values = std::vector<std::int32_t>(std::size(kFields), 0);

  template <Name N>
  void set(std::int32_t value) {
    values[field_index(kFields, N.view())] = value;
  }
};

// The tool's variable for a parameter row whose name it does not share.
struct VariableFor {
  std::string_view row;
  const char* variable;
};

// The tool's variable for row k of a command's table: named after the row,
// or as renamed.
std::string variable_for(std::span<const ParamDesc> table, std::size_t k, std::span<const VariableFor> renamed = {});

// The arguments of a command whose parameters are all variables, in fetch
// order, one variable_for each row.
std::vector<Arg> variable_args(std::span<const ParamDesc> table, std::span<const VariableFor> renamed = {});

// The art writers append to the variable "page"; their other variables are
// named after their rows.
inline constexpr VariableFor kPageVariable[] = {{"output", "page"}};

// The variables of the style-sheet commands: the parameter array "selector",
// the rules appended to "rules", the last rule in "rule", the colour table by
// rank and the class name in "class_name".
inline constexpr VariableFor kRuleVariables[] = {
    {"params", "selector"}, {"scratch", "rule"}, {"output", "rules"}, {"table", var::kByRank}};

// Sizes "rules", "rule" and "class_name" for the rules of ranks 1..count, by
// the library's count of what Convert_Selector or Convert_Selector_FA writes
// from the colour table by rank and the class alphabets.
void size_rule_variables(Runtime& rt, const fontart::SelectorRules& rules, std::int32_t count);

// The class-name alphabets of a class mode (1: base 37; any other non-zero
// value: base 101). Every character is valid in a CSS class name without
// escaping, and no first letter is a digit or "-", so every name is a valid
// identifier:
//   base 37:  digits  0-9 a-z -                 letters  a-z _
//   base 101: digits  0-9 a-z A-Z - _ and 37 Latin-1 letters (bytes C0..D6, D8..E5)
//             letters a-z A-Z _ and the same 37 Latin-1 letters
// The Latin-1 letters are single bytes, so a page with base-101 names is
// declared windows-1252 (page_charset).
struct ClassAlphabets {
  std::string_view digits;
  std::string_view letters;
};
ClassAlphabets class_alphabets(int class_mode);

// The charset a page declares: "windows-1252" when its class names use the
// Latin-1 letters, otherwise "utf-8".
std::string_view page_charset(int class_mode);

// The picture file, or the tool's sample picture when input is empty; title
// is the file name. nullopt with error set when it cannot be read.
std::optional<io::Picture> read_input(const std::string& input, std::string& title, std::string& error);

// Calls a command whose regular status is 0; any other status is a failure,
// reported in error with the command's name and the status's meaning.
bool call_done(Runtime& rt, std::string_view command, const std::vector<Arg>& args, std::string& error);

// The message for a command that returned status.
std::string command_failed(std::string_view command, std::int32_t status);

// Get_Color: the picture goes to the source screen, an active screen of the
// same size is made, and the colour map (var::kColours) receives the reduced
// colours, column by column with the top row first.
bool reduce_colours(Runtime& rt, const io::Picture& picture, Reduction reduction, std::string& error);

// The span maps, each in the variable of its name: the map Span_Check or
// Not_Span_Check writes there. A map not made (or released) is an empty
// array: a call passes it, and a plan that does not read it costs nothing. A
// released map's block is kept as a spare for the next map made, so that
// comparing plans does not take fresh memory for each one.
struct SpanMaps {
  Runtime& rt;
  int w = 0, h = 0;
  std::vector<std::string> spares;  // variables holding released maps' blocks
  int named = 0;                    // spares named so far
};

// All twelve map variables empty.
void clear_span_maps(SpanMaps& s);

// The horizontal and (with vertical) the vertical run maps (var::kHRuns,
// var::kVRuns), which the plans 1, 2, 6 and 7 and the full row and column are
// made from; the horizontal runs are also font art's character counts.
void make_run_maps(SpanMaps& s, bool vertical = true);

// The full row and column as Not_Span_Check chooses them from the run maps,
// each 0 when no line holds a run (the index the tool passes it); also in
// var::kFullRow and var::kFullColumn.
struct FullLines {
  std::int32_t row = 0, column = 0;
};
FullLines choose_full_lines(SpanMaps& s);

// The maps of a merge plan (its governing, colspan and rowspan maps, as
// plan_layout names them; plans 1, 2, 6 and 7 need the run maps made first).
void make_plan_maps(SpanMaps& s, int plan, FullLines lines);

// The span map variables a plan reads (none for the unmerged table).
std::vector<const char*> plan_map_variables(int plan);

// Every span map variable.
inline constexpr const char* kSpanMapVariables[] = {
    var::kAColspan,    var::kARowspan,    var::kBRowspan, var::kBColspan, var::kHRuns,    var::kVRuns,
    var::kColspanOnly, var::kRowspanOnly, var::kCColspan, var::kCRowspan, var::kDRowspan, var::kDColspan};

// Makes a span map variable an empty array again, its block a spare.
void release_span_map(SpanMaps& s, const char* name);

// Frees the spares.
void drop_spares(SpanMaps& s);

// Number of distinct values in a colour map (24-bit colours).
std::int32_t distinct_colours(std::span<const std::int32_t> colours);

// Most_Color on the colour map: var::kIndexes, var::kCounts and var::kTable,
// sized for its `colours` distinct colours (distinct_colours), which the
// command must find.
bool take_census(Runtime& rt, int w, int h, std::int32_t colours, std::string& error);

// The thresholds Class_Count_DA tallies against: element j is j for j = 1..42
// (element 0 is not read).
inline constexpr int kTallyThresholds = 42;

// What the ranking tells the writers.
struct Ranking {
  std::int32_t page_colour = 0;  // the colour of rank 0, the most used: its cells carry no colour
  std::int32_t classed = 0;      // ranks 0 .. classed - 1 reach the class threshold
};

// sort_val on a copy of the counts, most used first; Class_Count_DA: the rank
// map (var::kRanks), the colour table by rank (var::kByRank) and the tally;
// sort_bye. classed comes from the tally for thresholds up to 42.
bool rank_colours(Runtime& rt, std::int32_t colours, std::int32_t class_threshold, Ranking& ranking,
                  std::string& error);

// The colour value of a six-digit colour text; nullopt when it is not one.
std::optional<std::int32_t> colour_of_text(std::string_view text);

}  // namespace tessera::cli
