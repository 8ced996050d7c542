#include "cli/table_art.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>

#include <tessera/runtime.hpp>

#include "cli/budget.hpp"
#include "cli/fit.hpp"
#include "cli/interrupt.hpp"
#include "cli/output.hpp"
#include "cli/page.hpp"
#include "cli/picture_io.hpp"
#include "cli/progress.hpp"
#include "colortext/colortext.hpp"
#include "fontart/commands.hpp"
#include "fontart/selector.hpp"
#include "host/parallel.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"
#include "tableart/direct.hpp"
#include "tableart/merged.hpp"
#include "tableart/tally.hpp"

namespace tessera::cli {
namespace {

using tableart::is_merge_plan;

// The cell element of every row.
constexpr std::string_view kCellTag = "td";

std::string plan_label(int plan) { return is_merge_plan(plan) ? "plan " + std::to_string(plan) : "unmerged"; }

// The pixels of a span of n cells, as the row writer computes it.
std::int64_t span_pixels(const TableArtOptions& o, std::int64_t n) {
  const std::vector<std::int32_t> p = table_art_params(o, 0, 0, kUnmergedPlan, 0, 0, 0);
  return tableart::span_size(tableart::table_art_options(p.data()), n, o.cell)
      .value_or(std::numeric_limits<std::int32_t>::max());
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
  FieldArray<kConvertTableArtDirectFields> params;
  params.set<"source">(kSourceScreen);
  params.set<"columns">(w);
  params.set<"rows">(h);
  params.set<"filler">(o.filler);
  params.set<"border">(o.border ? 1 : 0);
  params.set<"progress">(kProgressWindow);
  if (const std::string why = direct_page_refusal(o, w, h, head.size() + size.appended + 1); !why.empty()) {
    std::fprintf(stderr, "tessera: %s\n", why.c_str());
    return 1;
  }
  rt.int_array("params", params.values);
  rt.text("scratch", size.longest_piece + 1);
  rt.text("page", head.size() + size.appended + 1, head);

  ProgressBar bar("table art", h);
  rt.on_message = [&](const MessageRecord& m) {
    if (m.message == kProgressStepMessage) bar.step();
  };
  set_escape_capable(false);
  const std::int32_t status =
      rt.call("Convert_TableArt_Direct", variable_args(kConvertTableArtDirectParams, kPageVariable));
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

// The job Convert_TableArt makes of these parameters and the variables the
// tool holds; store keeps its texts.
tableart::TableArtJob rows_job(Runtime& rt, const std::vector<std::int32_t>& params, std::string_view row_prefix,
                               std::string_view quote, std::vector<char>& store) {
  const tableart::TableArtOptions o = tableart::table_art_options(params.data());
  const tableart::TableArtStrings strings{row_prefix, kCellTag, quote};
  store.resize(tableart::table_art_texts_size(o, strings));
  tableart::TableArtJob job;
  job.options = o;
  job.plan = tableart::plan_layout(o.plan);
  job.texts = tableart::make_table_art_texts(o, strings, store.data());
  job.maps = tableart::table_art_maps(
      job.plan,
      [&](std::size_t k) {
        const std::span<const std::int32_t> v = rt.ints(variable_for(kConvertTableArtParams, k, kPageVariable));
        return IntArray{v.data(), static_cast<std::int64_t>(v.size())};
      },
      [&](std::size_t k) {
        const std::span<const std::uint8_t> v = rt.bytes(variable_for(kConvertTableArtParams, k, kPageVariable));
        return TextInput{reinterpret_cast<const char*>(v.data()), static_cast<std::int64_t>(v.size())};
      });
  return job;
}

// What Convert_TableArt appends for these parameters and the maps the tool
// holds, and its longest piece: the library's counting pass over the
// variables the call will pass.
// With stop_at, the count ends once the text passes that many bytes.
tableart::TableArtSize measure_rows(Runtime& rt, const std::vector<std::int32_t>& params, std::string_view row_prefix,
                                    std::string_view quote,
                                    std::uint64_t stop_at = std::numeric_limits<std::uint64_t>::max()) {
  std::vector<char> store;
  return tableart::measure_table_art(rows_job(rt, params, row_prefix, quote, store), stop_at);
}

// A page larger than a script variable holds, written to its file a row at a
// time by the library's row writer, the same walk Convert_TableArt makes:
// only a row's text is in memory, so the limit is the disk. The file appears
// whole (a temporary file beside it, renamed) or not at all. Returns the
// bytes written, or nullopt with error set; escaped tells a Ctrl-C stop.
struct Streamed {
  std::uint64_t bytes = 0;
  bool escaped = false;
};
std::optional<Streamed> stream_rows(Runtime& rt, const std::string& output, const std::string& head,
                                    const std::vector<std::int32_t>& params, std::string_view row_prefix,
                                    std::string_view quote, const tableart::TableArtSize& size, int h,
                                    std::string& error) {
  std::vector<char> store;
  const tableart::TableArtJob job = rows_job(rt, params, row_prefix, quote, store);
  const bool to_stdout = output == "-";
  const std::string temp = output + ".tmp-" + std::to_string(::getpid());
  const int fd = to_stdout ? STDOUT_FILENO : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = output + ": cannot create temporary file: " + std::strerror(errno);
    return std::nullopt;
  }
  if (!to_stdout) set_cleanup_path(temp.c_str());

  // One row's pieces at most: the row opening and closing, a cell a column,
  // and after the last row the two closings.
  std::vector<char> buffer((static_cast<std::size_t>(job.options.w) + 4) * (size.longest_piece + 1) + 1);
  TextSink out{buffer.data(), 0};
  struct Flush {
    int fd;
    TextSink* out;
    ProgressBar* bar;
    std::uint64_t written = 0;
    bool failed = false;
    bool put(std::string_view bytes) {
      while (!bytes.empty() && !failed) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
          failed = true;
        else
          bytes.remove_prefix(static_cast<std::size_t>(n)), written += static_cast<std::uint64_t>(n);
      }
      return !failed;
    }
  };
  ProgressBar bar("table art", h);
  Flush flush{fd, &out, &bar};
  flush.put(head);
  const RowHook after_row{[](void* c) {
                            Flush& f = *static_cast<Flush*>(c);
                            f.put(std::string_view(f.out->base, f.out->end));
                            f.out->end = 0;
                            f.bar->step();
                            return f.failed || escape_requested();
                          },
                          &flush};
  std::vector<std::int32_t> blocks(tableart::table_art_block_ints(job.options));
  set_escape_capable(true);
  const WriteResult r = tableart::write_table_art(job, blocks.data(), out, after_row);
  set_escape_capable(false);
  bar.finish();
  flush.put(std::string_view(out.base, out.end));
  const bool written = !flush.failed && (to_stdout || ::fsync(fd) == 0);
  const int code = errno;
  if (!to_stdout) {
    const bool closed = ::close(fd) == 0;
    if (written && closed && commit_output([&] { return ::rename(temp.c_str(), output.c_str()) == 0; })) {
      set_cleanup_path(nullptr);
      return Streamed{flush.written, !r.finished};
    }
    ::unlink(temp.c_str());
    set_cleanup_path(nullptr);
  }
  if (!written) {
    error = (to_stdout ? std::string("standard output") : output) + ": cannot write: " + std::strerror(code);
    return std::nullopt;
  }
  if (to_stdout) return Streamed{flush.written, !r.finished};
  error = output + ": cannot write the file";
  return std::nullopt;
}

// Convert_Selector for the classes of ranks 1 .. classed - 1 (rank 0 is the
// page colour, whose cells carry no class): the style rules.
bool style_rules(Runtime& rt, const TableArtOptions& o, std::int32_t rules, std::string& out, std::string& error) {
  FieldArray<kConvertSelectorFields> selector;
  selector.set<"count">(rules);
  selector.set<"name_mode">(o.names);
  selector.set<"class_mode">(o.classes);
  selector.set<"layout">(o.layout == 1 ? 1 : 0);
  selector.set<"no_separator">(1);
  rt.int_array("selector", selector.values);
  size_rule_variables(rt, fontart::table_selector_rules(selector.values.data()), rules);
  if (!call_done(rt, "Convert_Selector", variable_args(kConvertSelectorParams, kRuleVariables), error)) return false;
  out = rt.text("rules");
  if (o.layout == 1 && !out.empty()) out += "\r\n";
  return true;
}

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
  FieldArray<kConvertTableArtFields> p;
  p.set<"width">(w);
  p.set<"height">(h);
  p.set<"plan">(is_merge_plan(plan) ? plan : kUnmergedPlan);
  p.set<"page_colour">(page_colour);
  p.set<"name_mode">(o.names);
  p.set<"no_hash">(o.no_hash ? 1 : 0);
  p.set<"class_mode">(std::max(o.classes, 0));
  p.set<"filler">(o.filler);
  p.set<"omit_end_tags">(o.omit_end_tags ? 1 : 0);
  p.set<"width_switch">(1);
  p.set<"cell_width">(o.cell);
  p.set<"height_switch">(1);
  p.set<"cell_height">(o.cell);
  p.set<"corrected">(box.corrected ? 1 : 0);
  p.set<"padding_given">(o.padding ? 1 : 0);
  p.set<"cell_padding">(o.padding.value_or(0));
  p.set<"spacing_given">(o.spacing ? 1 : 0);
  p.set<"cell_spacing">(o.spacing.value_or(0));
  p.set<"border">(o.border ? 1 : 0);  // with allowance inputs 0 the allowance is 0 either way
  p.set<"full_row">(full_row);
  p.set<"full_column">(full_column);
  p.set<"class_threshold">(o.class_threshold == kAutoForm ? kPlainClassThreshold : o.class_threshold);
  p.set<"layout">(std::max(o.layout, 0));
  p.set<"abort_screen">(kActiveScreen);
  p.set<"progress">(kProgressWindow);
  return p.values;
}

