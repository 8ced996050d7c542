// tessera: pictures to HTML art, and the library's commands from the shell.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands_doc.hpp"
#include "cli/filter.hpp"
#include "cli/font_art.hpp"
#include "cli/interrupt.hpp"
#include "cli/output.hpp"
#include "cli/page.hpp"
#include "cli/picture_io.hpp"
#include "cli/table_art.hpp"

namespace {

using namespace tessera;

std::string default_output(const std::string& input, const char* extension) {
  if (input.empty()) return std::string("sample") + extension;
  return std::filesystem::path(input).stem().string() + extension;
}

const CLI::Validator kColourMode(
    [](std::string& text) {
      int mode = 0;
      const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), mode);
      if (fault != std::errc() || end != text.data() + text.size() || !cli::is_colour_mode(mode))
        return "not a colour mode: " + cli::colour_mode_list();
      return std::string();
    },
    "MODE");
const CLI::Validator kQuote(
    [](std::string& text) {
      return text.empty() || text == "\"" || text == "'" ? std::string() : std::string("use \", ' or an empty text");
    },
    "TEXT");
// --plan: auto, the merge plans and the unmerged table, as the library lists them.
std::map<std::string, int> plan_choices() {
  std::map<std::string, int> plans = {{"auto", cli::kAutoPlan},
                                      {std::to_string(cli::kUnmergedPlan), cli::kUnmergedPlan}};
  for (const int plan : tableart::kMergePlans) plans[std::to_string(plan)] = plan;
  return plans;
}
const CLI::Validator kPlan(
    [](std::string& text) {
      if (plan_choices().contains(text)) return std::string();
      std::string list = "auto";
      for (const int plan : tableart::kMergePlans) list += ", " + std::to_string(plan);
      return "not a plan: " + list + " or " + std::to_string(cli::kUnmergedPlan) + " (unmerged)";
    },
    "PLAN");
const std::map<std::string, int> kDitherMethods = {{"none", 0}, {"ordered", 1}, {"diffusion", 2}};

// The text of one font-art character cell is repeated for every pixel: a
// long one makes a page many times the picture's size.
constexpr std::size_t kMaxCharacterBytes = 32;

// --force, for every command that writes a file; --keep-partial, for those
// that Ctrl-C may stop.
void add_output_flags(CLI::App* app, bool& force, bool* keep_partial) {
  app->add_flag("--force", force, "Replace a read-only output file");
  if (keep_partial != nullptr)
    app->add_flag("--keep-partial", *keep_partial,
                  "After Ctrl-C, write the partial page (closed so that it renders) instead of nothing");
}

// --max-pixels, for the commands that read a picture.
void add_max_pixels(CLI::App* app, std::int64_t& max_pixels) {
  app->add_option("--max-pixels", max_pixels,
                  "Largest picture read, in pixels (default " + std::to_string(io::kDefaultMaxPixels) +
                      "); larger files are refused before they are decoded")
      ->check(CLI::Range(std::int64_t{1}, io::kMaxPixels));
}

// The options both art commands share. Returns the options that only the
// pipeline reads, which --direct excludes.
std::vector<CLI::Option*> add_colour_options(CLI::App* app, cli::Reduction& reduction, int& names, bool& no_hash,
                                             int& classes, int& class_threshold, std::string& quote) {
  app->add_option("--reduce", reduction.mode,
                  "Colour mode of Get_Color: 0 exact colours (default), 1 (16 levels), "
                  "216 (6 levels), 2, 4, 8 to 13 (bit counts), 3, 5, 6, 7")
      ->check(kColourMode);
  // Dithering only acts on a reduction: alone it is refused, never ignored.
  app->add_option("--dither", reduction.dither,
                  "Dithering of the --reduce reduction: none (default), ordered or diffusion")
      ->transform(CLI::CheckedTransformer(kDitherMethods, CLI::ignore_case))
      ->needs("--reduce");
  app->add_option("--names", names, "Colour names: 0 none (default), 1 the basic names, 2 every short name")
      ->check(CLI::Range(0, 2));
  app->add_flag("--no-hash", no_hash, "Colour digits without \"#\"");
  app->add_option("--quote", quote, "Quote text around attribute values: \" (default), ' or empty")->check(kQuote);
  return {
      app->add_option("--classes", classes,
                      "CSS classes for the colours: 0 none (default), 1 names in base 37, 2 in "
                      "base 101 (the page is then windows-1252)")
          ->check(CLI::Range(0, 2)),
      app->add_option("--class-threshold", class_threshold, "Cells a colour needs to get a class (default 4)")
          ->check(CLI::Range(1, std::numeric_limits<int>::max())),
  };
}

