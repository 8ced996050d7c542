#include "color/reduce.hpp"

#include <algorithm>

#include "host/parallel.hpp"

namespace tessera::color {

namespace {

// Memory rows taken per band: the map is written a band at a time, from
// pixels still in cache, so that each column's elements are written together.
constexpr int kBandRows = 64;

// Writes the colour values of memory rows first..last - 1 of pixels to map
// (column-major, top row first).
void band_to_map(ConstPixelView pixels, int first, int last, std::span<std::int32_t> map) {
  const int h = pixels.height;
  for (int x = 0; x < pixels.width; ++x) {
    // Memory row m is picture row h - 1 - m: the band runs upwards in the column.
    std::int32_t* column = map.data() + static_cast<std::ptrdiff_t>(x) * h + (h - 1);
    const std::uint8_t* p = pixels.at(x, first);
    for (int m = first; m < last; ++m, p += pixels.stride) column[-m] = static_cast<std::int32_t>(pixel_rgb(p));
  }
}

}  // namespace

void reduce_picture(ConstPixelView src, PixelView dst, std::span<std::int32_t> map, const ColourMode& mode,
                    Spread spread, ErrorRows* rows) {
  const Reducer r = make_reducer(mode, spread, rows);
  const int h = src.height;
  // Without diffusion a row's colours depend on that row alone, so the rows
  // are split among the workers; the error rows of diffusion run in order.
  const int workers = spread == Spread::Diffusion ? 1 : split_workers(h, src.width);
  split_rows(h, workers, [&](int, int begin, int end) {
    for (int first = begin; first < end; first += kBandRows) {
      const int last = std::min(end, first + kBandRows);
      for (int m = first; m < last; ++m) {
        std::uint8_t* out = dst.row(m);
        // The dither index takes the picture row counted from the top.
        reduce_row(r, src.row(m), src.width, h - 1 - m, m == h - 1,
                   [out](int x, std::uint32_t rgb) { put_pixel_rgb(out + 3 * static_cast<std::ptrdiff_t>(x), rgb); });
        if (spread == Spread::Diffusion) advance_error_rows(*rows);
      }
      band_to_map(as_const(dst), first, last, map);
    }
  });
}

void copy_colours_to_map(ConstPixelView src, std::span<std::int32_t> map) {
  for_row_ranges(src.height, src.width, [&](int begin, int end) {
    for (int first = begin; first < end; first += kBandRows)
      band_to_map(src, first, std::min(end, first + kBandRows), map);
  });
}

}  // namespace tessera::color

namespace tessera {

std::int32_t Get_Color(HostInfo* host) {
  const auto a = fetch_params<kGetColorParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;

  const Var& map_var = a.v<"colours">();
  if (!map_var.is_int_array()) return kUnsuitable;
  const ConstPixelView src = as_const(f.src());
  const std::int64_t cells = src.width > 0 && src.height > 0 ? static_cast<std::int64_t>(src.width) * src.height : 0;
  if (!map_var.holds_ints(cells)) return kSizeMismatch;
  const std::span<std::int32_t> map(map_var.ints(), static_cast<std::size_t>(cells));

  const color::Spread spread = color::spread_of(a.i<"method">());
  color::ErrorRows rows;
  if (spread == color::Spread::Diffusion &&
      !color::take_error_rows(rows, static_cast<std::size_t>(std::max(src.width, 0))))
    return kNoMemory;
  if (cells == 0) return kDone;

  const std::optional<color::ColourMode> mode = color::find_colour_mode(a.i<"mode">());
  if (mode)
    color::reduce_picture(src, f.dst(), map, *mode, spread, &rows);
  else
    color::copy_colours_to_map(src, map);
  return kDone;  // no repaint: the new pixels show at the next refresh
}

}  // namespace tessera