PlanMapNames plan_map_names(int plan) {
  // The tool names its map variables after the rows of Convert_TableArt.
  const tableart::PlanLayout layout = tableart::plan_layout(plan);
  const auto name = [](int k) { return k >= 0 ? kConvertTableArtParams[static_cast<std::size_t>(k)].name : nullptr; };
  return {name(layout.governing), name(layout.colspan), name(layout.rowspan)};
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
  if (!is_merge_plan(plan)) return {};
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
  for (const int plan : tableart::kMergePlans)
    if (check_plan(plan, layout, w, h, maps_of(plan)).exact) plans.push_back(plan);
  plans.push_back(kUnmergedPlan);
  return plans;
}

TableArtOptions with_form(const TableArtOptions& o, const PageForm& form) {
  TableArtOptions r = o;
  r.plan = form.plan;
  r.classes = form.classes;
  r.class_threshold = form.class_threshold;
  r.layout = form.layout;
  r.omit_end_tags = form.omit_end_tags;
  r.end_tags = !form.omit_end_tags;
  r.quote = form.quote;
  return r;
}

std::string describe_form(const TableArtOptions& o, const PageForm& form) {
  std::string d = plan_label(form.plan) + (o.plan == kAutoPlan ? " (auto)" : "");
  d += form.classes == 0
           ? ", no classes"
           : ", classes " + std::to_string(form.classes) + " from " + std::to_string(form.class_threshold) + " cells";
  d += ", layout " + std::to_string(form.layout);
  d += form.omit_end_tags ? ", end tags omitted" : ", end tags";
  d += form.quote.empty() ? ", no quotes" : ", quotes " + form.quote;
  return d;
}

