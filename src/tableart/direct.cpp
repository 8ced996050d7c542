#include "tableart/direct.hpp"

#include <algorithm>
#include <charconv>

#include "colortext/colortext.hpp"
#include "host/screen.hpp"
#include "tableart/commands.hpp"

namespace tessera::tableart {
namespace {

constexpr std::string_view kRowOpening = "\t<tr>\r\n";
constexpr std::string_view kRowClosing = "\t</tr>\r\n";
constexpr std::string_view kCellOpening = "\t\t<td bgcolor=\"#";
constexpr std::string_view kSpanAttribute = "\" colspan=\"";

constexpr std::string_view kClosingBreak = "\"><br></td>\r\n";
constexpr std::string_view kClosingSpace = "\">&nbsp;</td>\r\n";
constexpr std::string_view kClosingNestedBorder =
    "\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
    "summary=\"TableArt\"><tr><td></td></tr></table></td>\r\n";
constexpr std::string_view kClosingNested =
    "\"><table cellpadding=\"0\" cellspacing=\"0\" summary=\"TableArt\"><tr><td></td></tr></table></td>\r\n";
constexpr std::string_view kClosingEmpty = "\"></td>\r\n";

constexpr std::size_t decimal_digits(std::uint32_t n) {
  std::size_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// Length of one cell's text: opening, colour, optional span, closing.
constexpr std::size_t cell_length(std::uint32_t run, std::size_t closing) {
  return kCellOpening.size() + 6 + (run > 1 ? kSpanAttribute.size() + decimal_digits(run) : 0) + closing;
}

void put_cell(TextSink& out, std::uint32_t rgb, std::uint32_t run, std::string_view closing) {
  char* p = out.base + out.end;
  std::memcpy(p, kCellOpening.data(), kCellOpening.size());
  p += kCellOpening.size();
  p = colortext::write_colour_digits(rgb, p);
  if (run > 1) {
    std::memcpy(p, kSpanAttribute.data(), kSpanAttribute.size());
    p += kSpanAttribute.size();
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
  DirectTableSize size{kDirectDocumentTail.size(), kDirectDocumentTail.size()};
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* p = src.row(y);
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
    after_row();
  }
  out.append(kDirectDocumentTail);
  out.terminate();
}

}  // namespace tessera::tableart

namespace tessera {

// Parameter array elements.
enum : std::size_t { kSource, kColumns, kRows, kFiller, kBorder, kProgress, kDirectFieldCount };

std::int32_t Convert_TableArt_Direct(HostInfo* host) {
  const RawArgs a = fetch_params(host, kConvertTableArtDirectParams);
  const Var& params = a.v(0);
  const Var& scratch = a.v(1);
  const Var& output = a.v(2);

  // The screen id is read from the array only when the array was fetched and
  // holds the six elements.
  const bool params_fetched = a.first_failed() > 0;
  const bool params_whole = params_fetched && params.holds_ints(kDirectFieldCount);
  ScreenRecord* source = params_whole ? host->GetScreen(params.ints()[kSource]) : nullptr;
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (!params_whole) return kSizeMismatch;
  if (source == nullptr || source->palette_mode == 1) return kUnsuitable;

  const std::int32_t* p = params.ints();
  const std::int32_t columns = p[kColumns];
  const std::int32_t rows = p[kRows];
  if (rows >= 1 && (columns < 1 || columns > source->width || rows > source->height)) return kSizeMismatch;

  const std::string_view closing = tableart::direct_cell_closing(p[kFiller], p[kBorder]);
  const ConstPixelView src = as_const(pixels_of(*source));
  const std::optional<std::size_t> end = text_length(output);
  if (!end) return kSizeMismatch;
  if (output.capacity_known() || scratch.capacity_known()) {
    const tableart::DirectTableSize size = tableart::direct_table_size(src, columns, rows, closing);
    if (!output.holds_bytes(static_cast<std::int64_t>(*end + size.appended + 1))) return kSizeMismatch;
    if (!scratch.holds_bytes(static_cast<std::int64_t>(size.longest_piece + 1))) return kSizeMismatch;
  }

  // Cells go straight to the output; the scratch text ends as the document tail.
  TextSink out{output.text(), *end};
  struct Progress {
    TesseraHandle window;
    static bool step(void* self) {
      progress_step(static_cast<Progress*>(self)->window);
      return false;
    }
  } progress{handle_from_script(p[kProgress])};
  tableart::write_direct_table(src, columns, rows, closing, out, RowHook{&Progress::step, &progress});
  std::memcpy(scratch.text(), tableart::kDirectDocumentTail.data(), tableart::kDirectDocumentTail.size());
  scratch.text()[tableart::kDirectDocumentTail.size()] = '\0';
  return kDone;
}

}  // namespace tessera
