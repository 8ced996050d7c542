/*
 * Paints cells of one mean colour into a rectangle of the active screen, optionally steered by a
 * mask and finished with a small Gaussian on its pure-white pixels. Effect_Mosaic checks the
 * screens, copies the source into the target and runs mosaic_cells in place there; mosaic_soften
 * then reads a copy taken after the cells are painted. Positions count rows from the top while the
 * views are indexed by memory row, hence the row flip before pixels are accessed.
 */
#include "effect/mosaic.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "filter/gauss.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"

namespace tessera::effect {
namespace {

// The first start a + k step (k >= 0) that is at least 0.
std::int64_t first_start(std::int64_t a, std::int64_t step) {
  // A negative start moves up by −a rounded up to a multiple of step: a = −7 with step = 3 adds 9
  // and gives 2. The cell starting at −1 is dropped although it would overlap pixel 0.
  if (a >= 0) return a;
  return a + (-a + step - 1) / step * step;
}

}  // namespace

void mosaic_cells(ConstPixelView src, PixelView dst, ConstPixelView mask, const MosaicCells& cells) {
  const std::int64_t W = src.width, H = src.height;
  const std::int64_t y_end = cells.y0 + cells.h, x_end = cells.x0 + cells.w;
  const std::int64_t x_first = first_start(cells.x0, cells.cw);
  const bool masked = mask.data != nullptr;
  for (std::int64_t y = first_start(cells.y0, cells.ch); y < y_end && y < H; y += cells.ch) {
    const int rows = static_cast<int>(std::min({y + cells.ch, H, y_end}) - y);
    for (std::int64_t x = x_first; x < x_end && x < W; x += cells.cw) {
      const int cols = static_cast<int>(std::min({x + cells.cw, W, x_end}) - x);
      std::int64_t sum[3] = {0, 0, 0}, n = 0;
      for (int j = 0; j < rows; ++j) {
        const int row = static_cast<int>(H - 1 - (y + j));
        const std::uint8_t* p = src.at(static_cast<int>(x), row);
        const std::uint8_t* m = masked ? mask.at(static_cast<int>(x), row) : nullptr;
        for (int i = 0; i < cols; ++i, p += 3) {
          if (masked && is_black(m + 3 * i)) continue;
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
          ++n;
        }
      }
      const std::int64_t members = std::int64_t{rows} * cols;
      // Testing n = 0 also keeps the divisions below from dividing by zero. members is the clipped
      // area: of 16 pixels, 8 inside the mask are enough to paint the cell, 7 are not (16 > 14).
      if (n == 0 || (masked && !cells.mask_limits_writes && members > 2 * n)) continue;
      const std::uint8_t mean[3] = {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                                    static_cast<std::uint8_t>(sum[2] / n)};
      // The cell is fully summed before it is written, and cells do not overlap, so src and dst
      // may share their pixels.
      for (int j = 0; j < rows; ++j) {
        const int row = static_cast<int>(H - 1 - (y + j));
        std::uint8_t* p = dst.at(static_cast<int>(x), row);
        const std::uint8_t* m = masked ? mask.at(static_cast<int>(x), row) : nullptr;
        for (int i = 0; i < cols; ++i, p += 3) {
          // m is null without a mask, so mask_limits_writes may be true only when a mask is given.
          if (cells.mask_limits_writes && is_black(m + 3 * i)) continue;
          p[0] = mean[0];
          p[1] = mean[1];
          p[2] = mean[2];
        }
      }
    }
  }
}

void mosaic_soften(ConstPixelView copy, PixelView dst, ConstPixelView mask, const MosaicCells& cells, double sigma) {
  const filter::Gauss3x3 t = filter::gauss_table_3x3(sigma);
  const std::int64_t W = copy.width, H = copy.height;
  // The rectangle is clipped by pixel here, not by cell: y0 = −5 and h = 20 soften rows 0 to 14,
  // including those of a cell that mosaic_cells skipped for starting above the picture.
  const std::int64_t y_lo = std::max<std::int64_t>(cells.y0, 0), y_hi = std::min(cells.y0 + cells.h, H);
  const std::int64_t x_lo = std::max<std::int64_t>(cells.x0, 0), x_hi = std::min(cells.x0 + cells.w, W);
  for (std::int64_t y = y_lo; y < y_hi; ++y) {
    const int row = static_cast<int>(H - 1 - y);
    for (std::int64_t x = x_lo; x < x_hi; ++x)
      if (is_white(mask.at(static_cast<int>(x), row)))
        filter::gauss_mean_3x3(copy, static_cast<int>(x), row, t, dst.at(static_cast<int>(x), row));
  }
}

}  // namespace tessera::effect