namespace {

// ---------------------------------------------------------------------------
// The page's form, chosen by arithmetic on each plan's tally
//
// A plan's tally (tableart/tally.hpp) gives the rows' bytes for every layout,
// end-tag choice and quote text, and the cells of each colour; the colour
// census gives each rank's class name and style rule. The page of every form
// is then a sum, and only the chosen page is counted (to size its variable)
// and written.
//
// Forms that cannot be the smallest are left out when nothing forces them:
// for the same plan and classes, no quotes, omitted end tags and one line
// are each no longer than the alternatives, piece by piece (the quote text
// is only ever written around attribute values; the end tags and line ends
// only add bytes; layouts 0 and 2 draw the same cells as layout 1). Layout 3
// (a table a row) draws other plans exactly and is compared with layout 1,
// except with cell spacing, which every row's table would add again.

// Whether the quote text is left to the choice.
bool auto_quote(const TableArtOptions& o) { return o.quote == kAutoQuote; }

// What every form of the page shares: the census by rank and the head.
struct FormInputs {
  int w = 0, h = 0;
  std::size_t head_utf8 = 0, head_1252 = 0;  // the page head without rules and table tag, by charset
  std::size_t table_tag = 0;
  bool spacing = false;                         // the table has cell spacing
  std::vector<std::int32_t> rank_index;         // colour index of each rank
  std::vector<std::int32_t> rank_count;         // census count of each rank, most first
  std::vector<std::uint32_t> rule_bytes;        // rank's style rule with its line end, without its class name
  std::vector<std::uint32_t> colour_chars;      // by index: the colour text of a bgcolor attribute, with "#"
  std::size_t digits[3] = {}, letters[3] = {};  // class alphabets' lengths by class mode
};

// The bytes of a bgcolor value of each colour index, as the writer makes it.
std::vector<std::uint32_t> colour_value_chars(Runtime& rt, const TableArtOptions& o, std::int32_t colours) {
  const std::span<const std::uint8_t> table = rt.bytes(var::kTable);
  std::vector<std::uint32_t> chars(static_cast<std::size_t>(colours));
  const std::size_t hash = o.no_hash ? 0 : colortext::kHashPrefix.size();
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::optional<std::int32_t> value =
        colour_of_text(std::string_view(reinterpret_cast<const char*>(table.data()) + 8 * i, 6));
    const std::string_view name = o.names == 0 || !value
                                      ? std::string_view{}
                                      : colortext::short_name_of_value(o.names, static_cast<std::uint32_t>(*value));
    chars[i] = static_cast<std::uint32_t>(name.empty() ? hash + colortext::kColourDigitCount : name.size());
  }
  return chars;
}

