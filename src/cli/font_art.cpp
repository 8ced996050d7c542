#include "cli/font_art.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <tessera/runtime.hpp>

#include "cli/interrupt.hpp"
#include "cli/output.hpp"
#include "cli/page.hpp"
#include "cli/progress.hpp"
#include "color/modes.hpp"
#include "fontart/direct.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"

namespace tessera::cli {
namespace {

// Longest tag Convert_FontArt or Convert_FontArt_Direct opens, without the
// quote texts: the style form with a colour name (20 characters at most) for
// both colour and background.
constexpr std::uint64_t kLongestTag = 80;
constexpr std::string_view kFontEnd = "</font>";

int fail(const std::string& error) {
  std::fprintf(stderr, "tessera: %s\n", error.c_str());
  return 1;
}

const char* destination(const std::string& output) { return output == "-" ? "standard output" : output.c_str(); }

FontFrame font_frame(const FontArtOptions& o) {
  FontFrame frame;
  frame.font_size = o.font_size;
  frame.line_height = o.line_height.value_or(o.font_size);
  frame.solid = o.solid;
  return frame;
}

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
  if (spread == color::Spread::Diffusion && mode && !color::take_error_rows(error_rows, static_cast<std::size_t>(w)))
    return fail("no memory for the error rows");
  const color::Reducer reducer = color::make_reducer(mode, spread, &error_rows);
  const fontart::DirectFontArtStyle style{o.quote, !o.no_hash, o.names};
  const fontart::DirectFontArtSize size =
      fontart::direct_font_art_size(as_const(pixels_of(*rt.screen(kSourceScreen))), w, h, reducer, style);

  const std::string head = page_head(title, font_art_style(font_frame(o))) + std::string(kFontArtOpen);
  const std::uint64_t capacity = head.size() + size.appended + 1;
  if (!fits_a_variable(capacity)) return fail("the page would exceed 2 GB");
  rt.int_array("params", direct_font_art_params(o, w, h));
  rt.text("scratch", size.longest_piece + 1);
  rt.text("page", capacity, head);
  rt.text("quote", o.quote.size() + 1, o.quote);

  ProgressBar bar("font art", h);
  rt.on_message = [&](const MessageRecord& m) {
    if (m.message == kProgressStepMessage) bar.step();
  };
  const std::int32_t status =
      rt.call("Convert_FontArt_Direct", {Arg::var("params"), Arg::var("scratch"), Arg::var("page"), Arg::var("quote")});
  bar.finish();
  if (status >= 0) return fail(command_failed("Convert_FontArt_Direct", status) + ": nothing written");
  const std::string page = rt.text("page") + std::string(kFontEnd) + "</span>" + std::string(kFontArtClose);
  std::string error;
  if (!write_output(o.output, page, error)) return fail(error);
  std::fprintf(stderr, "tessera: %d x %d picture, %d colours, direct writer, %lld cells, %zu bytes written to %s\n", w,
               h, -status, static_cast<long long>(std::int64_t{w} * h), page.size(), destination(o.output));
  return 0;
}

}  // namespace

std::vector<std::int32_t> font_art_params(const FontArtOptions& o, int w, int h, std::int32_t page_colour) {
  return {w,
          h,
          page_colour,
          o.names,
          o.no_hash ? 1 : 0,
          o.classes,
          o.class_threshold,
          o.one_line ? 1 : 0,
          kActiveScreen,
          kProgressWindow,
          o.solid ? 1 : 0};
}

std::vector<std::int32_t> direct_font_art_params(const FontArtOptions& o, int w, int h) {
  return {kSourceScreen, w, h, o.reduction.mode, o.reduction.dither, o.names, o.no_hash ? 1 : 0, kProgressWindow};
}

FontRoom font_art_room(const FontArtOptions& o, int w, int h, std::int64_t runs, std::size_t character) {
  const std::uint64_t q = o.quote.size();
  const std::uint64_t tag = kLongestTag + 4 * q;
  const std::uint64_t line_break = 6;  // "<br>" and CR LF
  const std::uint64_t cells = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  return {cells * character + static_cast<std::uint64_t>(runs) * (tag + kFontEnd.size()) +
              static_cast<std::uint64_t>(h) * (line_break + kFontEnd.size()) + 16,
          tag + 2 * kFontEnd.size() + line_break + 1};
}

