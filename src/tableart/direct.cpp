/*
 * Turns the pixels of a screen into HTML table rows appended to a script's output text, with each
 * run of equal pixels in a row becoming one cell. The command checks its parameters and the
 * screen, then picks one cell closing text for the whole call. A counting pass and a writing pass
 * walk the rows with the same run logic, so their cell boundaries must stay in step. When a
 * capacity is known, counting comes first and a size refusal leaves both texts unwritten.
 */
#include "tableart/direct.hpp"

#include <algorithm>
#include <charconv>

#include "colortext/colortext.hpp"
#include "host/aliasing.hpp"
#include "host/row_steps.hpp"
#include "host/screen.hpp"
#include "tableart/direct.hpp"

namespace tessera::tableart {
namespace {

constexpr std::string_view kRowOpening = "\t<tr>\r\n";
constexpr std::string_view kRowClosing = "\t</tr>\r\n";
constexpr std::string_view kCellOpening = "\t\t<td bgcolor=\"#";
constexpr std::string_view kSpanAttribute = "\" colspan=\"";

// Each closing starts with the quote that ends the attribute value before it, be it the colour or
// the colspan.
constexpr std::string_view kClosingBreak = "\"><br></td>\r\n";
constexpr std::string_view kClosingSpace = "\">&nbsp;</td>\r\n";
constexpr std::string_view kClosingNestedBorder =
    "\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
    "summary=\"TableArt\"><tr><td></td></tr></table></td>\r\n";
constexpr std::string_view kClosingNested =
    "\"><table cellpadding=\"0\" cellspacing=\"0\" summary=\"TableArt\"><tr><td></td></tr></table></td>\r\n";
constexpr std::string_view kClosingEmpty = "\"></td>\r\n";

// Length of one cell's text: opening, colour, optional span, closing.
constexpr std::size_t cell_length(std::uint32_t run, std::size_t closing) {
  // The 6 is the colour digits. With the empty closing, a run of 1 takes 16 + 6 + 9 = 31 bytes and
  // a run of 12 takes 11 + 2 more, 44. Any change to put_cell must be matched here.
  return kCellOpening.size() + 6 + (run > 1 ? kSpanAttribute.size() + decimal_length(run) : 0) + closing;
}

// Writes at out.end without a bounds check, so the caller must have room for cell_length bytes. No
// NUL is added; the table writer terminates once at the end.
void put_cell(TextSink& out, std::uint32_t rgb, std::uint32_t run, std::string_view closing) {
  char* p = out.base + out.end;
  std::memcpy(p, kCellOpening.data(), kCellOpening.size());
  p += kCellOpening.size();
  p = colortext::write_colour_digits(rgb, p);
  // The span text begins with the quote that ends the colour value, so the closing's own quote
  // then ends the span.
  if (run > 1) {
    std::memcpy(p, kSpanAttribute.data(), kSpanAttribute.size());
    p += kSpanAttribute.size();
    // Ten characters hold the largest 32-bit run, so the conversion cannot run out of room.
    p = std::to_chars(p, p + 10, run).ptr;
  }
  std::memcpy(p, closing.data(), closing.size());
  p += closing.size();
  out.end = static_cast<std::size_t>(p - out.base);
}

}  // namespace

std::string_view direct_cell_closing(std::int32_t filler, std::int32_t border_flag) {
  switch (filler) {
    case 1: return kClosingBreak;
    case 2: return kClosingSpace;
    case 3: return border_flag != 0 ? kClosingNestedBorder : kClosingNested;
    default: return kClosingEmpty;
  }
}

DirectTableSize direct_table_size(ConstPixelView src, int columns, int rows, std::string_view closing) {
  // Both counts start at the tail's 28 bytes, which is the whole answer when there are no rows.
  DirectTableSize size{kDirectDocumentTail.size(), kDirectDocumentTail.size()};
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* p = src.row(y);
    // The first pixel is read before the column loop, so a row needs at least one column.
    std::uint32_t current = pixel_rgb(p);
    std::uint32_t run = 1;
    std::uint64_t bytes = kRowOpening.size() + kRowClosing.size();
    for (int x = 1; x < columns; ++x) {
      const std::uint32_t c = pixel_rgb(p + 3 * static_cast<std::ptrdiff_t>(x));
      if (c == current) {
        ++run;
        continue;
      }
      const std::size_t n = cell_length(run, closing.size());
      bytes += n;
      size.longest_piece = std::max(size.longest_piece, n);
      current = c;
      run = 1;
    }
    // No colour change follows the last run, so it is counted after the loop. With the empty
    // closing, pixels A A B give cells of 43 and 31 bytes, and a row of 7 + 43 + 31 + 8 = 89.
    const std::size_t last = cell_length(run, closing.size());
    bytes += last;
    size.longest_piece = std::max(size.longest_piece, last + kRowClosing.size());
    size.appended += bytes;
  }
  return size;
}