FormInputs form_inputs(Runtime& rt, const TableArtOptions& o, int w, int h, std::int32_t colours,
                       const std::string& title, const std::string& style, const std::string& table_tag,
                       const CellBox& box) {
  FormInputs f;
  f.w = w;
  f.h = h;
  f.head_utf8 = page_head(title, style, page_charset(0)).size();
  f.head_1252 = page_head(title, style, page_charset(2)).size();
  f.table_tag = table_tag.size();
  f.spacing = box.spacing != 0;
  const std::span<const std::int32_t> ranks = rt.ints(var::kRanks);
  const std::span<const std::int32_t> counts = rt.ints(var::kCounts);
  const auto n = static_cast<std::size_t>(colours);
  f.rank_index.assign(n, 0);
  f.rank_count.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = static_cast<std::size_t>(ranks[i]);
    f.rank_index[r] = static_cast<std::int32_t>(i);
    f.rank_count[r] = counts[i];
  }
  f.colour_chars = colour_value_chars(rt, o, colours);
  for (const int mode : {1, 2}) {
    const ClassAlphabets a = class_alphabets(mode);
    f.digits[mode] = a.digits.size();
    f.letters[mode] = a.letters.size();
  }
  // A rank's rule is the rule the selector writes for rank 1 from the rank's
  // colour slot, with rank 1's name taken out.
  const ClassAlphabets base37 = class_alphabets(1);
  FieldArray<kConvertSelectorFields> selector;
  selector.set<"class_mode">(1);
  selector.set<"name_mode">(o.names);
  selector.set<"no_separator">(1);
  const fontart::SelectorRules rules = fontart::table_selector_rules(selector.values.data());
  const std::span<const std::uint8_t> by_rank = rt.bytes(var::kByRank);
  const std::size_t first_name = colortext::class_name_length(1, 1, base37.digits.size(), base37.letters.size());
  f.rule_bytes.assign(n, 0);
  for (std::size_t r = 1; r < n; ++r) {
    const fontart::SelectorInput one{1, reinterpret_cast<const char*>(by_rank.data()) + 8 * (r - 1), base37.digits,
                                     base37.letters};
    f.rule_bytes[r] = static_cast<std::uint32_t>(fontart::selector_size(rules, one).appended - first_name);
  }
  return f;
}

// One form with its page's size; better orders the forms.
struct Candidate {
  PageForm form;
  bool exact = true;
  std::string why;             // why not exact
  std::uint64_t capacity = 0;  // the page with its NUL; 0: none
  std::int32_t classed = 0;    // ranks that reach the class threshold
};

int plan_order(int plan) {
  const auto* p = std::find(std::begin(tableart::kMergePlans), std::end(tableart::kMergePlans), plan);
  return static_cast<int>(p - std::begin(tableart::kMergePlans));  // the unmerged table last
}

// Exact pages first, then the smaller; among equal ones the simplest: fewer
// classes, the plan first in plan order, the lower layout.
bool better(const Candidate& a, const Candidate& b) {
  if (b.capacity == 0) return true;
  const auto key = [](const Candidate& c) {
    return std::tuple(!c.exact, c.capacity, c.form.classes, c.classed, plan_order(c.form.plan), c.form.layout,
                      !c.form.omit_end_tags, c.form.quote);
  };
  return key(a) < key(b);
}

// The smallest page (the best among ours, one that a script variable holds)
// and the smallest of all, which is written row by row when no page fits.
struct Chosen {
  Candidate best, streamed;
};

void consider(Chosen& chosen, const Candidate& c, std::uint64_t variable_limit) {
  Candidate& slot = c.capacity > variable_limit ? chosen.streamed : chosen.best;
  if (better(c, slot)) slot = c;
}

// The layouts, end-tag choices and class modes a plan's forms take.
std::vector<int> form_layouts(const TableArtOptions& o, const FormInputs& f) {
  if (o.layout != kAutoForm) return {o.layout};
  if (f.spacing) return {1};
  return {1, 3};
}
std::vector<bool> form_omits(const TableArtOptions& o) {
  return o.omit_end_tags ? std::vector<bool>{true} : o.end_tags ? std::vector<bool>{false} : std::vector<bool>{true};
}
std::vector<int> form_modes(const TableArtOptions& o) {
  return o.classes != kAutoForm ? std::vector<int>{o.classes} : std::vector<int>{0, 1, 2};
}

// The options and fixed texts of a plan's rows in one layout and end-tag
// choice (the row prefix of layout 3 stands in by its length).
struct RowTexts {
  tableart::TableArtOptions options;
  std::vector<char> store;
  tableart::TableArtTexts texts;
};
void make_row_texts(RowTexts& r, const TableArtOptions& o, const FormInputs& f, int plan, int layout, bool omit) {
  const std::string quote = auto_quote(o) ? std::string() : o.quote;
  const PageForm form{plan, 0, kPlainClassThreshold, layout, omit, quote};
  const std::vector<std::int32_t> params = table_art_params(with_form(o, form), f.w, f.h, plan, 0, 0, 0);
  r.options = tableart::table_art_options(params.data());
  const std::string row_prefix(layout == 3 ? f.table_tag : 0, 'x');
  const tableart::TableArtStrings strings{row_prefix, kCellTag, quote};
  r.store.resize(tableart::table_art_texts_size(r.options, strings));
  r.texts = tableart::make_table_art_texts(r.options, strings, r.store.data());
}

