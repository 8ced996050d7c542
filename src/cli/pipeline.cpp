/*
 * Turns a picture into a colour map, counts and ranks its colours and builds table merge maps,
 * with maps and tables passed on in named script variables. The colour steps build on one another:
 * reduce_colours fills the map, distinct_colours counts its values, take_census sizes its arrays
 * by that count, and rank_colours reads the counts and table left there. size_rule_variables then
 * needs the ranked table and both alphabets in place. The span maps start from the same colour map
 * and share one SpanMaps, whose spare blocks pass from released maps to new ones.
 */
#include "cli/pipeline.hpp"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <limits>
#include <memory>

#include "cli/sample.hpp"
#include "color/mode_list.hpp"
#include "host/parallel.hpp"
#include "host/status.hpp"
#include "tableart/merged.hpp"
#include "tableart/span.hpp"

namespace tessera::cli {
namespace {

// Base 37 and base 101 alphabets (see pipeline.hpp).
constexpr char kDigits37[] = "0123456789abcdefghijklmnopqrstuvwxyz-";
constexpr char kLetters27[] = "abcdefghijklmnopqrstuvwxyz_";
// 64 ASCII characters and 37 Latin-1 letters (23 in C0..D6, 14 in D8..E5). D7 is left out because
// it is the multiplication sign, not a letter.
constexpr char kDigits101[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_"
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6"
    "\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF\xE0\xE1\xE2\xE3\xE4\xE5";
constexpr char kLetters90[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6"
    "\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF\xE0\xE1\xE2\xE3\xE4\xE5";
static_assert(sizeof kDigits37 - 1 == 37 && sizeof kLetters27 - 1 == 27);
static_assert(sizeof kDigits101 - 1 == 101 && sizeof kLetters90 - 1 == 90);

// Takes lower-case digits only, so colour_of_text refuses "FF0000" but reads "ff0000".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool is_colour_mode(int mode) {
  return mode == 0 || std::ranges::find(color::kColourModeNumbers, mode) != std::end(color::kColourModeNumbers);
}

// Walks the table in its own order, without sorting, and joins only neighbours that rise by one.
std::string colour_mode_list() {
  std::vector<std::string> items = {"0"};
  const std::span<const std::int32_t> modes = color::kColourModeNumbers;
  for (std::size_t k = 0; k < modes.size();) {
    std::size_t end = k + 1;
    while (end < modes.size() && modes[end] == modes[end - 1] + 1) ++end;
    if (end - k >= 4) {
      items.push_back(std::to_string(modes[k]) + " to " + std::to_string(modes[end - 1]));
      k = end;
    } else {
      // Only one number is taken, and the rest of the short run is scanned again. For 5, 6, 7 the
      // lengths seen are 3, 2 and 1, so a tail never turns into a range.
      items.push_back(std::to_string(modes[k++]));
    }
  }
  std::string list;
  for (std::size_t k = 0; k < items.size(); ++k)
    list += (k == 0 ? "" : k + 1 == items.size() ? " or " : ", ") + items[k];
  return list;
}

std::string variable_for(std::span<const ParamDesc> table, std::size_t k, std::span<const VariableFor> renamed) {
  const std::string_view row = table[k].name;
  for (const VariableFor& r : renamed)
    if (r.row == row) return r.variable;
  return std::string(row);
}

// The order of the rows must be kept, since the command matches arguments by position.
std::vector<Arg> variable_args(std::span<const ParamDesc> table, std::span<const VariableFor> renamed) {
  std::vector<Arg> args;
  for (std::size_t k = 0; k < table.size(); ++k) args.push_back(Arg::var(variable_for(table, k, renamed)));
  return args;
}

// Mode 0 also gets the base 101 pair here, while page_charset answers "utf-8" for it. The views
// point at static arrays and stay valid for the whole run.
ClassAlphabets class_alphabets(int class_mode) {
  if (class_mode == 1) return {kDigits37, kLetters27};
  return {kDigits101, kLetters90};
}

std::string_view page_charset(int class_mode) { return class_mode != 0 && class_mode != 1 ? "windows-1252" : "utf-8"; }

// The title is set before anything is read, so the caller has it even when reading fails.
std::optional<io::Picture> read_input(const std::string& input, std::string& title, std::string& error) {
  title = input.empty() ? std::string("sample") : std::filesystem::path(input).filename().string();
  return input.empty() ? io::decode_picture(sample_png().data(), sample_png().size(), "sample picture", error)
                       : io::read_picture(input, error);
}

std::string command_failed(std::string_view command, std::int32_t status) {
  return std::string(command) + " returned " + std::to_string(status) + " (" + status_meaning(status) + ")";
}

bool call_done(Runtime& rt, std::string_view command, const std::vector<Arg>& args, std::string& error) {
  const std::int32_t status = rt.call(command, args);
  if (status == kDone) return true;
  error = command_failed(command, status);
  return false;
}

// The alphabets are copied into local strings that outlive the selector_size call, and all reading
// is finished before the three target variables are sized.
void size_rule_variables(Runtime& rt, const fontart::SelectorRules& rules, std::int32_t count) {
  const std::string digits = rt.text(var::kDigits);
  const std::string letters = rt.text(var::kLetters);
  const fontart::SelectorInput in{count, reinterpret_cast<const char*>(rt.bytes(var::kByRank).data()), digits, letters};
  const fontart::SelectorSize size = fontart::selector_size(rules, in);
  rt.text("rules", static_cast<std::size_t>(size.appended) + 1);
  rt.text("rule", size.longest_rule + 1);
  rt.text("class_name", size.longest_name + 1);
}

// The active screen must exist and be selected before Get_Color runs. The map is made without a
// fill, so its cells are not to be relied on after a false return.
bool reduce_colours(Runtime& rt, const io::Picture& picture, Reduction reduction, std::string& error) {
  io::load_into_screen(rt, kSourceScreen, picture);
  rt.add_screen(kActiveScreen, picture.width, picture.height);
  rt.set_active(kActiveScreen);
  // Get_Color writes every cell of the map.
  rt.unfilled_int_array(var::kColours,
                        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  return call_done(
      rt, "Get_Color",
      {Arg::val(kSourceScreen), Arg::val(reduction.mode), Arg::val(reduction.dither), Arg::var(var::kColours)}, error);
}

// Blocks dropped here do not become spares, and spares already held stay as they are.
void clear_span_maps(SpanMaps& s) {
  for (const char* m : kSpanMapVariables) s.rt.int_array(m, 0, 0);
}

// An empty map is left alone, so releasing one twice adds no second spare.
void release_span_map(SpanMaps& s, const char* name) {
  if (s.rt.ints(name).empty()) return;
  // The counter only goes up, even after drop_spares, so a new name cannot match a spare still
  // held.
  std::string spare = "spare_" + std::to_string(s.named++);
  s.rt.rename_variable(name, spare);
  s.spares.push_back(std::move(spare));
  // The rename took the name away; it is made again, empty, for the calls that still pass it.
  s.rt.int_array(name, 0, 0);
}

void drop_spares(SpanMaps& s) {
  for (const std::string& spare : s.spares) s.rt.int_array(spare, 0, 0);
  s.spares.clear();
}

namespace {

// A span map variable of W x H cells, to be written whole by a kernel: a
// spare's block when there is one.
tableart::CellMap new_map(SpanMaps& s, const char* name) {
  const std::size_t cells = static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h);
  // A spare is taken without comparing its size, so w and h must not change while spares are held.
  // Its old values are still in it, which is why the kernel has to write every cell.
  if (!s.spares.empty()) {
    s.rt.rename_variable(s.spares.back(), name);
    s.spares.pop_back();
    return {s.rt.ints(name).data(), s.w, s.h};
  }
  return {s.rt.unfilled_int_array(name, cells), s.w, s.h};
}

// The dimensions come from s and not from the array, so the variable must already hold w * h cells
// when a kernel reads through this view.
tableart::ConstCellMap map_of(SpanMaps& s, const char* name) { return {s.rt.ints(name).data(), s.w, s.h}; }

}  // namespace

void make_run_maps(SpanMaps& s, bool vertical) {
  const tableart::ConstCellMap colours = map_of(s, var::kColours);
  tableart::make_horizontal_runs(colours, new_map(s, var::kHRuns));
  if (vertical) tableart::make_vertical_runs(colours, new_map(s, var::kVRuns));
}

// Needs both run maps, so make_run_maps must have run with vertical set.
FullLines choose_full_lines(SpanMaps& s) {
  FullLines lines;
  lines.row = tableart::choose_full_row(map_of(s, var::kHRuns)).value_or(0);
  lines.column = tableart::choose_full_column(map_of(s, var::kVRuns)).value_or(0);
  s.rt.int_array(var::kFullRow, {lines.row});
  s.rt.int_array(var::kFullColumn, {lines.column});
  return lines;
}

// Plans 6 to 9 use the full lines, so choose_full_lines comes before them; plans 3 and 4 ignore
// lines and are handed a run map instead.
void make_plan_maps(SpanMaps& s, int plan, FullLines lines) {
  using namespace tableart;
  const ConstCellMap colours = map_of(s, var::kColours);
  switch (plan) {
    case 3: {
      // The first output map is made in its own statement because C++ leaves the order of argument
      // evaluation open. With two new_map calls in one argument list, which map gets which spare
      // would depend on the compiler.
      const CellMap colspan = new_map(s, var::kAColspan);
      make_plan_a(colours, map_of(s, var::kHRuns), colspan, new_map(s, var::kARowspan));
      return;
    }
    case 4: {
      const CellMap rowspan = new_map(s, var::kBRowspan);
      make_plan_b(colours, map_of(s, var::kVRuns), rowspan, new_map(s, var::kBColspan));
      return;
    }
    case 6: make_colspan_only(map_of(s, var::kHRuns), lines.row, new_map(s, var::kColspanOnly)); return;
    case 7: make_rowspan_only(map_of(s, var::kVRuns), lines.column, new_map(s, var::kRowspanOnly)); return;
    case 8: {
      const CellMap colspan = new_map(s, var::kCColspan);
      make_plan_c(colours, lines.row, lines.column, colspan, new_map(s, var::kCRowspan));
      return;
    }
    case 9: {
      const CellMap rowspan = new_map(s, var::kDRowspan);
      make_plan_d(colours, lines.row, lines.column, rowspan, new_map(s, var::kDColspan));
      return;
    }
    default: return;  // plans 1 and 2 are the run maps; the unmerged table reads none
  }
}

// The layout holds row numbers of the parameter table, negative for a map the plan lacks. A map
// that serves in two roles is listed once, compared by text and not by pointer.
std::vector<const char*> plan_map_variables(int plan) {
  const tableart::PlanLayout layout = tableart::plan_layout(plan);
  std::vector<const char*> names;
  for (const int k : {layout.governing, layout.colspan, layout.rowspan})
    if (k >= 0) {
      const char* name = kConvertTableArtParams[static_cast<std::size_t>(k)].name;
      if (std::ranges::find_if(names, [&](const char* n) { return std::string_view(n) == name; }) == names.end())
        names.push_back(name);
    }
  return names;
}

std::int32_t distinct_colours(std::span<const std::int32_t> colours) {
  // Each worker marks the colours of its cells in a set of its own (made and
  // cleared by itself, so that the fresh memory is touched in parallel); the
  // sets are then joined and counted.
  constexpr std::size_t kChunk = 4096;  // cells a split row stands for
  // One bit for each 24-bit colour: 262144 words, or 2 MiB for each worker.
  constexpr std::size_t kWords = (std::size_t{1} << 24) / 64;
  const std::size_t chunks = (colours.size() + kChunk - 1) / kChunk;
  const int rows = static_cast<int>(std::min<std::size_t>(chunks, std::numeric_limits<int>::max()));
  const int workers = split_workers(rows, static_cast<std::int64_t>(kChunk));
  std::vector<std::unique_ptr<std::uint64_t[]>> seen(static_cast<std::size_t>(workers));
  for (auto& set : seen) set = std::make_unique_for_overwrite<std::uint64_t[]>(kWords);
  // Worked out again from rows, which may have been capped, and rounded up so that no cell is
  // missed. For 10000 cells there are 3 rows of 3334, reaching 10002, and the end is then clipped
  // to 10000.
  const std::size_t per_row = rows == 0 ? 0 : (colours.size() + static_cast<std::size_t>(rows) - 1) / rows;
  split_rows(rows, workers, [&](int k, int first, int last) {
    std::uint64_t* set = seen[static_cast<std::size_t>(k)].get();
    std::fill(set, set + kWords, 0);
    const std::size_t end = std::min(colours.size(), static_cast<std::size_t>(last) * per_row);
    for (std::size_t i = static_cast<std::size_t>(first) * per_row; i < end; ++i) {
      // The mask keeps the index inside the set and makes values that differ only in the top byte
      // count as one. Colour 255 lands in word 3, bit 63.
      const std::uint32_t bit = static_cast<std::uint32_t>(colours[i]) & 0xFFFFFF;
      set[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
  });
  // With no cells the sets may never have been cleared, so they must not be joined.
  if (rows == 0) return 0;
  // The join, split by words among the same workers.
  constexpr int kWordRows = 256;
  std::vector<std::int32_t> found(static_cast<std::size_t>(workers), 0);
  split_rows(kWordRows, workers, [&](int k, int first, int last) {
    constexpr std::size_t kRowWords = kWords / kWordRows;
    std::int32_t n = 0;
    for (std::size_t word = static_cast<std::size_t>(first) * kRowWords;
         word < static_cast<std::size_t>(last) * kRowWords; ++word) {
      std::uint64_t any = 0;
      // The sets are joined before counting, so a colour seen by several workers counts once.
      for (const auto& set : seen) any |= set[word];
      n += std::popcount(any);
    }
    // Each worker writes only its own element, so no lock is needed.
    found[static_cast<std::size_t>(k)] = n;
  });
  std::int32_t n = 0;
  for (const std::int32_t f : found) n += f;
  return n;
}

bool take_census(Runtime& rt, int w, int h, std::int32_t colours, std::string& error) {
  const std::int32_t n = colours;
  rt.unfilled_int_array(var::kIndexes,
                        static_cast<std::size_t>(w) * static_cast<std::size_t>(h));  // every cell counted
  rt.int_array(var::kCounts, static_cast<std::size_t>(n), 0);
  rt.int_array(var::kMask, {0});
  rt.text(var::kTable, 8 * static_cast<std::size_t>(n));
  const std::int32_t status =
      rt.call("Most_Color", {Arg::val(0), Arg::val(w), Arg::val(h), Arg::var(var::kColours), Arg::var(var::kIndexes),
                             Arg::var(var::kCounts), Arg::var(var::kMask), Arg::var(var::kTable)});
  // Success is the negated number of colours, -5 for five. A different count means the arrays were
  // sized for the wrong number, so it fails like an error status.
  if (status != -n) {
    error = command_failed("Most_Color", status) + ", expected -" + std::to_string(n);
    return false;
  }
  return true;
}

// Needs take_census first and at least one colour, since rank 0 is read back. ranking is changed
// only once nothing can fail any more.
bool rank_colours(Runtime& rt, std::int32_t colours, std::int32_t class_threshold, Ranking& ranking,
                  std::string& error) {
  const std::span<const std::int32_t> counts = rt.ints(var::kCounts);
  // A copy is sorted because var::kCounts must stay in colour index order.
  rt.int_array(var::kSorted, std::vector<std::int32_t>(counts.begin(), counts.end()));
  if (!call_done(rt, "sort_val", {Arg::var(var::kSorted), Arg::val(1)}, error)) return false;

  std::vector<std::int32_t> thresholds(kTallyThresholds + 1, 0);
  for (int j = 1; j <= kTallyThresholds; ++j) thresholds[static_cast<std::size_t>(j)] = j;
  rt.int_array(var::kThresholds, thresholds);
  rt.int_array(var::kTally, kTallyThresholds + 1, 0);
  rt.int_array(var::kRanks, static_cast<std::size_t>(colours), 0);
  rt.text(var::kByRank, 8 * static_cast<std::size_t>(colours));
  const bool ranked =
      call_done(rt, "Class_Count_DA",
                {Arg::val(colours), Arg::var(var::kSorted), Arg::var(var::kTally), Arg::var(var::kThresholds),
                 Arg::var(var::kRanks), Arg::var(var::kTable), Arg::var(var::kByRank)},
                error);
  // Called whether or not the ranking succeeded, which is why its result is kept and tested
  // afterwards.
  rt.call("sort_bye", {});
  if (!ranked) return false;

  // The colour text fills the first six bytes of the 8-byte slot of rank 0.
  const std::span<const std::uint8_t> slot = rt.bytes(var::kByRank).first(6);
  const std::optional<std::int32_t> page =
      colour_of_text(std::string_view(reinterpret_cast<const char*>(slot.data()), 6));
  if (!page) {
    error = "Class_Count_DA left no colour text in rank 0";
    return false;
  }
  ranking.page_colour = *page;
  const std::span<const std::int32_t> sorted = rt.ints(var::kSorted);
  // Threshold 3 reads element 3 of the tally. Beyond the tally the counts are compared directly:
  // with 900, 60, 50 and 7 cells, threshold 50 gives 3. A threshold of 0 or less takes in every
  // colour.
  if (class_threshold >= 1 && class_threshold <= kTallyThresholds)
    ranking.classed = rt.ints(var::kTally)[static_cast<std::size_t>(class_threshold)];
  else
    ranking.classed =
        static_cast<std::int32_t>(std::ranges::count_if(sorted, [&](std::int32_t c) { return c >= class_threshold; }));
  return true;
}

std::optional<std::int32_t> colour_of_text(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  std::int32_t v = 0;
  for (const char c : text) {
    const int d = hex_value(c);
    if (d < 0) return std::nullopt;
    // The first digit weighs most, so "ff8000" gives 0xff8000; six digits cannot overflow.
    v = v * 16 + d;
  }
  return v;
}

}  // namespace tessera::cli