CLI::App* add_table_art(CLI::App& app, cli::TableArtOptions& o, std::string& plan, std::int64_t& max_pixels,
                        bool& force, bool& keep_partial) {
  auto* sub = app.add_subcommand("table-art", "Turn a PNG, JPEG or BMP picture into an HTML page of table art");
  add_max_pixels(sub, max_pixels);
  add_output_flags(sub, force, &keep_partial);
  sub->add_option("input", o.input, "Picture file (default: the sample picture)");
  sub->add_option("-o,--output", o.output, "Output HTML file, - for standard output (default: NAME.html)");
  sub->add_option("--cell", o.cell, "Cell size in pixels")->check(CLI::Range(1, 64));
  sub->add_option("--filler", o.filler, "Cell filler: 0 nothing, 1 line break, 2 non-breaking space, 3 nested table")
      ->check(CLI::Range(0, 3));
  sub->add_flag("--border", o.border, "With filler 3: border=\"0\" on the nested tables");
  auto* direct = sub->add_flag("--direct", o.direct, "One cell per horizontal pixel run (Convert_TableArt_Direct)");
  std::vector<CLI::Option*> merged =
      add_colour_options(sub, o.reduction, o.names, o.no_hash, o.classes, o.class_threshold, o.quote);
  merged.push_back(sub->add_option("--plan", plan,
                                   "Merge plan: auto (default: the smallest page drawn exactly), 1 to 4, 6 to 9, "
                                   "or 0 unmerged")
                       ->check(kPlan));
  merged.push_back(
      sub->add_option("--layout", o.layout, "0 a line a row (default), 1 one line, 2 a line a cell, 3 a table a row")
          ->check(CLI::Range(0, 3)));
  merged.push_back(sub->add_flag("--omit-end-tags", o.omit_end_tags, "Leave out the optional end tags"));
  merged.push_back(sub->add_option("--padding", o.padding,
                                   "Padding inside each cell, in pixels; the pitch of the cells grows by twice it")
                       ->check(CLI::Range(0, 64)));
  merged.push_back(
      sub->add_option("--spacing", o.spacing, "Space between the cells, in pixels; the pitch of the cells grows by it")
          ->check(CLI::Range(0, 64)));
  merged.push_back(sub->add_flag("--corrected", o.corrected,
                                 "Write width and height attributes corrected for padding and spacing (padding 1 and "
                                 "spacing 2 unless given), so the pitch stays the cell size"));
  o.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  merged.push_back(
      sub->add_option("--threads", o.threads, "Threads (default: the machine's cores)")->check(CLI::Range(1, 256)));
  // The direct writer reads none of these.
  merged.push_back(sub->get_option("--reduce"));
  merged.push_back(sub->get_option("--dither"));
  merged.push_back(sub->get_option("--names"));
  merged.push_back(sub->get_option("--no-hash"));
  merged.push_back(sub->get_option("--quote"));
  for (CLI::Option* option : merged) direct->excludes(option);
  return sub;
}

CLI::App* add_font_art(CLI::App& app, cli::FontArtOptions& o, std::int64_t& max_pixels, bool& force,
                       bool& keep_partial) {
  auto* sub = app.add_subcommand("font-art", "Turn a PNG, JPEG or BMP picture into an HTML page of font art");
  add_max_pixels(sub, max_pixels);
  add_output_flags(sub, force, &keep_partial);
  sub->add_option("input", o.input, "Picture file (default: the sample picture)");
  sub->add_option("-o,--output", o.output, "Output HTML file, - for standard output (default: NAME.html)");
  auto* direct =
      sub->add_flag("--direct", o.direct, "One W per pixel, colours reduced on the fly (Convert_FontArt_Direct)");
  std::vector<CLI::Option*> merged =
      add_colour_options(sub, o.reduction, o.names, o.no_hash, o.classes, o.class_threshold, o.quote);
  merged.push_back(sub->add_flag("--solid", o.solid,
                                 "Every tag colours its characters' background too (a larger page that needs no "
                                 "style rule for it)"));
  merged.push_back(sub->add_option("--char", o.character, "Text of one character cell (default W; at most 32 bytes)")
                       ->check([](const std::string& t) {
                         if (t.empty()) return std::string("must not be empty");
                         if (t.size() > kMaxCharacterBytes)
                           return "at most " + std::to_string(kMaxCharacterBytes) + " bytes, not " +
                                  std::to_string(t.size());
                         return std::string();
                       }));
  merged.push_back(sub->add_flag("--one-line", o.one_line, "Line breaks without line ends, style rules on one line"));
  sub->add_option("--font-size", o.font_size, "Font size in pixels (default 12)")->check(CLI::Range(1, 200));
  sub->add_option("--line-height", o.line_height,
                  "Line height in pixels, the cells as wide as the characters (default: square cells)")
      ->check(CLI::Range(1, 400));
  sub->add_flag("--characters", o.characters,
                "Colour the characters only, on the page colour (default: each cell filled with its colour)")
      ->excludes("--solid");
  sub->add_option("--background", o.background, "Page colour: #rrggbb, #rgb or a CSS colour name (default white)")
      ->check([](const std::string& t) { return cli::parse_css_colour(t) ? std::string() : "not a colour: " + t; });
  for (CLI::Option* option : merged) direct->excludes(option);
  return sub;
}