// The least page any form of a plan can make, from its tally so far: the
// rows' counts only grow, every coloured cell carries a colour or a class
// attribute, and the style rules add bytes. A plan's tally is stopped once
// this passes the smallest page so far, which it then cannot be nor tie.
struct PageFloor {
  struct Form {
    RowTexts rows;
    std::uint64_t head = 0;      // the least head with its table tag and the NUL
    std::uint64_t coloured = 0;  // the least attribute of a coloured cell
  };
  std::vector<Form> forms;
  std::uint64_t smallest = 0;  // the smallest page so far (its capacity)
};
PageFloor page_floor(const TableArtOptions& o, const FormInputs& f, int plan, std::uint64_t smallest) {
  PageFloor floor;
  floor.smallest = smallest;
  const std::uint32_t least_colour =
      f.colour_chars.empty() ? 0 : *std::min_element(f.colour_chars.begin(), f.colour_chars.end());
  const std::vector<int> layouts = form_layouts(o, f);
  const std::vector<bool> omits = form_omits(o);
  floor.forms.resize(layouts.size() * omits.size());
  std::size_t k = 0;
  for (const int layout : layouts)
    for (const bool omit : omits) {
      PageFloor::Form& form = floor.forms[k++];
      make_row_texts(form.rows, o, f, plan, layout, omit);
      const tableart::TableArtTexts& t = form.rows.texts;
      form.head = std::min(f.head_utf8, f.head_1252) + (layout == 3 ? 0 : f.table_tag + 2) + 1;
      std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
      for (const int mode : form_modes(o)) {
        // Any coloured cell may carry a colour attribute; with classes, a
        // class name of one character at least instead.
        least = std::min<std::uint64_t>(
            least, t[tableart::kColourHead].size() + t[tableart::kColourTail].size() + least_colour);
        if (mode != 0)
          least = std::min<std::uint64_t>(least, t[tableart::kClassHead].size() + t[tableart::kClassTail].size() + 1);
      }
      form.coloured = least;
    }
  return floor;
}
bool past_floor(void* context, const tableart::TableArtTally& so_far) {
  const PageFloor& floor = *static_cast<const PageFloor*>(context);
  for (const PageFloor::Form& form : floor.forms) {
    const std::uint64_t least = form.head + tableart::tallied_rows_bytes(so_far, form.rows.options, form.rows.texts) +
                                so_far.coloured_cells * form.coloured;
    if (least <= floor.smallest) return false;
  }
  return true;
}

// Every form of one plan, from its tally and the cells of each colour.
void consider_plan(Chosen& chosen, const TableArtOptions& o, const FormInputs& f, int plan,
                   const tableart::TableArtTally& tally, std::span<const std::uint64_t> coloured,
                   const std::function<PlanCheck(int layout)>& check, std::uint64_t variable_limit) {
  const std::vector<int> layouts = form_layouts(o, f);
  const std::vector<bool> omits = form_omits(o);
  const std::string quote = auto_quote(o) ? std::string() : o.quote;
  const std::vector<int> modes = form_modes(o);
  const std::size_t ranks = f.rank_index.size();
  // Auto thresholds need the ranks in count order (a threshold classes a
  // prefix of them).
  const bool ordered = std::is_sorted(f.rank_count.rbegin(), f.rank_count.rend());

  for (const int layout : layouts) {
    const PlanCheck exact = check(layout);
    if (!exact.exact && o.plan == kAutoPlan) continue;
    for (const bool omit : omits) {
      PageForm form{plan, 0, kPlainClassThreshold, layout, omit, quote};
      RowTexts row_texts;
      make_row_texts(row_texts, o, f, plan, layout, omit);
      const tableart::TableArtOptions& t = row_texts.options;
      const tableart::TableArtTexts& texts = row_texts.texts;
      const std::uint64_t rows = tableart::tallied_rows_bytes(tally, t, texts);
      const std::uint64_t colour_fixed = texts[tableart::kColourHead].size() + texts[tableart::kColourTail].size();
      const std::uint64_t class_fixed = texts[tableart::kClassHead].size() + texts[tableart::kClassTail].size();
      const std::uint64_t table = layout == 3 ? 0 : f.table_tag + 2;
      std::uint64_t colour = 0;
      for (std::size_t i = 0; i < coloured.size(); ++i) colour += coloured[i] * (colour_fixed + f.colour_chars[i]);

      for (const int mode : modes) {
        Candidate c{form, exact.exact, exact.why};
        c.form.classes = mode;
        const std::uint64_t head = (mode == 2 ? f.head_1252 : f.head_utf8) + table;
        if (mode == 0) {
          c.form.class_threshold = o.class_threshold == kAutoForm ? kPlainClassThreshold : o.class_threshold;
          c.capacity = head + rows + colour + 1;
          consider(chosen, c, variable_limit);
          continue;
        }
        // Ranks 1..k classed: each adds its rule and turns its cells' colour
        // attributes into class attributes.
        const bool forced = o.class_threshold != kAutoForm;
        if (!forced && !ordered) continue;
        std::int32_t forced_k = 0;
        if (forced)
          forced_k = static_cast<std::int32_t>(
                         std::ranges::count_if(f.rank_count, [&](std::int32_t n) { return n >= o.class_threshold; })) -
                     1;
        std::int64_t delta = 0;
        const auto take = [&](std::int64_t k, std::int32_t threshold) {
          Candidate k_form = c;
          k_form.form.class_threshold = threshold;
          k_form.classed = static_cast<std::int32_t>(k + 1);
          const std::uint64_t rules_end = layout == 1 && k > 0 ? 2 : 0;  // one line end after rules on one line
          k_form.capacity =
              static_cast<std::uint64_t>(static_cast<std::int64_t>(head + rows + colour + 1) + delta) + rules_end;
          consider(chosen, k_form, variable_limit);
        };
        if (forced && forced_k <= 0) {
          take(0, o.class_threshold);
          continue;
        }
        for (std::size_t r = 1; r < ranks; ++r) {
          const std::size_t name =
              colortext::class_name_length(mode, static_cast<std::int64_t>(r), f.digits[mode], f.letters[mode]);
          if (name == 0) break;  // no name from here on
          const auto i = static_cast<std::size_t>(f.rank_index[r]);
          const std::int64_t rule = static_cast<std::int64_t>(f.rule_bytes[r] + name) - (layout == 1 ? 2 : 0);
          delta += rule + static_cast<std::int64_t>(coloured[i] * (class_fixed + name)) -
                   static_cast<std::int64_t>(coloured[i] * (colour_fixed + f.colour_chars[i]));
          const bool boundary = r + 1 == ranks || f.rank_count[r + 1] < f.rank_count[r];
          if (forced) {
            if (static_cast<std::int32_t>(r) == forced_k) {
              take(static_cast<std::int64_t>(r), o.class_threshold);
              break;
            }
          } else if (boundary) {
            take(static_cast<std::int64_t>(r), f.rank_count[r]);
          }
        }
      }
    }
  }
}

}  // namespace

