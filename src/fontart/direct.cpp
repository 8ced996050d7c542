/*
 * Turns the first columns and rows of a screen into HTML text, one letter per pixel, with a new
 * font tag only where the reduced colour changes. The command checks its input, measures the text
 * if a buffer's capacity is known, and then appends it to the output. Both passes run the same
 * walk, which reports pixel events to a visitor, so SizeVisitor must count exactly the bytes
 * WriteVisitor writes. Under diffusion the passes share the error rows, which have to be cleared
 * in between or the second pass would see other colours.
 */
#include "fontart/direct.hpp"

#include <algorithm>
#include <optional>

#include "colortext/colortext.hpp"
#include "fontart/direct.hpp"
#include "host/aliasing.hpp"
#include "host/row_steps.hpp"
#include "host/screen.hpp"

namespace tessera::fontart {
namespace {

constexpr char kLetter = 'W';
constexpr std::string_view kSpanOpening = "<span class=";
constexpr std::string_view kFontArtClass = "font-art";
constexpr std::string_view kTagOpening = "<font color=";
constexpr std::string_view kTagEnd = ">";
constexpr std::string_view kClosing = "</font>";
constexpr std::string_view kLineBreak = "<br>\r\n";

// The colour of a tag: a name (which drops the prefix) or the prefix and six
// digits.
std::string_view colour_name(const DirectFontArtStyle& style, std::uint32_t rgb) {
  return style.name_mode != 0 ? colortext::short_name_of_value(style.name_mode, rgb) : std::string_view{};
}

// Must match put_tag byte for byte. With a one-character quote, the hash and six digits it gives
// 12 + 2 + 7 + 1 = 22.
std::size_t tag_length(const DirectFontArtStyle& style, std::uint32_t rgb) {
  const std::string_view name = colour_name(style, rgb);
  const std::size_t colour = name.empty() ? (style.hash ? 1 : 0) + colortext::kColourDigitCount : name.size();
  return kTagOpening.size() + 2 * style.quote.size() + colour + kTagEnd.size();
}

void put_tag(TextSink& out, const DirectFontArtStyle& style, std::uint32_t rgb) {
  out.append(kTagOpening);
  out.append(style.quote);
  const std::string_view name = colour_name(style, rgb);
  if (name.empty()) {
    if (style.hash) out.append(colortext::kHashPrefix);
    // The digits go straight into the buffer behind the sink's back, so its end is set again from
    // the returned pointer.
    out.end = static_cast<std::size_t>(colortext::write_colour_digits(rgb, out.base + out.end) - out.base);
  } else {
    out.append(name);
  }
  out.append(style.quote);
  out.append(kTagEnd);
}

// The pixel walk shared by the size pass and the writer: each reduced pixel
// is handed to the visitor as the first pixel, the first pixel of a further
// row (same colour as the pixel before, or not), or a pixel inside a row.
template <typename Visitor>
void walk(ConstPixelView src, int columns, int rows, const color::Reducer& reducer, Visitor& visit) {
  // An exact reducer carries no error from row to row, so its rows are left alone even if
  // diffusion was asked for.
  const bool diffusion = !reducer.exact && reducer.spread == color::Spread::Diffusion;
  // The starting value is not compared with anything: the first pixel has its own event, so a
  // black one still gets its tag.
  std::uint32_t previous = 0;
  for (int y = 0; y < rows; ++y) {
    color::reduce_row(reducer, src.row(y), columns, y, y == rows - 1, [&](int x, std::uint32_t rgb) {
      if (x > 0) {
        if (rgb == previous)
          visit.same();
        else
          visit.change(rgb);
      } else if (y == 0) {
        visit.first(rgb);
      } else {
        // The comparison reaches back to the last pixel of the row before, so a font tag can stay
        // open across a line break.
        if (rgb == previous)
          visit.row_same();
        else
          visit.row_change(rgb);
        // Runs after the row's first pixel is handled and not for row 0, so three rows give two
        // calls.
        visit.row_started();
      }
      previous = rgb;
    });
    if (diffusion) color::advance_error_rows(*reducer.rows);
  }
}

struct SizeVisitor {
  const DirectFontArtStyle& style;
  DirectFontArtSize size{};