// The number of single-character edits that turn a into b.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// "; did you mean NEAR?" for the nearest of names within a third of the
// word's length (at least 2 edits), or nothing.
std::string suggestion(std::string_view word, const std::vector<std::string>& names) {
  const std::string* best = nullptr;
  std::size_t best_distance = std::max<std::size_t>(2, word.size() / 3) + 1;
  for (const std::string& name : names) {
    const std::size_t d = edit_distance(word, name);
    if (d < best_distance) best = &name, best_distance = d;
  }
  return best == nullptr ? std::string() : "; did you mean " + *best + "?";
}

// An unknown subcommand, or an unknown --option of the subcommand, named with
// the nearest known one. Returns the message, or nothing when all are known.
std::string unknown_word(CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return {};
  CLI::App* sub = nullptr;
  std::vector<std::string> names;
  for (CLI::App* s : app.get_subcommands({})) {
    names.push_back(s->get_name());
    if (s->get_name() == argv[1]) sub = s;
  }
  if (sub == nullptr) return std::string("unknown command ") + argv[1] + suggestion(argv[1], names);
  std::vector<std::string> options;
  for (const CLI::Option* o : sub->get_options())
    for (const std::string& name : o->get_lnames()) options.push_back("--" + name);
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (!arg.starts_with("--")) continue;
    const std::string name(arg.substr(0, arg.find('=')));
    if (std::find(options.begin(), options.end(), name) == options.end())
      return "unknown option " + name + " for " + sub->get_name() + suggestion(name, options);
  }
  return {};
}

constexpr const char* kExitCodes =
    "Exit codes: 0 done; 1 the work failed (a picture that cannot be read, a command's error status, a "
    "file that cannot be written, a command stopped by Ctrl-C with its output partial); 2 the command line is wrong; "
    "130 ended at once by Ctrl-C.";

}  // namespace

int main(int argc, char** argv) {
  using namespace tessera;
  CLI::App app{"tessera: turns pictures into HTML table art and font art, and runs the library's picture commands.",
               "tessera"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "tessera " TESSERA_VERSION);
  app.footer(kExitCodes);
  app.option_defaults()->always_capture_default();

  auto* list = app.add_subcommand("list", "List every command the library exports, with its family");

  std::string help_name;
  auto* help = app.add_subcommand("help", "Show a command's parameters, in fetch order, with defaults");
  help->add_option("name", help_name, "Command name")->required();

  std::string docs_out = "-";
  auto* docs = app.add_subcommand("docs", "Write the command reference (docs/commands.md)");
  docs->add_option("-o,--output", docs_out, "Output file, - for standard output");
  bool force = false, keep_partial = false;
  add_output_flags(docs, force, nullptr);

  std::int64_t max_pixels = io::kDefaultMaxPixels;
  cli::TableArtOptions table;
  std::string plan = "auto";
  auto* table_art = add_table_art(app, table, plan, max_pixels, force, keep_partial);
  cli::FontArtOptions font;
  auto* font_art = add_font_art(app, font, max_pixels, force, keep_partial);

  // The filter chain takes negative numbers and "--" separators that an option
  // parser would claim, so it reads its own arguments (cli/filter.cpp).
  app.add_subcommand("filter", cli::kFilterSummary)->allow_extras()->prefix_command();
  if (argc >= 2 && std::string_view(argv[1]) == "filter") return cli::filter_main(argc - 2, argv + 2);

  if (const std::string unknown = unknown_word(app, argc, argv); !unknown.empty()) {
    std::fprintf(stderr, "tessera: %s\nRun with --help for more information.\n", unknown.c_str());
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;  // help and --version, or a wrong command line
  }
  io::set_max_pixels(max_pixels);
  cli::set_force(force);
  cli::set_keep_partial(keep_partial);
  cli::install_interrupt_handler();

  if (*list) {
    std::fputs(cli::command_list().c_str(), stdout);
    return 0;
  }
  if (*help) {
    const CommandInfo* c = find_command(help_name);
    if (c == nullptr) {
      std::fprintf(stderr, "tessera: no command named %s (see tessera list)\n", help_name.c_str());
      return 1;
    }
    std::fputs(cli::command_help(*c).c_str(), stdout);
    return 0;
  }
  if (*docs) {
    std::string error;
    if (!cli::write_output(docs_out, cli::commands_markdown(), error)) {
      std::fprintf(stderr, "tessera: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (*table_art) {
    if (table.output.empty()) table.output = default_output(table.input, ".html");
    table.plan = plan_choices().at(plan);
    return cli::run_table_art(table);
  }
  if (*font_art) {
    if (font.output.empty()) font.output = default_output(font.input, ".html");
    return cli::run_font_art(font);
  }
  return 0;
}