int run_table_art(const TableArtOptions& o) {
  if (fits_or_previews(o)) return run_fitted_table_art(o);
  std::string title, error;
  if (!check_output_folder(o.output, error)) return fail(error);
  std::optional<io::Picture> picture = table_art_picture(o, title, error);
  if (!picture) return fail(error);
  if (o.direct) return run_direct_table_art(o, std::move(*picture), title);

  // The commands and the tallies split their independent rows (columns)
  // among the threads.
  struct Workers {
    int saved = worker_count();
    explicit Workers(int n) { set_worker_count(n); }
    ~Workers() { set_worker_count(saved); }
  } threads(o.threads);
  Runtime rt;
  const int w = picture->width, h = picture->height;
  Ranking ranking;
  if (!reduce_colours(rt, *picture, o.reduction, error)) return fail(error);
  picture.reset();
  rt.remove_screen(kSourceScreen);  // the reduced picture is in the colour map
  const std::int32_t colours = distinct_colours(rt.ints(var::kColours));
  if (const std::string why = colours_refusal(o, w, h, colours); !why.empty()) return fail(why);
  const std::int32_t ranking_threshold = o.class_threshold == kAutoForm ? kPlainClassThreshold : o.class_threshold;
  if (!take_census(rt, w, h, colours, error) || !rank_colours(rt, colours, ranking_threshold, ranking, error))
    return fail(error);
  SpanMaps span_maps{rt, w, h, {}, 0};
  clear_span_maps(span_maps);
  make_run_maps(span_maps);
  const FullLines lines = choose_full_lines(span_maps);

  // What every form's page shares.
  const CellBox box = cell_box(o);
  TableFrame frame{table_width(o, w), o.filler, box.corrected, box.padding, box.spacing, ranking.page_colour};
  const std::string table_tag = table_open_tag(frame);
  const std::string style = table_art_style(frame);
  const FormInputs inputs = form_inputs(rt, o, w, h, colours, title, style, table_tag, box);
  rt.text(var::kDigits, 1);  // the jobs the tallies walk name the alphabets, which they do not read
  rt.text(var::kLetters, 1);

  // The plans to compare: each one's maps are made, checked and tallied in
  // turn, and kept only while it makes the smallest page so far; the run
  // maps are kept while a plan still to come is made from them.
  std::vector<int> plans;
  if (o.plan == kAutoPlan)
    plans = {8, 9, 3, 4, 6, 7, 1, 2, kUnmergedPlan};
  else
    plans = {o.plan};
  const auto still_made_from = [&](std::size_t next, int source_plan) {
    return std::find(plans.begin() + static_cast<std::ptrdiff_t>(next), plans.end(), source_plan) != plans.end();
  };
  // A page that does not fit beside the maps in the memory limit is streamed too.
  const std::uint64_t variable_limit =
      std::min({o.variable_limit, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()),
                table_page_room(o, w, h)});
  Chosen chosen;
  // A plan's tally stops once no form of it can be smaller than the smallest
  // page so far, when the walk it leaves could not refuse: every span fits
  // within the picture's sides and the census indexes every colour.
  const bool stoppable = [&] {
    const std::vector<std::int32_t> p = table_art_params(o, w, h, kUnmergedPlan, 0, 0, 0);
    const tableart::TableArtOptions t = tableart::table_art_options(p.data());
    return tableart::span_size(t, w, t.cell_width).has_value() && tableart::span_size(t, h, t.cell_height).has_value();
  }();
  // One plan's maps at a time, its tally split over the threads by columns
  // (the same tally for every count), so that threads add no maps.
  const int workers = split_workers(w, h);
  std::vector<std::uint64_t> coloured(static_cast<std::size_t>(colours));
  for (std::size_t k = 0; k < plans.size(); ++k) {
    const int plan = plans[k];
    make_plan_maps(span_maps, plan, lines);
    std::vector<char> store;
    const std::vector<std::int32_t> params =
        table_art_params(o, w, h, plan, ranking.page_colour, lines.row, lines.column);
    PageFloor floor;
    tableart::TallyStop stop;
    if (stoppable && chosen.best.capacity != 0) {
      floor = page_floor(o, inputs, plan, chosen.best.capacity);
      // Asked about 32 times a walk, so that a losing plan ends soon.
      stop = {past_floor, &floor, std::max<std::int64_t>(1, std::int64_t{w} * h / 32)};
    }
    const tableart::TableArtTally tally =
        tableart::tally_table_art(rows_job(rt, params, {}, {}, store), coloured, stop, workers);
    if (tally.status != kDone) return fail(command_failed("Convert_TableArt", tally.status));
    if (!tally.stopped) {  // else no form of it can be the smallest
      const PlanMaps maps = plan_maps(rt, plan);
      consider_plan(
          chosen, o, inputs, plan, tally, coloured, [&](int layout) { return check_plan(plan, layout, w, h, maps); },
          variable_limit);
    }
    // Release the maps no longer needed. While plans are still to come, even
    // the smallest page's maps go: they are made again once it has won, in
    // the blocks the other plans leave, rather than holding fresh memory for
    // a second plan's maps beside them. The run maps stay while a plan still
    // to come, or the smallest page's, is made from them.
    const std::size_t next = k + 1;
    const bool more = next < plans.size();
    const std::vector<const char*> kept =
        more ? std::vector<const char*>{}
             : plan_map_variables(chosen.best.capacity != 0 ? chosen.best.form.plan : kUnmergedPlan);
    const auto made_from = [&](int source_plan, int merged_plan, int one_way_plan) {
      return still_made_from(next, source_plan) || still_made_from(next, merged_plan) ||
             still_made_from(next, one_way_plan) ||
             (chosen.best.capacity != 0 &&
              (chosen.best.form.plan == source_plan || chosen.best.form.plan == merged_plan ||
               chosen.best.form.plan == one_way_plan));
    };
    for (const char* m : kSpanMapVariables) {
      const std::string_view name = m;
      if (std::ranges::find_if(kept, [&](const char* n) { return name == n; }) != kept.end()) continue;
      if (name == var::kHRuns && made_from(1, 3, 6)) continue;
      if (name == var::kVRuns && made_from(2, 4, 7)) continue;
      release_span_map(span_maps, m);
    }
  }
  if (const int won = chosen.best.form.plan;
      chosen.best.capacity != 0 && is_merge_plan(won) && plan_maps(rt, won).governing.empty()) {
    make_plan_maps(span_maps, won, lines);
    const std::vector<const char*> kept = plan_map_variables(won);
    for (const char* m : {var::kHRuns, var::kVRuns})
      if (std::ranges::find_if(kept, [&](const char* n) { return std::string_view(m) == n; }) == kept.end())
        release_span_map(span_maps, m);
  }
  drop_spares(span_maps);
  const bool streaming = chosen.best.capacity == 0;
  const Candidate& choice = streaming ? chosen.streamed : chosen.best;
  if (choice.capacity == 0) return fail(command_failed("Convert_TableArt", kSizeMismatch));
  if (o.counted != nullptr) {  // the fitting only asks the size
    *o.counted = choice.capacity - 1;
    return 0;
  }

  // The page around the rows, in the chosen form.
  const PageForm& form = choice.form;
  const TableArtOptions f = with_form(o, form);
  const int plan = form.plan;
  // A given threshold classes the ranks the ranking counted for it.
  const std::int32_t classed = o.class_threshold == kAutoForm ? choice.classed : ranking.classed;
  const ClassAlphabets alphabets = class_alphabets(f.classes);
  rt.text(var::kDigits, alphabets.digits.size() + 1, alphabets.digits);
  rt.text(var::kLetters, alphabets.letters.size() + 1, alphabets.letters);
  std::string rules;
  if (f.classes != 0 && !style_rules(rt, f, std::max(classed - 1, 0), rules, error)) return fail(error);
  std::string head = page_head(title, style + rules, page_charset(f.classes));
  // In layout 3 every row opens a table of its own.
  const std::string row_prefix = f.layout == 3 ? table_tag : std::string();
  if (f.layout != 3) head += table_tag + "\r\n";
  rt.text("row_prefix", row_prefix.size() + 1, row_prefix);
  rt.text("cell_tag", kCellTag.size() + 1, kCellTag);
  rt.text("quote", f.quote.size() + 1, f.quote);
  if (!choice.exact)
    std::fprintf(stderr, "tessera: warning: %s will not render exactly: %s\n", plan_label(plan).c_str(),
                 choice.why.c_str());
  const std::string rendering =
      choice.exact ? std::string("it renders exactly") : "it will not render exactly: " + choice.why;
  const std::string output_name = o.output == "-" ? std::string("standard output") : o.output;

  if (streaming) {
    // No page fits a script variable: the smallest one goes to its file row
    // by row, from its maps made again.
    std::fprintf(stderr,
                 "tessera: the page of %s will be %llu bytes, more than a script variable or the memory limit "
                 "holds: it is written to its file row by row (--reduce makes a smaller page)\n",
                 plan_label(plan).c_str(), static_cast<unsigned long long>(choice.capacity - 1));
    make_run_maps(span_maps);
    make_plan_maps(span_maps, plan, lines);
    const std::int64_t cells = plan_cells(w, h, plan_maps(rt, plan));
    const std::vector<std::int32_t> params =
        table_art_params(f, w, h, plan, ranking.page_colour, lines.row, lines.column);
    const tableart::TableArtSize size = measure_rows(rt, params, row_prefix, f.quote);
    if (size.status != kDone) return fail(command_failed("Convert_TableArt", size.status));
    const std::optional<Streamed> page = stream_rows(rt, o.output, head, params, row_prefix, f.quote, size, h, error);
    if (!page) return fail(error);
    if (page->escaped) {
      std::fprintf(stderr, "tessera: the writer was stopped by Ctrl-C; the output is partial\n");
      return 1;
    }
    std::fprintf(stderr, "tessera: %d x %d picture, %d colours, %s, %lld cells, %llu bytes written to %s; %s\n", w, h,
                 colours, describe_form(o, form).c_str(), static_cast<long long>(cells),
                 static_cast<unsigned long long>(page->bytes), output_name.c_str(), rendering.c_str());
    warn_large_page(o, page->bytes);
    return 0;
  }

  // The chosen page, written once into a variable of exactly the size its
  // tally gave. The call's own count checks that it is no longer; a mark in
  // its last byte, which only the page's end overwrites, that it is no
  // shorter. The scratch holds the longest piece any cell of these texts can
  // make, which takes no count.
  const std::int64_t cells = plan_cells(w, h, plan_maps(rt, plan));
  const std::vector<std::int32_t> params =
      table_art_params(f, w, h, plan, ranking.page_colour, lines.row, lines.column);
  rt.int_array("params", params);
  const std::uint64_t capacity = choice.capacity;
  const auto not_the_tally = [&](std::uint64_t bytes) {
    return fail("internal error: the page of " + describe_form(o, form) + " is " + std::to_string(bytes) +
                " bytes, not the " + std::to_string(capacity - 1) + " its tally gave");
  };
  {
    std::vector<char> store;
    const tableart::TableArtJob job = rows_job(rt, params, row_prefix, f.quote, store);
    const std::uint64_t colour_chars = inputs.colour_chars.empty() ? 0 : *std::ranges::max_element(inputs.colour_chars);
    rt.text("scratch", tableart::longest_piece_bound(job.texts, colour_chars) + 1);
  }
  char* page = rt.unfilled_text("page", capacity, head);
  const bool marked = capacity - 1 > head.size();
  if (marked) page[capacity - 1] = '\x01';

  ProgressBar bar("table art", h);
  rt.on_message = [&](const MessageRecord& m) {
    if (m.message == kProgressStepMessage) bar.step();
  };
  rt.escape_source = [] { return escape_requested(); };  // Ctrl-C is the Escape key
  rt.foreground_window = rt.window_of(kActiveScreen);    // the window the abort names is in front
  set_escape_capable(true);
  const std::int32_t status = rt.call("Convert_TableArt", variable_args(kConvertTableArtParams, kPageVariable));
  set_escape_capable(false);
  bar.finish();
  if (status == kSizeMismatch) {  // a page longer than its tally, or a map or size it refuses
    const tableart::TableArtSize size = measure_rows(rt, params, row_prefix, f.quote);
    if (size.status == kDone && head.size() + size.appended + 1 != capacity)
      return not_the_tally(head.size() + size.appended);
  }
  if (status != kDone && status != kEscaped) return fail(command_failed("Convert_TableArt", status));
  if (status == kDone && marked && page[capacity - 1] != '\0') return not_the_tally(std::strlen(page));
  const std::size_t length =
      status == kDone ? static_cast<std::size_t>(capacity - 1) : std::strlen(page);  // the rows so far
  if (status == kEscaped)  // closed after its last row, so that it renders (layout 3 closes every row's table)
    return write_stopped_output(o.output, std::string(page, length),
                                f.layout == 3 ? "</body>\r\n</html>\r\n" : "</table>\r\n</body>\r\n</html>\r\n",
                                "Convert_TableArt");
  if (!write_output(o.output, std::string_view(page, length), error)) return fail(error);
  std::fprintf(stderr, "tessera: %d x %d picture, %d colours, %s, %lld cells, %zu bytes written to %s; %s\n", w, h,
               colours, describe_form(o, form).c_str(), static_cast<long long>(cells), length, output_name.c_str(),
               rendering.c_str());
  warn_large_page(o, length);
  return 0;
}

}  // namespace tessera::cli