  // A piece is the text of one event, and the longest one decides how large the scratch text must
  // be.
  void piece(std::size_t n) {
    size.appended += n;
    size.longest_piece = std::max(size.longest_piece, n);
  }
  void first(std::uint32_t rgb) {
    // With a one-character quote and a hashed colour this is 12 + 2 + 8 + 1 for the span, 22 for
    // the tag and 1 for the letter, 46 bytes.
    piece(kSpanOpening.size() + 2 * style.quote.size() + kFontArtClass.size() + kTagEnd.size() +
          tag_length(style, rgb) + 1);
  }
  // A lone letter cannot be the longest piece, because first has already recorded a longer one.
  void same() { ++size.appended; }
  void change(std::uint32_t rgb) { piece(kClosing.size() + tag_length(style, rgb) + 1); }
  void row_same() { piece(kLineBreak.size() + 1); }
  void row_change(std::uint32_t rgb) { piece(kClosing.size() + kLineBreak.size() + tag_length(style, rgb) + 1); }
  void row_started() {}
};

struct WriteVisitor {
  const DirectFontArtStyle& style;
  std::span<std::uint64_t> set;
  TextSink& out;
  RowHook row_start;
  std::uint32_t distinct = 0;

  // Marks one bit per colour value and counts it when the bit was clear, so the set must come in
  // all zero for a true count. Colour 258 is bit 2 of word 4. Only events that open a tag need
  // this, as the others repeat a recorded colour.
  void record(std::uint32_t rgb) {
    std::uint64_t& word = set[rgb >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (rgb & 63);
    if ((word & bit) == 0) {
      word |= bit;
      ++distinct;
    }
  }
  void first(std::uint32_t rgb) {
    record(rgb);
    out.append(kSpanOpening);
    out.append(style.quote);
    out.append(kFontArtClass);
    out.append(style.quote);
    out.append(kTagEnd);
    put_tag(out, style, rgb);
    out.put(kLetter);
  }
  void same() { out.put(kLetter); }
  void change(std::uint32_t rgb) {
    record(rgb);
    out.append(kClosing);
    put_tag(out, style, rgb);
    out.put(kLetter);
  }
  void row_same() {
    out.append(kLineBreak);
    out.put(kLetter);
  }
  void row_change(std::uint32_t rgb) {
    record(rgb);
    out.append(kClosing);
    out.append(kLineBreak);
    put_tag(out, style, rgb);
    out.put(kLetter);
  }
  void row_started() { row_start(); }
};

}  // namespace

DirectFontArtSize direct_font_art_size(ConstPixelView src, int columns, int rows, const color::Reducer& reducer,
                                       const DirectFontArtStyle& style) {
  SizeVisitor visit{style};
  walk(src, columns, rows, reducer, visit);
  return visit.size;
}

std::uint32_t write_direct_font_art(ConstPixelView src, int columns, int rows, const color::Reducer& reducer,
                                    const DirectFontArtStyle& style, std::span<std::uint64_t> colour_set, TextSink& out,
                                    RowHook row_start) {
  WriteVisitor visit{style, colour_set, out, row_start};
  walk(src, columns, rows, reducer, visit);
  out.terminate();
  return visit.distinct;
}

}  // namespace tessera::fontart

namespace tessera {

// The regular result is minus the number of distinct colours, so every
// refusal returns 0 with nothing written.
std::int32_t Convert_FontArt_Direct(HostInfo* host) {
  constexpr std::int32_t kRefused = 0;
  const auto a = fetch_params<kConvertFontArtDirectParams>(host);
  const Var& params = a.v<"params">();
  const Var& scratch = a.v<"scratch">();
  const Var& output = a.v<"output">();
  const Var& quote = a.v<"quote">();
  using ParamArray = Fields<kConvertFontArtDirectFields>;

  // The screen id is read from the array only when the array was fetched and
  // holds the eight elements.
  const bool params_whole = a.first_failed() > a.index<"params">() && params.holds_ints(ParamArray::size());
  const ParamArray p{params.ints()};
  ScreenRecord* source = params_whole ? host->GetScreen(p.get<"source">()) : nullptr;
  // A fetch error is returned as it stands, ahead of the refusals that return 0.
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kRefused;
  if (!params_whole || source == nullptr || source->palette_mode == 1) return kRefused;

  // The walk always takes the first pixel of the first row.
  if (p.get<"columns">() > source->width || p.get<"rows">() > source->height || source->width < 1 || source->height < 1)
    return kRefused;
  // A count of zero or less becomes 1, which is why the picture must be at least one pixel in each
  // direction.
  const int columns = std::max(p.get<"columns">(), 1);
  const int rows = std::max(p.get<"rows">(), 1);

  const std::optional<std::size_t> end = text_length(output);
  const std::optional<std::size_t> quote_length = text_length(quote);
  if (!end || !quote_length) return kRefused;
  // The style keeps a view of the caller's quote text and reads it for each tag, so that text must
  // not change while the output is written.
  const fontart::DirectFontArtStyle style{std::string_view(quote.text(), *quote_length), p.get<"no_hash">() == 0,
                                          p.get<"name_mode">()};

  const color::Spread spread = color::spread_of(p.get<"spread">());
  // The reducer gets a pointer to these rows, so they must outlive both passes. They are allocated
  // only for diffusion, one row as wide as the converted columns.
  color::ErrorRows error_rows;
  if (spread == color::Spread::Diffusion && !color::take_error_rows(error_rows, static_cast<std::size_t>(columns)))
    return kRefused;
  WorkBlock<std::uint64_t> colour_set = work_alloc<std::uint64_t>(fontart::kColourSetWords);
  if (!colour_set) return kRefused;

  const TesseraHandle progress = handle_from_script(p.get<"progress">());
  const std::int32_t reduction = p.get<"reduction">();
  const std::optional<color::ColourMode> mode = reduction == 0 ? std::nullopt : color::find_colour_mode(reduction);
  if (reduction != 0 && !mode) {
    progress_step(progress);  // nothing is written, but the final step is sent
    return 0;
  }
  const color::Reducer reducer = color::make_reducer(mode, spread, &error_rows);

  const ConstPixelView src = as_const(pixels_of(*source));
  if (output.capacity_known() || scratch.capacity_known()) {
    const fontart::DirectFontArtSize size = fontart::direct_font_art_size(src, columns, rows, reducer, style);
    // The text already in the output counts too, and 1 is added for the terminator: 10 bytes
    // present and 46 appended need 57.
    if (!output.holds_bytes(static_cast<std::int64_t>(*end + size.appended + 1))) return kRefused;
    if (!scratch.holds_bytes(static_cast<std::int64_t>(size.longest_piece + 1))) return kRefused;
    // The sizing walk leaves its errors in the rows; starting from them, the writer could pick
    // other colours and outgrow the measured size.
    if (spread == color::Spread::Diffusion) color::clear_error_rows(error_rows);
  }

  // Tags go straight to the output; the scratch text is only sized.
  TextSink out{output.text(), *end};
  ProgressSteps row_progress{progress};
  const std::uint32_t distinct = fontart::write_direct_font_art(
      src, columns, rows, reducer, style, std::span(colour_set.data(), colour_set.size()), out, row_progress.hook());
  // The row hook has covered the rows after the first; this is the final step.
  progress_step(progress);
  // The first pixel is always recorded, so a finished conversion returns -1 or less and cannot be
  // mistaken for a refusal.
  return -static_cast<std::int32_t>(distinct);
}

}  // namespace tessera