namespace tessera {

std::int32_t Effect_Mosaic(HostInfo* host) {
  // The source is looked up right after its id: the rectangle's size
  // defaults to its size.
  auto a = fetch_params_through<kEffectMosaicParams, "source">(host);
  ScreenRecord* source = host->GetScreen(a.i<"source">());
  fetch_params_after<"source">(host, a, source);
  // The active screen's palette is tested after the sizes.
  const Frame f = filter_prologue(host, Prologue{a.i<"source">(), 0, std::nullopt, source});
  // The mask is looked up after the active screen, also when its id is 0
  // (no mask), before any check.
  ScreenRecord* const mask_record = host->GetScreen(a.i<"mask">());
  if (f.status != kDone) return f.status;
  // The prologue got no check flags, so the tests are made here in a fixed order: source palette,
  // sizes, target palette. The first one to fail decides the status returned.
  if (f.source->palette_mode == 1) return kUnsuitable;
  const int w = f.source->width, h = f.source->height;
  if (w != f.target->width || h != f.target->height) return kSizeMismatch;
  if (f.target->palette_mode == 1) return kUnsuitable;
  const ScreenRecord* mask = nullptr;
  if (a.i<"mask">() != 0) {
    mask = mask_record;
    if (const std::int32_t s = effect::check_third_screen(mask, true, w, h); s != kDone) return s;
  }
  effect::MosaicCells cells;
  cells.cw = a.clamped<"cell_width">();
  cells.ch = a.clamped<"cell_height">();
  // The rectangle is passed on unclamped; the loops cut it to the picture in 64-bit arithmetic,
  // and a negative width or height paints nothing.
  cells.x0 = a.i<"x">();
  cells.y0 = a.i<"y">();
  cells.w = a.i<"width">();
  cells.h = a.i<"height">();
  const std::int32_t sigma = a.i<"sigma">();
  cells.mask_limits_writes = mask != nullptr && sigma != 0;
  const PixelView dst = f.dst();
  {
    // A mask that is the active screen is read as it was before the copy.
    ConstPixelView mask_view{};
    WorkBlock<std::uint8_t> mask_copy;
    if (mask != nullptr) {
      mask_view = as_const(pixels_of(*mask));
      if (mask == f.target) {
        mask_copy = work_alloc<std::uint8_t>(mask_view.bytes());
        if (!mask_copy) return kNoMemory;
        std::memcpy(mask_copy.data(), mask_view.data, mask_view.bytes());
        mask_view.data = mask_copy.data();
      }
    }
    if (f.source != f.target) std::memcpy(dst.data, f.src().data, dst.bytes());
    effect::mosaic_cells(as_const(dst), dst, mask_view, cells);
    if (cells.mask_limits_writes) {
      // This copy has to follow mosaic_cells so that the softening averages painted cells; reading
      // dst instead would feed softened pixels into later means.
      WorkBlock<std::uint8_t> copy = work_alloc<std::uint8_t>(dst.bytes());
      if (!copy) return kNoMemory;
      std::memcpy(copy.data(), dst.data, dst.bytes());
      effect::mosaic_soften(ConstPixelView{copy.data(), dst.width, dst.height, dst.stride}, dst, mask_view, cells,
                            filter::gauss_sigma(sigma));
    }
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
