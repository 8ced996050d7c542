#include "cli/table_art.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <tessera/runtime.hpp>

#include "cli/interrupt.hpp"
#include "cli/output.hpp"
#include "cli/page.hpp"
#include "cli/picture_io.hpp"
#include "cli/progress.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"
#include "tableart/direct.hpp"

namespace tessera::cli {
namespace {

// Parameter array positions of Convert_TableArt used here by name.
enum : std::size_t {
  kW,
  kH,
  kPlan,
  kPageColour,
  kNameMode,
  kNoHash,
  kClassMode,
  kFiller,
  kOmitEndTags,
  kWidthSwitch,
  kCellWidth,
  kHeightSwitch,
  kCellHeight,
  kCorrected,
  kPaddingGiven,
  kPadding,
  kSpacingGiven,
  kSpacing,
  kBorder,
  kFullRow = 22,
  kFullColumn,
  kClassThreshold,
  kLayout,
  kAbortScreen,
  kProgress,
  kParamCount,
};

bool is_merged_plan(int plan) { return (plan >= 1 && plan <= 4) || (plan >= 6 && plan <= 9); }

std::string plan_label(int plan) { return is_merged_plan(plan) ? "plan " + std::to_string(plan) : "unmerged"; }

// The pixels of a span of n cells, as the row writer computes it.
std::int64_t span_pixels(const TableArtOptions& o, std::int64_t n) {
  const CellBox box = cell_box(o);
  if (!box.corrected) return n * o.cell;
  return n * (o.cell + 2 * box.padding) + (n - 1) * box.spacing;
}

// ---------------------------------------------------------------------------
// The direct writer

std::string direct_page_head(const std::string& title, int width, int cell) {
  const std::string c = std::to_string(cell);
  // Browsers collapse empty cells that carry no size, and a width on a cell
  // with colspan sizes the whole span: so the columns and rows get their size
  // from a column group and a row height, in a fixed-layout table.
  std::string style = "body{margin:0}\r\ntable.art{table-layout:fixed}\r\ntable.art tr{height:" + c +
                      "px}\r\ntable.art td{padding:0;font-size:0;line-height:0}\r\n";
  std::string head = page_head(title, style);
  head +=
      "<table class=\"art\" border=0 cellpadding=0 cellspacing=0 width=" + std::to_string(std::int64_t{width} * cell) +
      ">\r\n<colgroup><col span=" + std::to_string(width) + " width=" + c + "></colgroup>\r\n";
  return head;
}

// Distinct colours and horizontal runs of the first w pixels of h rows.
void count_runs(ConstPixelView v, std::int32_t& colours, std::int64_t& runs) {
  std::vector<bool> seen(std::size_t{1} << 24);
  colours = 0;
  runs = 0;
  for (int y = 0; y < v.height; ++y) {
    const std::uint8_t* row = v.data + static_cast<std::ptrdiff_t>(y) * v.stride;
    for (int x = 0; x < v.width; ++x) {
      const std::uint32_t c = pixel_rgb(row + 3 * x);
      if (x == 0 || c != pixel_rgb(row + 3 * (x - 1))) ++runs;
      if (!seen[c]) {
        seen[c] = true;
        ++colours;
      }
    }
  }
}

int run_direct_table_art(const TableArtOptions& o, io::Picture picture, const std::string& title) {
  Runtime rt;
  io::flip_rows(picture);
  io::load_into_screen(rt, kSourceScreen, picture);
  rt.set_active(kSourceScreen);
  const ScreenRecord& screen = *rt.screen(kSourceScreen);
  const int w = screen.width, h = screen.height;

  // Size the variables exactly, as a script would before the call.
  const std::string head = direct_page_head(title, w, o.cell);
  const std::string_view closing = tableart::direct_cell_closing(o.filler, o.border ? 1 : 0);
  const ConstPixelView pixels = as_const(pixels_of(screen));
  const tableart::DirectTableSize size = tableart::direct_table_size(pixels, w, h, closing);
  rt.int_array("params", {kSourceScreen, w, h, o.filler, o.border ? 1 : 0, kProgressWindow});
  rt.text("scratch", size.longest_piece + 1);
  rt.text("page", head.size() + size.appended + 1, head);

  ProgressBar bar("table art", h);
  rt.on_message = [&](const MessageRecord& m) {
    if (m.message == kProgressStepMessage) bar.step();
  };
  set_escape_capable(false);
  const std::int32_t status =
      rt.call("Convert_TableArt_Direct", {Arg::var("params"), Arg::var("scratch"), Arg::var("page")});
  bar.finish();
  if (status != kDone) {
    std::fprintf(stderr, "tessera: %s\n", command_failed("Convert_TableArt_Direct", status).c_str());
    return 1;
  }
  const std::string page = rt.text("page");
  std::string error;
  if (!write_output(o.output, page, error)) {
    std::fprintf(stderr, "tessera: %s\n", error.c_str());
    return 1;
  }
  std::int32_t colours = 0;
  std::int64_t cells = 0;
  count_runs(pixels, colours, cells);
  std::fprintf(stderr, "tessera: %d x %d picture, %d colours, direct writer, %lld cells, %zu bytes written to %s\n", w,
               h, colours, static_cast<long long>(cells), page.size(),
               o.output == "-" ? "standard output" : o.output.c_str());
  return 0;
}

// ---------------------------------------------------------------------------
// The pipeline

// The 24 variables of Convert_TableArt, in fetch order.
const std::vector<Arg>& table_art_args() {
  static const std::vector<Arg> args = {
      Arg::var("params"),
      Arg::var(var::kColours),
      Arg::var(var::kAColspan),
      Arg::var(var::kARowspan),
      Arg::var(var::kBRowspan),
      Arg::var(var::kBColspan),
      Arg::var(var::kHRuns),
      Arg::var(var::kVRuns),
      Arg::var(var::kIndexes),
      Arg::var(var::kColspanOnly),
      Arg::var(var::kRowspanOnly),
      Arg::var(var::kCColspan),
      Arg::var(var::kCRowspan),
      Arg::var(var::kDRowspan),
      Arg::var(var::kDColspan),
      Arg::var(var::kRanks),
      Arg::var(var::kCounts),
      Arg::var("scratch"),
      Arg::var("page"),
      Arg::var("row_prefix"),
      Arg::var("cell_tag"),
      Arg::var("quote"),
      Arg::var(var::kDigits),
      Arg::var(var::kLetters),
  };
  return args;
}

// Convert_Selector for the classes of ranks 1 .. classed - 1 (rank 0 is the
// page colour, whose cells carry no class): the style rules.
bool style_rules(Runtime& rt, const TableArtOptions& o, std::int32_t rules, std::string& out, std::string& error) {
  const std::size_t room = static_cast<std::size_t>(rules) * (1 + 5 + 1 + 12 + 1 + 20 + 1 + 2) + 1;
  rt.int_array("selector", {rules, o.names, o.classes, o.layout == 1 ? 1 : 0, 1});
  rt.text("rules", room);
  rt.text("rule", 64);
  rt.text("class_name", 16);
  if (!call_done(rt, "Convert_Selector",
                 {Arg::var("selector"), Arg::var("rule"), Arg::var("rules"), Arg::var(var::kByRank),
                  Arg::var("class_name"), Arg::var(var::kDigits), Arg::var(var::kLetters)},
                 error))
    return false;
  out = rt.text("rules");
  if (o.layout == 1 && !out.empty()) out += "\r\n";
  return true;
}

// One plan's page.
struct WrittenPage {
  int plan = kUnmergedPlan;
  std::int64_t cells = 0;
  std::string text;
  bool escaped = false;
};

int fail(const std::string& error) {
  std::fprintf(stderr, "tessera: %s\n", error.c_str());
  return 1;
}

}  // namespace

CellBox cell_box(const TableArtOptions& o) {
  CellBox box;
  box.corrected = o.corrected || o.padding.has_value() || o.spacing.has_value();
  box.padding = o.padding.value_or(box.corrected ? 1 : 0);
  box.spacing = o.spacing.value_or(box.corrected ? 2 : 0);
  return box;
}

std::int64_t table_width(const TableArtOptions& o, int w) {
  const CellBox box = cell_box(o);
  return span_pixels(o, w) + (box.corrected ? 2 * box.spacing : 0);
}

std::vector<std::int32_t> table_art_params(const TableArtOptions& o, int w, int h, int plan, std::int32_t page_colour,
                                           std::int32_t full_row, std::int32_t full_column) {
  const CellBox box = cell_box(o);
  std::vector<std::int32_t> p(kParamCount, 0);
  p[kW] = w;
  p[kH] = h;
  p[kPlan] = is_merged_plan(plan) ? plan : kUnmergedPlan;
  p[kPageColour] = page_colour;
  p[kNameMode] = o.names;
  p[kNoHash] = o.no_hash ? 1 : 0;
  p[kClassMode] = o.classes;
  p[kFiller] = o.filler;
  p[kOmitEndTags] = o.omit_end_tags ? 1 : 0;
  p[kWidthSwitch] = 1;
  p[kCellWidth] = o.cell;
  p[kHeightSwitch] = 1;
  p[kCellHeight] = o.cell;
  p[kCorrected] = box.corrected ? 1 : 0;
  p[kPaddingGiven] = o.padding ? 1 : 0;
  p[kPadding] = o.padding.value_or(0);
  p[kSpacingGiven] = o.spacing ? 1 : 0;
  p[kSpacing] = o.spacing.value_or(0);
  p[kBorder] = o.border ? 1 : 0;  // with allowance inputs 0 the allowance is 0 either way
  p[kFullRow] = full_row;
  p[kFullColumn] = full_column;
  p[kClassThreshold] = o.class_threshold;
  p[kLayout] = o.layout;
  p[kAbortScreen] = kActiveScreen;
  p[kProgress] = kProgressWindow;
  return p;
}

PlanMapNames plan_map_names(int plan) {
  switch (plan) {
    case 1: return {var::kHRuns, var::kHRuns, nullptr};
    case 2: return {var::kVRuns, nullptr, var::kVRuns};
    case 3: return {var::kAColspan, var::kAColspan, var::kARowspan};
    case 4: return {var::kBRowspan, var::kBColspan, var::kBRowspan};
    case 6: return {var::kColspanOnly, var::kColspanOnly, nullptr};
    case 7: return {var::kRowspanOnly, nullptr, var::kRowspanOnly};
    case 8: return {var::kCColspan, var::kCColspan, var::kCRowspan};
    case 9: return {var::kDRowspan, var::kDColspan, var::kDRowspan};
    default: return {};
  }
}

PlanMaps plan_maps(Runtime& rt, int plan) {
  const PlanMapNames names = plan_map_names(plan);
  auto map = [&](const char* name) {
    return name ? std::span<const std::int32_t>(rt.ints(name)) : std::span<const std::int32_t>();
  };
  return {map(names.governing), map(names.colspan), map(names.rowspan)};
}

std::int64_t plan_cells(int w, int h, const PlanMaps& maps) {
  if (maps.governing.empty()) return std::int64_t{w} * h;
  return std::ranges::count_if(maps.governing, [](std::int32_t v) { return v != 0; });
}

PlanCheck check_plan(int plan, int layout, int w, int h, const PlanMaps& maps) {
  if (!is_merged_plan(plan)) return {};
  if (layout == 3) {
    if (plan == 1) return {};
    return {false, std::string("in layout 3 every row is a table of its own, and this plan ") +
                       (plan == 6 ? "sizes the columns from the full row only" : "spans rows")};
  }
  if (plan >= 6) return {};
  auto cell = [&](std::span<const std::int32_t> m, int x, int y) {
    return m[static_cast<std::size_t>(x) * static_cast<std::size_t>(h) + static_cast<std::size_t>(y)];
  };
  auto single = [&](std::span<const std::int32_t> spans, int x, int y) {
    return cell(maps.governing, x, y) != 0 && (spans.empty() || cell(spans, x, y) <= 1);
  };
  for (int x = 0; x < w; ++x) {
    bool found = false;
    for (int y = 0; y < h && !found; ++y) found = single(maps.colspan, x, y);
    if (!found) return {false, "column " + std::to_string(x) + " holds no cell of colspan 1"};
  }
  for (int y = 0; y < h; ++y) {
    bool found = false;
    for (int x = 0; x < w && !found; ++x) found = single(maps.rowspan, x, y);
    if (!found) return {false, "row " + std::to_string(y) + " holds no cell of rowspan 1"};
  }
  return {};
}

std::vector<int> auto_plans(int layout, int w, int h, const std::function<PlanMaps(int)>& maps_of) {
  std::vector<int> plans;
  for (const int plan : {1, 2, 3, 4, 6, 7, 8, 9})
    if (check_plan(plan, layout, w, h, maps_of(plan)).exact) plans.push_back(plan);
  plans.push_back(kUnmergedPlan);
  return plans;
}

TextRoom table_rows_room(const TableArtOptions& o, int w, int h, std::int64_t cells, std::size_t row_prefix) {
  const std::uint64_t q = o.quote.size();
  const std::uint64_t tag = 2;  // "td"
  const std::uint64_t indent = o.layout == 2 && !o.omit_end_tags ? 1 : 0;
  const std::uint64_t cell_line_end = o.layout == 2 ? 2 : 0;
  const std::uint64_t closing_line_end = o.layout == 1 ? 0 : 2;
  const std::uint64_t filler = o.filler == 3 ? 96 + 6 * q + 2 * tag : 6;
  const std::uint64_t end_tag = o.omit_end_tags ? 0 : 3 + tag;
  const std::uint64_t span_digits = static_cast<std::uint64_t>(decimal_digits(std::max(w, h)));
  const std::uint64_t size_digits =
      static_cast<std::uint64_t>(decimal_digits(std::max(span_pixels(o, w), span_pixels(o, h))));
  const std::uint64_t colour = std::max<std::uint64_t>(9 + 2 * q + 1 + (o.names != 0 ? 20 : 6), 7 + 2 * q + 5);
  const std::uint64_t per_cell = 2 * indent + 1 + tag + 2 * (9 + 2 * q + span_digits) + (7 + 2 * q + size_digits) +
                                 (8 + 2 * q + size_digits) + colour + 1 + filler + end_tag + cell_line_end;
  const std::uint64_t per_row =
      row_prefix + indent + 4 + cell_line_end + std::max<std::uint64_t>(15, indent + 5 + closing_line_end);
  constexpr std::uint64_t kTail = 32;  // "</table>", "</body>", "</html>" and their line ends
  return {static_cast<std::uint64_t>(cells) * per_cell + static_cast<std::uint64_t>(h) * per_row + kTail,
          std::max({per_cell, per_row, kTail}) + 1};
}

int run_table_art(const TableArtOptions& o) {
  std::string title, error;
  std::optional<io::Picture> picture = read_input(o.input, title, error);
  if (!picture) return fail(error);
  if (o.direct) return run_direct_table_art(o, std::move(*picture), title);

  Runtime rt;
  const int w = picture->width, h = picture->height;
  std::int32_t colours = 0;
  Ranking ranking;
  if (!reduce_colours(rt, *picture, o.reduction, error) || !make_span_maps(rt, w, h, true, error) ||
      !take_census(rt, w, h, colours, error) || !rank_colours(rt, colours, o.class_threshold, ranking, error))
    return fail(error);
  picture.reset();
  const std::int32_t full_row = rt.ints(var::kFullRow)[0];
  const std::int32_t full_column = rt.ints(var::kFullColumn)[0];

  // Which plans to write.
  std::vector<int> plans;
  if (o.plan == kAutoPlan) {
    plans = auto_plans(o.layout, w, h, [&](int plan) { return plan_maps(rt, plan); });
  } else {
    plans = {o.plan};
    const PlanCheck check = check_plan(o.plan, o.layout, w, h, plan_maps(rt, o.plan));
    if (!check.exact)
      std::fprintf(stderr, "tessera: warning: %s will not render exactly: %s\n", plan_label(o.plan).c_str(),
                   check.why.c_str());
  }

  // The page around the rows.
  const ClassAlphabets alphabets = class_alphabets(o.classes);
  rt.text(var::kDigits, alphabets.digits.size() + 1, alphabets.digits);
  rt.text(var::kLetters, alphabets.letters.size() + 1, alphabets.letters);
  std::string rules;
  if (o.classes != 0 && !style_rules(rt, o, std::max(ranking.classed - 1, 0), rules, error)) return fail(error);
  const CellBox box = cell_box(o);
  TableFrame frame{table_width(o, w), o.filler, box.corrected, box.padding, box.spacing, ranking.page_colour};
  const std::string table_tag = table_open_tag(frame);
  std::string head = page_head(title, table_art_style(frame) + rules, page_charset(o.classes));
  // In layout 3 every row opens a table of its own.
  const std::string row_prefix = o.layout == 3 ? table_tag : std::string();
  if (o.layout != 3) head += table_tag + "\r\n";
  rt.text("row_prefix", row_prefix.size() + 1, row_prefix);
  rt.text("cell_tag", 3, "td");
  rt.text("quote", o.quote.size() + 1, o.quote);

  ProgressBar bar("table art", static_cast<std::int64_t>(plans.size()) * h);
  rt.on_message = [&](const MessageRecord& m) {
    if (m.message == kProgressStepMessage) bar.step();
  };
  rt.escape_source = [] { return escape_requested(); };  // Ctrl-C is the Escape key
  rt.foreground_window = rt.window_of(kActiveScreen);    // the window the abort names is in front

  WrittenPage best;
  for (const int plan : plans) {
    const PlanMaps maps = plan_maps(rt, plan);
    const std::int64_t cells = plan_cells(w, h, maps);
    const TextRoom room = table_rows_room(o, w, h, cells, row_prefix.size());
    const std::uint64_t capacity = head.size() + room.output + 1;
    if (capacity > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return fail("the page of " + plan_label(plan) + " would exceed 2 GB");
    rt.int_array("params", table_art_params(o, w, h, plan, ranking.page_colour, full_row, full_column));
    rt.text("scratch", room.scratch);
    rt.text("page", capacity, head);
    set_escape_capable(true);
    const std::int32_t status = rt.call("Convert_TableArt", table_art_args());
    set_escape_capable(false);
    if (status != kDone && status != kEscaped) return fail(command_failed("Convert_TableArt", status));
    std::string text = rt.text("page");
    rt.text("page", 1);
    if (status == kEscaped) {
      best = {plan, cells, std::move(text), true};
      break;
    }
    if (best.text.empty() || text.size() < best.text.size()) best = {plan, cells, std::move(text), false};
  }
  bar.finish();

  if (!write_output(o.output, best.text, error)) return fail(error);
  if (best.escaped) {
    std::fprintf(stderr, "tessera: Convert_TableArt stopped by Ctrl-C; the output is partial\n");
    return 1;
  }
  std::fprintf(stderr, "tessera: %d x %d picture, %d colours, %s%s, %lld cells, %zu bytes written to %s\n", w, h,
               colours, plan_label(best.plan).c_str(), o.plan == kAutoPlan ? " (auto)" : "",
               static_cast<long long>(best.cells), best.text.size(),
               o.output == "-" ? "standard output" : o.output.c_str());
  return 0;
}

}  // namespace tessera::cli
