/*
 * Writes a picture as a page of coloured characters through one of two library commands. A direct
 * run loads the picture into a screen and leaves the colour reduction to Convert_FontArt_Direct.
 * Otherwise the colours are reduced first, then the census, ranking, run counts and nesting marks
 * are built in that order as variables of one Runtime, which later steps read by name. Both paths
 * count the page before allocating it, turn it down if it is too large, and write the output only
 * after the command has ended.
 */
#include "cli/font_art.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include <tessera/runtime.hpp>

#include "cli/budget.hpp"
#include "cli/interrupt.hpp"
#include "cli/output.hpp"
#include "cli/page.hpp"
#include "cli/progress.hpp"
#include "color/modes.hpp"
#include "fontart/commands.hpp"
#include "fontart/direct.hpp"
#include "fontart/fontart.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"

namespace tessera::cli {
namespace {

// The variables of Convert_FontArt: its character counts are the horizontal
// runs, its page the variable "page".
constexpr VariableFor kFontArtVariables[] = {{"characters", var::kHRuns}, {"output", "page"}};
constexpr std::string_view kFontEnd = "</font>";

int fail(const std::string& error) {
  std::fprintf(stderr, "tessera: %s\n", error.c_str());
  return 1;
}

const char* destination(const std::string& output) { return output == "-" ? "standard output" : output.c_str(); }

// The frame of the page: cells filled with their colour unless only the
// characters are coloured, by the style sheet unless the tags do it.
std::optional<FontFrame> font_frame(const FontArtOptions& o, std::string& error) {
  FontFrame frame;
  frame.font_size = o.font_size;
  frame.line_height = o.line_height.value_or(0);
  frame.solid = !o.characters;
  // characters wins over solid: with characters both fields are false, with solid alone only
  // frame.solid is true, with neither both are true.
  frame.fill_tags = !o.characters && !o.solid;
  const std::string_view character = o.direct ? std::string_view("W") : std::string_view(o.character);
  // Counts UTF-8 characters, not bytes, by passing over continuation bytes: C3 A9 gives 1, as C3 &
  // C0 is C0 but A9 & C0 is 80. A direct run is counted as the single character W.
  frame.cell_characters = static_cast<int>(
      std::ranges::count_if(character, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  if (!o.background.empty()) {
    frame.background = parse_css_colour(o.background);
    if (!frame.background) {
      error = "not a colour: " + o.background;
      return std::nullopt;
    }
  }
  return frame;
}

// The limit is 2147483647 bytes; callers add up the capacity in 64 bits, so a larger sum gets here
// without wrapping.
bool fits_a_variable(std::uint64_t bytes) {
  return bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
}

// The whole text of Convert_FontArt_Direct, sized exactly as a script would
// size it before the call; the writer leaves its last tag and span open.
int run_direct_font_art(const FontArtOptions& o, io::Picture picture, const std::string& title) {
  Runtime rt;
  io::flip_rows(picture);  // the direct writer walks the bottom picture row first
  io::load_into_screen(rt, kSourceScreen, picture);
  rt.set_active(kSourceScreen);
  const int w = picture.width, h = picture.height;

  const std::optional<color::ColourMode> mode =
      o.reduction.mode == 0 ? std::nullopt : color::find_colour_mode(o.reduction.mode);
  const color::Spread spread = color::spread_of(o.reduction.dither);
  color::ErrorRows error_rows;
  // Error rows are needed only for diffusion with a mode set, and the order of the && terms keeps
  // them from being taken otherwise. The reducer is given their address, so error_rows must
  // outlive it.
  if (spread == color::Spread::Diffusion && mode && !color::take_error_rows(error_rows, static_cast<std::size_t>(w)))
    return fail("no memory for the error rows");
  const color::Reducer reducer = color::make_reducer(mode, spread, &error_rows);
  const fontart::DirectFontArtStyle style{o.quote, !o.no_hash, o.names};
  // Counts with the same mode, spread and style that the call's parameters carry; if the two
  // differed, the size would be wrong for the page.
  const fontart::DirectFontArtSize size =
      fontart::direct_font_art_size(as_const(pixels_of(*rt.screen(kSourceScreen))), w, h, reducer, style);

  std::string error;
  const std::optional<FontFrame> frame = font_frame(o, error);
  if (!frame) return fail(error);
  const std::string head = page_head(title, font_art_style(*frame)) + std::string(kFontArtOpen);
  // The last byte is for the terminator: a 300-byte head and 5000 appended bytes need 5301. The
  // closing tags are not included, as they are added to a copy after the call.
  const std::uint64_t capacity = head.size() + size.appended + 1;
  if (!fits_a_variable(capacity)) return fail("the page would exceed 2 GB");
  if (const std::string why = direct_page_refusal(o, w, h, capacity); !why.empty()) return fail(why);
  rt.int_array("params", direct_font_art_params(o, w, h));
  rt.text("scratch", size.longest_piece + 1);
  rt.text("page", capacity, head);
  rt.text("quote", o.quote.size() + 1, o.quote);

  ProgressBar bar("font art", h);
  rt.on_message = [&](const MessageRecord& m) {
    if (m.message == kProgressStepMessage) bar.step();
  };
  const std::int32_t status =
      rt.call("Convert_FontArt_Direct", variable_args(kConvertFontArtDirectParams, kPageVariable));
  bar.finish();
  // Success is a negative status, the number of colours negated: -16 is reported as 16 colours. 0
  // and above are failures, and the output is not touched.
  if (status >= 0) return fail(command_failed("Convert_FontArt_Direct", status) + ": nothing written");
  const std::string page = rt.text("page") + std::string(kFontEnd) + "</span>" + std::string(kFontArtClose);
  if (!write_output(o.output, page, error)) return fail(error);
  std::fprintf(stderr, "tessera: %d x %d picture, %d colours, direct writer, %lld cells, %zu bytes written to %s\n", w,
               h, -status, static_cast<long long>(std::int64_t{w} * h), page.size(), destination(o.output));
  return 0;
}

// What Convert_FontArt appends for these parameters and the maps the tool
// holds, and its longest piece: the library's counting pass over the
// variables the call will pass.
fontart::FontArtSize measure_font_art(Runtime& rt, const std::vector<std::int32_t>& params, std::string_view character,
                                      std::string_view quote) {
  // The options are read out of the same params the call gets, so counting and writing work from
  // one set of settings.
  const fontart::FontArtOptions o = fontart::font_art_options(params.data());
  // Finds the variable bound to a parameter by its position, with kFontArtVariables taking part,
  // so that the count reads the arrays the call will be handed; characters, for one, reads kHRuns.
  const auto ints = [&](std::size_t k) {
    const std::span<const std::int32_t> v = rt.ints(variable_for(kConvertFontArtParams, k, kFontArtVariables));
    return IntArray{v.data(), static_cast<std::int64_t>(v.size())};
  };
  const auto text = [&](const char* name) {
    const std::span<const std::uint8_t> v = rt.bytes(name);
    return TextInput{reinterpret_cast<const char*>(v.data()), static_cast<std::int64_t>(v.size())};
  };
  fontart::FontArtInputs in;
  in.colour = ints(param_index(kConvertFontArtParams, "colours"));
  in.characters = ints(param_index(kConvertFontArtParams, "characters"));
  in.index = ints(param_index(kConvertFontArtParams, "indexes"));
  in.ranks = ints(param_index(kConvertFontArtParams, "ranks"));
  in.counts = ints(param_index(kConvertFontArtParams, "counts"));
  in.marks = ints(param_index(kConvertFontArtParams, "marks"));
  in.digits = text(var::kDigits);
  in.letters = text(var::kLetters);
  in.character_text = character;
  in.quote = quote;
  std::vector<std::int32_t> blocks(fontart::font_art_block_ints(o));
  return fontart::measure_font_art(o, in, blocks.data());
}

}  // namespace

// Carries no reduction, since the colour map already holds reduced colours when Convert_FontArt
// runs. Fields are set by name, so the order of these lines does not matter.
std::vector<std::int32_t> font_art_params(const FontArtOptions& o, int w, int h, std::int32_t page_colour) {
  FieldArray<kConvertFontArtFields> p;
  p.set<"width">(w);
  p.set<"height">(h);
  p.set<"page_colour">(page_colour);
  p.set<"name_mode">(o.names);
  p.set<"no_hash">(o.no_hash ? 1 : 0);
  p.set<"class_mode">(o.classes);
  p.set<"class_threshold">(o.class_threshold);
  p.set<"line_break">(o.one_line ? 1 : 0);
  p.set<"abort_screen">(kActiveScreen);
  p.set<"progress">(kProgressWindow);
  p.set<"style">(o.solid ? 1 : 0);
  return p.values;
}

// Unlike font_art_params, this passes the reduction mode and spread, because the source screen
// still holds the picture's exact colours.
std::vector<std::int32_t> direct_font_art_params(const FontArtOptions& o, int w, int h) {
  FieldArray<kConvertFontArtDirectFields> p;
  p.set<"source">(kSourceScreen);
  p.set<"columns">(w);
  p.set<"rows">(h);
  p.set<"reduction">(o.reduction.mode);
  p.set<"spread">(o.reduction.dither);
  p.set<"name_mode">(o.names);
  p.set<"no_hash">(o.no_hash ? 1 : 0);
  p.set<"progress">(kProgressWindow);
  return p.values;
}

int run_font_art(const FontArtOptions& o) {
  std::string title, error;
  // The frame comes first so that a bad background colour ends the run before the input is read.
  std::optional<FontFrame> frame = font_frame(o, error);
  if (!frame) return fail(error);
  std::optional<io::Picture> picture = read_input(o.input, title, error);
  if (!picture) return fail(error);
  if (o.direct) return run_direct_font_art(o, std::move(*picture), title);

  Runtime rt;
  const int w = picture->width, h = picture->height;
  Ranking ranking;
  if (!reduce_colours(rt, *picture, o.reduction, error)) return fail(error);
  picture.reset();
  rt.remove_screen(kSourceScreen);  // the reduced picture is in the colour map
  const std::int32_t colours = distinct_colours(rt.ints(var::kColours));
  // Checked as soon as the colour count is known, ahead of the census and the nesting marks, so a
  // refused run skips that work.
  if (const std::string why = colours_refusal(o, w, h, colours); !why.empty()) return fail(why);
  if (!take_census(rt, w, h, colours, error) || !rank_colours(rt, colours, o.class_threshold, ranking, error))
    return fail(error);
  SpanMaps span_maps{rt, w, h, {}, 0};
  make_run_maps(span_maps, false);  // the character counts

  rt.int_array("marks", static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  const std::int32_t marked = rt.call("Nesting_Check", {Arg::val(w), Arg::val(h), Arg::val(ranking.page_colour),
                                                        Arg::var(var::kColours), Arg::var("marks")});
  // Only a status above 0 is a failure here; 0 and negative values go on.
  if (marked > 0) return fail(command_failed("Nesting_Check", marked));

  const ClassAlphabets alphabets = class_alphabets(o.classes);
  rt.text(var::kDigits, alphabets.digits.size() + 1, alphabets.digits);
  rt.text(var::kLetters, alphabets.letters.size() + 1, alphabets.letters);

  // The style sheet: rules for the classes of ranks 1 .. classed - 1 (rank 0
  // is the page colour, whose cells carry no tag).
  frame->page_colour_set = true;
  frame->page_colour = ranking.page_colour;
  std::string style = font_art_style(*frame);
  if (o.classes != 0) {
    // With 5 ranks classed there are 4 rules; with none, max turns -1 into 0.
    const std::int32_t rules = std::max(ranking.classed - 1, 0);
    FieldArray<kConvertSelectorFAFields> selector;
    selector.set<"count">(rules);
    selector.set<"name_mode">(o.names);
    selector.set<"class_mode">(o.classes);
    selector.set<"line_end">(o.one_line ? 1 : 0);
    selector.set<"compact">(1);
    selector.set<"background">(o.solid ? 1 : 0);
    rt.int_array("selector", selector.values);
    // Must come after the selector array is set and before the call: the rule variables are sized
    // from a count over the same selector values.
    size_rule_variables(rt, fontart::font_selector_rules(selector.values.data()), rules);
    if (!call_done(rt, "Convert_Selector_FA", variable_args(kConvertSelectorFAParams, kRuleVariables), error))
      return fail(error);
    style += rt.text("rules");
    if (o.one_line && rules > 0) style += "\r\n";
  }

  const std::string character = html_escape(o.character, page_charset(o.classes) != "utf-8");
  const std::string head = page_head(title, style, page_charset(o.classes)) + std::string(kFontArtOpen);
  const std::span<const std::int32_t> counts = rt.ints(var::kHRuns);
  const std::int64_t runs = std::ranges::count_if(counts, [](std::int32_t n) { return n > 0; });
  const std::vector<std::int32_t> params = font_art_params(o, w, h, ranking.page_colour);
  // Reads the colour, rank, count, run and mark variables and both alphabets, so all of them must
  // be filled by now.
  const fontart::FontArtSize size = measure_font_art(rt, params, character, o.quote);
  if (size.status != kDone) return fail(command_failed("Convert_FontArt", size.status));
  // The page variable has room for the closing the tool appends.
  const std::uint64_t capacity = head.size() + size.appended + kFontArtClose.size() + 1;
  if (!fits_a_variable(capacity)) return fail("the page would exceed 2 GB");
  if (const std::string why = font_page_refusal(o, w, h, capacity); !why.empty()) return fail(why);
  rt.int_array("params", params);
  rt.text("scratch", size.longest_piece + 1);
  // page points into the runtime's variable and is used after the call, so the variable must not
  // be remade or resized before the output is written.
  char* page = rt.unfilled_text("page", capacity, head);
  rt.text("character", character.size() + 1, character);
  rt.text("quote", o.quote.size() + 1, o.quote);

  ProgressBar bar("font art", h);
  rt.on_message = [&](const MessageRecord& m) {
    if (m.message == kProgressStepMessage) bar.step();
  };
  rt.escape_source = [] { return escape_requested(); };  // Ctrl-C is the Escape key
  rt.foreground_window = rt.window_of(kActiveScreen);    // the window the abort names is in front
  // On only around the call, and off again before the status is looked at, so that no return below
  // leaves it on.
  set_escape_capable(true);
  const std::int32_t status = rt.call("Convert_FontArt", variable_args(kConvertFontArtParams, kFontArtVariables));
  set_escape_capable(false);
  bar.finish();
  if (status != kDone && status != kEscaped) return fail(command_failed("Convert_FontArt", status));
  // A finished page has the counted length and needs no scan: a 300-byte head and 9000 appended
  // bytes give 9300. A stopped page can end before that, so its length is taken from the
  // terminator.
  std::size_t length = status == kDone ? static_cast<std::size_t>(head.size() + size.appended) : std::strlen(page);
  if (status == kEscaped)
    return write_stopped_output(o.output, std::string(page, length), kFontArtClose, "Convert_FontArt");
  // The first byte copied replaces the terminator. The closing fits because capacity included it,
  // and the page is written by pointer and length, so no new terminator is needed.
  std::memcpy(page + length, kFontArtClose.data(), kFontArtClose.size());
  length += kFontArtClose.size();
  if (!write_output(o.output, std::string_view(page, length), error)) return fail(error);
  // The cell count is widened before the product: 50000 x 50000 is 2500000000, more than a 32-bit
  // int holds.
  std::fprintf(stderr,
               "tessera: %d x %d picture, %d colours, font art, %lld cells in %lld runs, %zu bytes written to %s\n", w,
               h, colours, static_cast<long long>(std::int64_t{w} * h), static_cast<long long>(runs), length,
               destination(o.output));
  return 0;
}

}  // namespace tessera::cli