void write_direct_table(ConstPixelView src, int columns, int rows, std::string_view closing, TextSink& out,
                        RowHook after_row) {
  for (int y = 0; y < rows; ++y) {
    out.append(kRowOpening);
    const std::uint8_t* p = src.row(y);
    std::uint32_t current = pixel_rgb(p);
    std::uint32_t run = 1;
    for (int x = 1; x < columns; ++x) {
      const std::uint32_t c = pixel_rgb(p + 3 * static_cast<std::ptrdiff_t>(x));
      if (c == current) {
        ++run;
        continue;
      }
      put_cell(out, current, run, closing);
      current = c;
      run = 1;
    }
    put_cell(out, current, run, closing);
    out.append(kRowClosing);
    // The hook's result is not used, so it cannot end the table early.
    after_row();
  }
  out.append(kDirectDocumentTail);
  out.terminate();
}

}  // namespace tessera::tableart

namespace tessera {

std::int32_t Convert_TableArt_Direct(HostInfo* host) {
  const auto a = fetch_params<kConvertTableArtDirectParams>(host);
  const Var& params = a.v<"params">();
  const Var& scratch = a.v<"scratch">();
  const Var& output = a.v<"output">();
  using ParamArray = Fields<kConvertTableArtDirectFields>;

  // The screen id is read from the array only when the array was fetched and
  // holds the six elements.
  const bool params_fetched = a.first_failed() > a.index<"params">();
  const bool params_whole = params_fetched && params.holds_ints(ParamArray::size());
  const ParamArray p{params.ints()};
  ScreenRecord* source = params_whole ? host->GetScreen(p.get<"source">()) : nullptr;
  // A fetch error is returned ahead of the codes below, even if the screen lookup also gave
  // nothing.
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kUnsuitable;
  if (!params_whole) return kSizeMismatch;
  if (source == nullptr || source->palette_mode == 1) return kUnsuitable;

  const std::int32_t columns = p.get<"columns">();
  const std::int32_t rows = p.get<"rows">();
  // With rows below 1 no pixel is read, so columns may then hold any value.
  if (rows >= 1 && (columns < 1 || columns > source->width || rows > source->height)) return kSizeMismatch;

  const std::string_view closing = tableart::direct_cell_closing(p.get<"filler">(), p.get<"border">());
  const ConstPixelView src = as_const(pixels_of(*source));
  const std::optional<std::size_t> end = text_length(output);
  if (!end) return kSizeMismatch;
  if (output.capacity_known() || scratch.capacity_known()) {
    const tableart::DirectTableSize size = tableart::direct_table_size(src, columns, rows, closing);
    // The extra byte is for the terminating NUL, which the counts leave out.
    if (!output.holds_bytes(static_cast<std::int64_t>(*end + size.appended + 1))) return kSizeMismatch;
    if (!scratch.holds_bytes(static_cast<std::int64_t>(size.longest_piece + 1))) return kSizeMismatch;
  }

  // Cells go straight to the output; the scratch text ends as the document tail.
  TextSink out{output.text(), *end};
  ProgressSteps progress{handle_from_script(p.get<"progress">())};
  tableart::write_direct_table(src, columns, rows, closing, out, progress.hook());
  // The copy brings no NUL, so one is stored after it. The counted longest piece is never shorter
  // than the tail, so the scratch check above covers this text too.
  std::memcpy(scratch.text(), tableart::kDirectDocumentTail.data(), tableart::kDirectDocumentTail.size());
  scratch.text()[tableart::kDirectDocumentTail.size()] = '\0';
  return kDone;
}

}  // namespace tessera