int run_font_art(const FontArtOptions& o) {
  std::string title, error;
  std::optional<io::Picture> picture = read_input(o.input, title, error);
  if (!picture) return fail(error);
  if (o.direct) return run_direct_font_art(o, std::move(*picture), title);

  Runtime rt;
  const int w = picture->width, h = picture->height;
  std::int32_t colours = 0;
  Ranking ranking;
  if (!reduce_colours(rt, *picture, o.reduction, error) || !make_span_maps(rt, w, h, false, error) ||
      !take_census(rt, w, h, colours, error) || !rank_colours(rt, colours, o.class_threshold, ranking, error))
    return fail(error);
  picture.reset();

  rt.int_array("marks", static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  const std::int32_t marked = rt.call("Nesting_Check", {Arg::val(w), Arg::val(h), Arg::val(ranking.page_colour),
                                                        Arg::var(var::kColours), Arg::var("marks")});
  if (marked > 0) return fail(command_failed("Nesting_Check", marked));

  const ClassAlphabets alphabets = class_alphabets(o.classes);
  rt.text(var::kDigits, alphabets.digits.size() + 1, alphabets.digits);
  rt.text(var::kLetters, alphabets.letters.size() + 1, alphabets.letters);

  // The style sheet: rules for the classes of ranks 1 .. classed - 1 (rank 0
  // is the page colour, whose cells carry no tag).
  FontFrame frame = font_frame(o);
  frame.page_colour_set = true;
  frame.page_colour = ranking.page_colour;
  std::string style = font_art_style(frame);
  if (o.classes != 0) {
    const std::int32_t rules = std::max(ranking.classed - 1, 0);
    rt.int_array("selector", {rules, o.names, o.classes, o.one_line ? 1 : 0, 1, o.solid ? 1 : 0});
    rt.text("rules", static_cast<std::size_t>(rules) * 80 + 1);
    rt.text("rule", 96);
    rt.text("class_name", 16);
    if (!call_done(rt, "Convert_Selector_FA",
                   {Arg::var("selector"), Arg::var("rule"), Arg::var("rules"), Arg::var(var::kByRank),
                    Arg::var("class_name"), Arg::var(var::kDigits), Arg::var(var::kLetters)},
                   error))
      return fail(error);
    style += rt.text("rules");
    if (o.one_line && rules > 0) style += "\r\n";
  }

  const std::string character = html_escape(o.character, page_charset(o.classes) != "utf-8");
  const std::string head = page_head(title, style, page_charset(o.classes)) + std::string(kFontArtOpen);
  const std::span<const std::int32_t> counts = rt.ints(var::kHRuns);
  const std::int64_t runs = std::ranges::count_if(counts, [](std::int32_t n) { return n > 0; });
  const FontRoom room = font_art_room(o, w, h, runs, character.size());
  const std::uint64_t capacity = head.size() + room.output + 1;
  if (!fits_a_variable(capacity)) return fail("the page would exceed 2 GB");
  rt.int_array("params", font_art_params(o, w, h, ranking.page_colour));
  rt.text("scratch", room.scratch);
  rt.text("page", capacity, head);
  rt.text("character", character.size() + 1, character);
  rt.text("quote", o.quote.size() + 1, o.quote);

  ProgressBar bar("font art", h);
  rt.on_message = [&](const MessageRecord& m) {
    if (m.message == kProgressStepMessage) bar.step();
  };
  rt.escape_source = [] { return escape_requested(); };  // Ctrl-C is the Escape key
  rt.foreground_window = rt.window_of(kActiveScreen);    // the window the abort names is in front
  set_escape_capable(true);
  const std::int32_t status =
      rt.call("Convert_FontArt",
              {Arg::var("params"), Arg::var(var::kColours), Arg::var(var::kHRuns), Arg::var(var::kIndexes),
               Arg::var(var::kRanks), Arg::var(var::kCounts), Arg::var("marks"), Arg::var("scratch"), Arg::var("page"),
               Arg::var("character"), Arg::var("quote"), Arg::var(var::kDigits), Arg::var(var::kLetters)});
  set_escape_capable(false);
  bar.finish();
  if (status != kDone && status != kEscaped) return fail(command_failed("Convert_FontArt", status));
  std::string page = rt.text("page");
  if (status == kEscaped) {
    if (!write_output(o.output, page, error)) return fail(error);
    std::fprintf(stderr, "tessera: Convert_FontArt stopped by Ctrl-C; the output is partial\n");
    return 1;
  }
  page += kFontArtClose;
  if (!write_output(o.output, page, error)) return fail(error);
  std::fprintf(stderr,
               "tessera: %d x %d picture, %d colours, font art, %lld cells in %lld runs, %zu bytes written to %s\n", w,
               h, colours, static_cast<long long>(std::int64_t{w} * h), static_cast<long long>(runs), page.size(),
               destination(o.output));
  return 0;
}

}  // namespace tessera::cli
