/*
 * Turns the process arguments into a filled CommandLine plus a ParsedLine that says whether to go
 * on or which exit code and texts to end with. Most commands go through CLI11: options are bound
 * by reference to fields of the CommandLine, so parsing writes straight into them, and a check for
 * unknown words runs first to give a better message. The filter command branches off before that
 * to a hand-written loop, since its chain would confuse an option parser. After a successful parse
 * the chosen command is recorded, and the values that depend on others, such as the output name
 * and the plan number, are filled in. Nothing is printed here; messages travel back in the result.
 */
#include "cli/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/budget.hpp"
#include "cli/fit.hpp"
#include "cli/page.hpp"

namespace tessera::cli {
namespace {

// Upper bound of --threads for table-art and the filter alike; it also keeps the filter's 64-bit
// value within int when it is narrowed.
constexpr int kMostThreads = 256;

// hardware_concurrency may return 0 when the count is unknown; the max turns that into one thread.
int default_threads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// stem() drops the folder and the last extension only, so the page lands in the current directory:
// photos/cat.v2.png gives cat.v2.html. With no input, the sample picture, the name is sample.html.
std::string default_output(const std::string& input, const char* extension) {
  if (input.empty()) return std::string("sample") + extension;
  return std::filesystem::path(input).stem().string() + extension;
}

// As in every CLI11 validator here, an empty string accepts the text and any other string is the
// refusal shown to the user.
const CLI::Validator kColourMode(
    [](std::string& text) {
      int mode = 0;
      const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), mode);
      // The number must end where the text ends, so "8x" is refused rather than read as 8.
      if (fault != std::errc() || end != text.data() + text.size() || !is_colour_mode(mode))
        return "not a colour mode: " + colour_mode_list();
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
  // Keyed by text, so a plan is accepted only as it is spelled here: "3" is found, "03" is not.
  // Both the validator and the final lookup in parse_command_line use this map, which keeps them
  // in agreement.
  std::map<std::string, int> plans = {{"auto", kAutoPlan}, {std::to_string(kUnmergedPlan), kUnmergedPlan}};
  for (const int plan : tableart::kMergePlans) plans[std::to_string(plan)] = plan;
  return plans;
}
// Checks the word but does not translate it: the option stores text, and parse_command_line turns
// it into a number once parsing has succeeded.
const CLI::Validator kPlan(
    [](std::string& text) {
      if (plan_choices().contains(text)) return std::string();
      std::string list = "auto";
      for (const int plan : tableart::kMergePlans) list += ", " + std::to_string(plan);
      return "not a plan: " + list + " or " + std::to_string(kUnmergedPlan) + " (unmerged)";
    },
    "PLAN");
// The words are matched without regard to case and replaced by these numbers before CLI11 converts
// the text to the dither field.
const std::map<std::string, int> kDitherMethods = {{"none", 0}, {"ordered", 1}, {"diffusion", 2}};

// The text of one font-art character cell is repeated for every pixel: a
// long one makes a page many times the picture's size.
constexpr std::size_t kMaxCharacterBytes = 32;

// --force, for every command that writes a file; --keep-partial, for those
// that Ctrl-C may stop.
void add_output_flags(CLI::App* app, bool& force, bool* keep_partial) {
  app->add_flag("--force", force, "Replace a read-only output file");
  // A null pointer leaves the flag unregistered, as for docs, so --keep-partial is then an unknown
  // option.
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

// Refuses zero as well as unreadable text, because a max_memory of 0 means "not set" to
// parse_command_line.
const CLI::Validator kByteCount(
    [](std::string& text) {
      const std::optional<std::uint64_t> bytes = parse_byte_count(text);
      if (!bytes || *bytes == 0)
        return "not a byte count (digits, then k, M or G for thousands, millions, billions): " + text;
      // Rewrites the text in plain digits, for CLI11 cannot convert a suffixed count to an integer
      // by itself: "2k" becomes "2000".
      text = std::to_string(*bytes);
      return std::string();
    },
    "SIZE");

// --max-memory, for the art commands: bytes, or with a k, M or G suffix.
void add_max_memory(CLI::App* app, std::uint64_t& max_memory) {
  // Attached with transform, not check: CLI11 gives a check only a copy of the text, and the
  // digits kByteCount puts in place of the suffix would be lost.
  app->add_option("--max-memory", max_memory,
                  "Most memory the conversion may take, in bytes or with k, M or G (default: three quarters of the "
                  "machine's memory, here " +
                      megabytes(default_max_memory()) +
                      "); a picture that needs more is refused before it is decoded or, once its colours are counted, "
                      "before its census, and a table-art page that does "
                      "not fit beside its maps is written to its file row by row")
      ->transform(kByteCount);
}

// The options both art commands share. Returns the options that only the
// pipeline reads, which --direct excludes.
std::vector<CLI::Option*> add_colour_options(CLI::App* app, Reduction& reduction, int& names, bool& no_hash,
                                             int& classes, int& class_threshold, std::string& quote) {
  // The fields are bound by reference and written during the parse, so they must outlive it.
  // --reduce is registered before --dither because needs("--reduce") looks the option up by name
  // at once and throws when it is not there yet.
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
  // Only these two are returned, as both direct writers exclude them. The options above are left
  // to the caller: font art accepts them with --direct, while table art adds them to its own
  // excluded list.
  return {
      app->add_option("--classes", classes,
                      "CSS classes for the colours: 0 none (default), 1 names in base 37, 2 in "
                      "base 101 (the page is then windows-1252)")
          ->check(CLI::Range(0, 2)),
      app->add_option("--class-threshold", class_threshold, "Cells a colour needs to get a class (default 4)")
          ->check(CLI::Range(1, std::numeric_limits<int>::max())),
  };
}

// Registers the subcommand and binds its options to line.table. The plan is bound to the caller's
// string instead of a field, since "auto" is a word and the number is looked up only after the
// parse; that string must live as long as the parser.
CLI::App* add_table_art(CLI::App& app, CommandLine& line, std::string& plan) {
  TableArtOptions& o = line.table;
  auto* sub = app.add_subcommand("table-art", "Turn a PNG, JPEG or BMP picture into an HTML page of table art");
  add_max_pixels(sub, line.max_pixels);
  add_max_memory(sub, line.max_memory);
  bool& force = line.force;
  bool& keep_partial = line.keep_partial;
  add_output_flags(sub, force, &keep_partial);
  sub->add_option("input", o.input, "Picture file (default: the sample picture)");
  sub->add_option("-o,--output", o.output, "Output HTML file, - for standard output (default: NAME.html)");
  sub->add_option("--cell", o.cell, "Cell size in pixels")->check(CLI::Range(1, 64));
  sub->add_option("--filler", o.filler, "Cell filler: 0 nothing, 1 line break, 2 non-breaking space, 3 nested table")
      ->check(CLI::Range(0, 3));
  sub->add_flag("--border", o.border, "With filler 3: border=\"0\" on the nested tables");
  auto* direct = sub->add_flag("--direct", o.direct, "One cell per horizontal pixel run (Convert_TableArt_Direct)");
  // Collects the options that cannot stand beside --direct; the loop at the end makes them
  // exclusive. An option added without going into this list, such as --cell or --filler, stays
  // valid with --direct.
  std::vector<CLI::Option*> merged =
      add_colour_options(sub, o.reduction, o.names, o.no_hash, o.classes, o.class_threshold, o.quote);
  merged.push_back(sub->add_option("--plan", plan,
                                   "Merge plan: auto (default: the smallest page drawn exactly), 1 to 4, 6 to 9, "
                                   "or 0 unmerged")
                       ->check(kPlan));
  // The page's form: what is not given is chosen with the plan, the smallest
  // page drawn exactly.
  constexpr const char* kChosen = "; default: chosen with the plan, the smallest page drawn exactly";
  // add_colour_options gave the shared options fixed default texts, which fit font art. Here they
  // are replaced, and default_str changes just what the help shows: the field keeps the value it
  // had.
  sub->get_option("--classes")
      ->description(std::string("CSS classes for the colours: 0 none, 1 names in base 37, 2 in base 101 (the page "
                                "is then windows-1252)") +
                    kChosen)
      ->default_str("auto");
  sub->get_option("--class-threshold")
      ->description(std::string("Cells a colour needs to get a class") + kChosen)
      ->default_str("auto");
  sub->get_option("--quote")
      ->description(std::string("Quote text around attribute values: \", ' or empty") + kChosen)
      ->default_str("auto");
  merged.push_back(
      sub->add_option("--layout", o.layout,
                      std::string("0 a line a row, 1 one line, 2 a line a cell, 3 a table a row") + kChosen)
          ->check(CLI::Range(0, 3))
          ->default_str("auto"));
  CLI::Option* omit =
      sub->add_flag("--omit-end-tags", o.omit_end_tags, std::string("Leave out the optional end tags") + kChosen);
  // excludes works in both directions in CLI11, so giving both flags is an error in either order.
  CLI::Option* end_tags =
      sub->add_flag("--end-tags", o.end_tags, std::string("Write the optional end tags") + kChosen)->excludes(omit);
  merged.push_back(omit);
  merged.push_back(end_tags);
  merged.push_back(sub->add_option("--padding", o.padding,
                                   "Padding inside each cell, in pixels; the pitch of the cells grows by twice it")
                       ->check(CLI::Range(0, 64)));
  merged.push_back(
      sub->add_option("--spacing", o.spacing, "Space between the cells, in pixels; the pitch of the cells grows by it")
          ->check(CLI::Range(0, 64)));
  merged.push_back(sub->add_flag("--corrected", o.corrected,
                                 "Write width and height attributes corrected for padding and spacing (padding 1 and "
                                 "spacing 2 unless given), so the pitch stays the cell size"));
  // Must come before add_option: the default shown in the help is captured from the field when the
  // option is registered.
  o.threads = default_threads();
  merged.push_back(sub->add_option("--threads", o.threads, "Threads (default: the machine's cores)")
                       ->check(CLI::Range(1, kMostThreads)));
  // The direct writer reads none of these.
  merged.push_back(sub->get_option("--reduce"));
  merged.push_back(sub->get_option("--dither"));
  merged.push_back(sub->get_option("--names"));
  merged.push_back(sub->get_option("--no-hash"));
  merged.push_back(sub->get_option("--quote"));
  for (CLI::Option* option : merged) direct->excludes(option);
  return sub;
}

// Registers font art on line.font. max_pixels, max_memory, force and keep_partial are the same
// fields table art binds, which cannot clash because exactly one subcommand is parsed.
CLI::App* add_font_art(CLI::App& app, CommandLine& line) {
  FontArtOptions& o = line.font;
  auto* sub = app.add_subcommand("font-art", "Turn a PNG, JPEG or BMP picture into an HTML page of font art");
  add_max_pixels(sub, line.max_pixels);
  add_max_memory(sub, line.max_memory);
  add_output_flags(sub, line.force, &line.keep_partial);
  sub->add_option("input", o.input, "Picture file (default: the sample picture)");
  sub->add_option("-o,--output", o.output, "Output HTML file, - for standard output (default: NAME.html)");
  auto* direct =
      sub->add_flag("--direct", o.direct, "One W per pixel, colours reduced on the fly (Convert_FontArt_Direct)");
  // Starts with --classes and --class-threshold; --solid, --char and --one-line join them below.
  // The reduction, name, hash and quote options stay usable with --direct here, unlike in table
  // art.
  std::vector<CLI::Option*> merged =
      add_colour_options(sub, o.reduction, o.names, o.no_hash, o.classes, o.class_threshold, o.quote);
  merged.push_back(sub->add_flag("--solid", o.solid,
                                 "Every tag colours its characters' background too (a larger page that needs no "
                                 "style rule for it)"));
  merged.push_back(sub->add_option("--char", o.character, "Text of one character cell (default W; at most 32 bytes)")
                       ->check([](const std::string& t) {
                         if (t.empty()) return std::string("must not be empty");
                         // The limit counts bytes, not letters: a three-byte UTF-8 character fits
                         // 10 times (30 bytes), and an eleventh makes 33 and is refused.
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
  // --solid has to be registered already, as excludes looks the name up at once and throws when it
  // is missing.
  sub->add_flag("--characters", o.characters,
                "Colour the characters only, on the page colour (default: each cell filled with its colour)")
      ->excludes("--solid");
  // The parsed colour is used only to accept or refuse the text; the text itself is what the
  // option stores.
  sub->add_option("--background", o.background, "Page colour: #rrggbb, #rgb or a CSS colour name (default white)")
      ->check([](const std::string& t) { return parse_css_colour(t) ? std::string() : "not a colour: " + t; });
  for (CLI::Option* option : merged) direct->excludes(option);
  return sub;
}

// The number of single-character edits that turn a into b.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the usual edit-distance table is enough: after round i, row[j] is the distance
  // between the first i characters of a and the first j of b. The start row is the cost of
  // inserting j characters into an empty text.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the value from the previous round one column to the left, which row[0] = i and the
    // later writes overwrite.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      // The cheapest of dropping a character of a, inserting one of b, or replacing one (free when
      // equal). For a = "ab", b = "b" the row goes from 0 1 to 1 1 after "a" and to 2 1 after "b",
      // so the distance is 1. Two swapped neighbours count as 2 edits.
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
  // One more than the largest distance allowed, so the strict comparison below admits exactly that
  // distance. A word of 12 characters allows 12 / 3 = 4 edits and starts at 5; words under 9
  // characters allow 2. Leading dashes count towards the length.
  std::size_t best_distance = std::max<std::size_t>(2, word.size() / 3) + 1;
  for (const std::string& name : names) {
    const std::size_t d = edit_distance(word, name);
    // Both assignments belong to the condition. Among equally near names the first one stays,
    // since a tie is not smaller.
    if (d < best_distance) best = &name, best_distance = d;
  }
  return best == nullptr ? std::string() : "; did you mean " + *best + "?";
}

// An unknown subcommand, or an unknown option of the subcommand (--long or
// -x), named with the nearest known one of its kind. Returns the message, or
// nothing when all are known.
std::string unknown_word(CLI::App& app, int argc, const char* const* argv) {
  // With no word, or a leading option such as --help or --version, there is no subcommand to look
  // into; CLI11 handles these cases itself.
  if (argc < 2 || argv[1][0] == '-') return {};
  CLI::App* sub = nullptr;
  std::vector<std::string> names;
  // The empty filter asks for every registered subcommand. Called without an argument,
  // get_subcommands would list only those already parsed, and nothing has been parsed yet.
  for (CLI::App* s : app.get_subcommands({})) {
    names.push_back(s->get_name());
    if (s->get_name() == argv[1]) sub = s;
  }
  if (sub == nullptr) return std::string("unknown command ") + argv[1] + suggestion(argv[1], names);
  // The help flag is known but never suggested: it is not what a mistyped
  // option meant.
  std::vector<std::string> longs, shorts;
  const CLI::Option* help = sub->get_help_ptr();
  for (const CLI::Option* o : sub->get_options()) {
    for (const std::string& name : o->get_lnames()) longs.push_back("--" + name);
    if (o == help) continue;
    for (const std::string& name : o->get_snames()) shorts.push_back("-" + name);
  }
  const auto known = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  // Starts after the program and the subcommand. This loop looks at names alone; values, ranges
  // and exclusions are left to the parse that follows.
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // After "--" the remaining words are positional, even those that begin with a dash.
    if (arg == "--") break;
    if (arg.starts_with("--")) {
      // Cuts a value joined by "=": "--plan=3" is looked up as "--plan". Without "=", find returns
      // npos and the whole word is kept.
      const std::string name(arg.substr(0, arg.find('=')));
      if (!known(longs, name)) return "unknown option " + name + " for " + sub->get_name() + suggestion(name, longs);
      continue;
    }
    // -x, or -xVALUE: the letter names the option. A digit after the dash is
    // a negative number, a value.
    if (arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) continue;
    const std::string name(arg.substr(0, 2));
    // The help flag's letter is not in shorts, so it is recognised through check_sname, which
    // takes the letter without its dash.
    if (!known(shorts, name) && !(help != nullptr && help->check_sname(name.substr(1))))
      return "unknown option " + name + " for " + sub->get_name() + suggestion(name, shorts);
  }
  return {};
}

constexpr const char* kExitCodes =
    "Exit codes: 0 done; 1 the work failed (a picture that cannot be read, a command's error status, a "
    "file that cannot be written, a command stopped by Ctrl-C with its output partial); 2 the command line is wrong; "
    "130 ended at once by Ctrl-C.";

// Printed to standard output for -h, and after the message when the output or input is missing.
// The option names, the pixel default and the wording are written out by hand, so a change to
// parse_filter or io::kDefaultMaxPixels has to be carried over here.
constexpr const char* kFilterUsage =
    "Usage: tessera filter INPUT -o OUTPUT NAME [PARAM=VALUE | VALUE | _]... [-- NAME ...]...\n"
    "       tessera filter --new WxH -o OUTPUT NAME ...\n\n"
    "Runs a chain of the library's picture commands. Each command's parameters go by name or in\n"
    "fetch order (see tessera help NAME); _ omits one, which then takes its default. Integers are\n"
    "decimal or 0x hexadecimal; array parameters take comma-separated integers. Arrays and texts\n"
    "a command writes (maps, output texts) may be left out: the tool makes them at the size the\n"
    "command needs for the picture.\n\n"
    "The picture is loaded into screen 3 (the filters' default source) and, before each command,\n"
    "copied into the active screen 0; the active screen's result feeds the next command, and the\n"
    "last one is written as PNG or BMP, by the output's extension. --new WxH starts from a white\n"
    "picture instead of an input. --max-pixels N refuses larger input pictures before they are\n"
    "decoded (default 100000000). --threads N runs on N threads (default: the machine's cores).\n"
    "--force replaces a read-only output file; --keep-partial writes the partial picture of a\n"
    "command stopped by Ctrl-C.\n\n"
    "Example: tessera filter photo.png -o out.png Mono_Grayscale 3 0xffffff 0 -- Mono_TwoTone\n";

// The leading false tells the caller to stop and end with this code; successful parses return true
// with empty texts.
ParsedLine exit_with(int code, std::string out, std::string err) {
  return {false, code, std::move(out), std::move(err)};
}

// An integer option of the filter in [low, high].
std::optional<std::int64_t> integer_in(std::string_view text, std::int64_t low, std::int64_t high) {
  std::int64_t v = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be a decimal number: "4x" leaves a rest, an empty text or one beyond 64
  // bits sets fault, and "+4" is not accepted by from_chars. All of them, like a value out of
  // range, give nullopt.
  if (fault != std::errc() || end != text.data() + text.size() || v < low || v > high) return std::nullopt;
  return v;
}

// `tessera filter ARGS...`: the chain takes negative numbers and "--"
// separators that an option parser would claim, so the filter's options
// (-o/--output, --new, --max-pixels, --threads, --force, --keep-partial and
// -h/--help) are read wherever they stand; everything else, in order, is the
// input and the chain.
ParsedLine parse_filter(int argc, const char* const* argv, CommandLine& line) {
  // argc and argv begin after the word "filter". One pass picks out the options and leaves the
  // other words in their order in rest, so the first fault met, or a help flag, decides the
  // result.
  FilterOptions& o = line.filter;
  o.threads = default_threads();
  std::vector<std::string> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") return exit_with(0, kFilterUsage, "");
    if (a == "--force" || a == "--keep-partial") {
      (a == "--force" ? line.force : line.keep_partial) = true;
      continue;
    }
    // Names are compared whole, so the value has to be the next argument; "--output=x.png" is not
    // recognised as an option and goes to rest. When an option is repeated, the last value wins.
    if (a == "-o" || a == "--output" || a == "--new" || a == "--max-pixels" || a == "--threads") {
      if (i + 1 >= argc) return exit_with(2, "", "tessera: filter: " + std::string(a) + " needs a value\n");
      // The next word is taken as the value whatever it looks like, and i moves past it, so in "-o
      // -h" the output is named "-h" and no help is shown.
      const std::string_view value = argv[++i];
      if (a == "--max-pixels" || a == "--threads") {
        const bool pixels = a == "--max-pixels";
        const std::int64_t high = pixels ? io::kMaxPixels : kMostThreads;
        const std::optional<std::int64_t> v = integer_in(value, 1, high);
        if (!v)
          return exit_with(2, "",
                           "tessera: filter: " + std::string(a) + " " + std::string(value) +
                               ": not an integer in range 1 to " + std::to_string(high) + "\n");
        if (pixels)
          line.max_pixels = *v;
        else
          o.threads = static_cast<int>(*v);
        continue;
      }
      (a == "--new" ? o.new_size : o.output) = value;
      continue;
    }
    rest.emplace_back(a);
  }
  // Required with --new too; an empty text given to -o counts as missing.
  if (o.output.empty()) return exit_with(2, "", std::string("tessera: filter: -o OUTPUT is required\n") + kFilterUsage);
  // Without --new the first leftover word is the picture: "photo.png -o out.png Mono_TwoTone"
  // gives the input photo.png and a chain of one word. With --new every leftover word belongs to
  // the chain. Command names and parameters are not checked here.
  if (o.new_size.empty()) {
    if (rest.empty()) return exit_with(2, "", std::string("tessera: filter: no input picture\n") + kFilterUsage);
    o.input = rest.front();
    rest.erase(rest.begin());
  }
  o.chain = std::move(rest);
  return {true, 0, "", ""};
}

}  // namespace

// line comes in with the caller's defaults, which the help texts may show, and is changed in
// place. It may be partly filled when the result says to stop, so it should be used only after a
// result that starts with true.
ParsedLine parse_command_line(int argc, const char* const* argv, CommandLine& line) {
  CLI::App app{"tessera: turns pictures into HTML table art and font art, and runs the library's picture commands.",
               "tessera"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "tessera " TESSERA_VERSION);
  // Subcommands copy the footer and the option defaults from their parent when they are created,
  // so this and the next statement must precede every add_subcommand call.
  app.footer(kExitCodes);
  app.option_defaults()->always_capture_default();
  // Zero means the caller set no limit. It is replaced before the art options are registered, so
  // that the captured default is the real one.
  if (line.max_memory == 0) line.max_memory = default_max_memory();

  auto* list = app.add_subcommand("list", "List every command the library exports, with its family");
  auto* help = app.add_subcommand("help", "Show a command's parameters, in fetch order, with defaults");
  help->add_option("name", line.help_name, "Command name")->required();
  auto* docs = app.add_subcommand("docs", "Write the command reference (docs/commands.md)");
  docs->add_option("-o,--output", line.docs_output, "Output file, - for standard output");
  add_output_flags(docs, line.force, nullptr);
  auto* select_folder = app.add_subcommand(
      "select-folder", "Choose a folder as Select_Folder_Dialog asks a script to, and print its path");
  select_folder->add_option("--initial", line.select_folder.initial, "Folder the dialog opens at")->option_text("DIR");
  select_folder
      ->add_option("--title", line.select_folder.title, "Title shown above the prompt; empty for the default title")
      ->option_text("TEXT");

  // Bound by reference to --plan, so it must stay alive until app.parse has run; its initial value
  // is itself a key of plan_choices.
  std::string plan = "auto";
  auto* table_art = add_table_art(app, line, plan);
  add_fit_options(table_art, line.table);
  auto* font_art = add_font_art(app, line);
  // Registered so that the main help lists it and unknown_word can suggest it; with "filter" as
  // the first word, the branch below returns before CLI11 sees the arguments.
  app.add_subcommand("filter", kFilterSummary)->allow_extras()->prefix_command();
  if (argc >= 2 && std::string_view(argv[1]) == "filter") {
    line.command = Command::Filter;
    return parse_filter(argc - 2, argv + 2, line);
  }

  // Runs once all options are registered, because it compares against them, and before the parse,
  // whose own error would come without a suggestion.
  if (const std::string unknown = unknown_word(app, argc, argv); !unknown.empty())
    return exit_with(2, "", "tessera: " + unknown + "\nRun with --help for more information.\n");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    // CLI11 reports help and --version as exceptions too, with code 0. Its various error codes are
    // folded into 2, the code promised for a wrong command line.
    const int code = app.exit(e, out, err);
    return exit_with(code == 0 ? 0 : 2, out.str(), err.str());  // help and --version, or a wrong command line
  }
  // A subcommand converts to true when it was parsed. require_subcommand(1) makes exactly one of
  // them true, so the order of the tests does not matter.
  if (*list) {
    line.command = Command::List;
  } else if (*help) {
    line.command = Command::Help;
  } else if (*docs) {
    line.command = Command::Docs;
  } else if (*select_folder) {
    line.command = Command::SelectFolder;
  } else if (*table_art) {
    line.command = Command::TableArt;
    if (line.table.output.empty()) line.table.output = default_output(line.table.input, ".html");
    // at() cannot throw here: the text is either the initial "auto" or one that kPlan found in the
    // same map.
    line.table.plan = plan_choices().at(plan);
  } else if (*font_art) {
    line.command = Command::FontArt;
    if (line.font.output.empty()) line.font.output = default_output(line.font.input, ".html");
  }
  return {true, 0, "", ""};
}

}  // namespace tessera::cli
