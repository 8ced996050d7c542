/*
 * Converts pixels to gray levels, optionally reduces those to the sixteen multiples of 17 from 0
 * to 255, and paints each level through a two-colour ramp. The two entry points at the end fetch
 * parameters, stop on a failed prologue, prepare the ramp and hand the source and target views to
 * a painter. Plain and ordered painting split rows among workers, while error diffusion runs in
 * sequence because pixels depend on earlier ones. Outside the direct black-to-white path, a row
 * passes in chunks through a small level buffer: convert, quantise if wanted, paint.
 */
#include "mono/grayscale.hpp"

#include "host/alloc.hpp"
#include "host/parallel.hpp"
#include "host/screen.hpp"

namespace tessera::mono {
namespace {

int clamp_level(std::int64_t n) { return n < 0 ? 0 : n > 255 ? 255 : static_cast<int>(n); }

// Quantised level of a biased gray value: clamp(17 × (sum / 17)), sum in 64 bits.
int level16(std::int64_t sum) { return clamp_level(17 * (sum / 17)); }

}  // namespace

namespace {

// Pixels of a row handled at once: their levels are all taken before any of
// them is written, which keeps conversion in place correct.
constexpr int kChunk = 512;

}  // namespace

void paint_gray_ramp(ConstPixelView src, PixelView dst, int mode, const LevelMap* map, const RampPaint& ramp) {
  // Every row reads and writes only itself: the rows are split among the workers.
  if (map == nullptr && ramp.identity) {
    // With no map and an identity ramp the level is the pixel value, so the level buffer can be
    // skipped.
    for_row_ranges(src.height, src.width, [&](int first, int last) {
      for (int y = first; y < last; ++y) gray_pixels_row(mode, src.row(y), src.width, dst.row(y));
    });
    return;
  }
  for_row_ranges(src.height, src.width, [&](int first, int last) {
    // Declared inside the callable, so each row range has its own buffer and workers share no
    // scratch memory.
    std::uint8_t levels[kChunk];
    for (int y = first; y < last; ++y) {
      const std::uint8_t* s = src.row(y);
      std::uint8_t* d = dst.row(y);
      for (int x = 0; x < src.width; x += kChunk) {
        const int n = src.width - x < kChunk ? src.width - x : kChunk;
        const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(x);
        gray_row(mode, s + at, n, levels);
        // The map must run before painting, since its result is the index into the ramp.
        if (map != nullptr) map_levels(*map, levels, n);
        paint_levels(ramp, levels, n, d + at);
      }
    }
  });
}

// Folds the bias into the table, so a biased pixel costs one lookup. With bias 10, level 100 gives
// 110 / 17 = 6, hence 102.
LevelMap gray16_plain_map(std::int32_t bias) {
  LevelMap map;
  for (int v = 0; v < 256; ++v)
    map[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(level16(std::int64_t{v} + bias));
  return map;
}

namespace {

// The quantised level of every biased gray value s, looked up by
// clamp(s, 0, 255): level16 is 0 below 17 and 255 from 255 on.
LevelMap level16_map() { return gray16_plain_map(0); }

int clamp_byte(std::int64_t s) { return s < 0 ? 0 : s > 255 ? 255 : static_cast<int>(s); }

}  // namespace

void paint_gray16_ordered(ConstPixelView src, PixelView dst, int mode, const RampPaint& ramp, std::int32_t bias) {
  // One quantisation map per dither offset t = -7, -5, ..., 7.
  LevelMap by_offset[8];
  // A flat gray of 20 with bias 0 maps to 0 at offset -7 (13 / 17 = 0) and to 17 at offset 7 (27 /
  // 17 = 1), which produces the dither pattern.
  for (int k = 0; k < 8; ++k)
    for (int v = 0; v < 256; ++v)
      by_offset[k][static_cast<std::size_t>(v)] =
          static_cast<std::uint8_t>(level16(std::int64_t{v} + (2 * k - 7) + bias));
  for_row_ranges(src.height, src.width, [&](int first, int last) {
    std::uint8_t levels[kChunk];
    for (int y = first; y < last; ++y) {
      const std::uint8_t* phase[4];
      // Inverts t = 2k - 7: offset -7 selects map 0 and offset 7 selects map 7. The offsets must
      // therefore be odd and within -7..7. The pattern repeats every four columns, so four
      // pointers serve the whole row.
      for (int j = 0; j < 4; ++j) phase[j] = by_offset[(gray16_dither_offset(j, y) + 7) / 2].data();
      const std::uint8_t* s = src.row(y);
      std::uint8_t* d = dst.row(y);
      for (int x = 0; x < src.width; x += kChunk) {  // x stays a multiple of 4
        const int n = src.width - x < kChunk ? src.width - x : kChunk;
        const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(x);
        gray_row(mode, s + at, n, levels);
        int i = 0;
        for (; i + 4 <= n; i += 4) {
          levels[i] = phase[0][levels[i]];
          levels[i + 1] = phase[1][levels[i + 1]];
          levels[i + 2] = phase[2][levels[i + 2]];
          levels[i + 3] = phase[3][levels[i + 3]];
        }
        // The leftover starts at a multiple of 4, so i & 3 is still the column's phase.
        for (; i < n; ++i) levels[i] = phase[i & 3][levels[i]];
        paint_levels(ramp, levels, n, d + at);
      }
    }
  });
}

std::size_t gray16_error_cells(int width) { return diffusion_cells(kFloydSteinberg, width); }

// The caller supplies at least gray16_error_cells(src.width) cells.
void paint_gray16_diffused(ConstPixelView src, PixelView dst, int mode, const RampPaint& ramp, std::int32_t bias,
                           std::span<std::int32_t> cells) {
  DiffusionRows e = diffusion_rows(kFloydSteinberg, cells.data(), src.width);
  const LevelMap quantise = level16_map();
  std::uint8_t levels[kChunk];
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* s = src.row(y);
    std::uint8_t* d = dst.row(y);
    const bool last_row = y == src.height - 1;
    for (int x0 = 0; x0 < src.width; x0 += kChunk) {
      const int n = src.width - x0 < kChunk ? src.width - x0 : kChunk;
      const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(x0);
      gray_row(mode, s + at, n, levels);
      for (int i = 0; i < n; ++i) {
        // The error rows are indexed by the column in the whole row, so error carries across chunk
        // borders.
        const int x = x0 + i;
        const std::int32_t u = levels[i] + diffused_offset<kFloydSteinberg>(e, x);
        // The bias affects the choice of level but not the error passed on. With u = 100 and bias
        // 10, entry 110 gives level 102 and the error is 100 - 102 = -2.
        const int level = quantise[static_cast<std::size_t>(clamp_byte(std::int64_t{u} + bias))];
        levels[i] = static_cast<std::uint8_t>(level);
        spread_error<kFloydSteinberg>(e, x, u - level, last_row);
      }
      paint_levels(ramp, levels, n, d + at);
    }
    // Runs once per row, after its last chunk; the chunks of one row must all see the same error
    // rows.
    advance_diffusion_rows(e);
  }
}

}  // namespace tessera::mono

namespace tessera {

std::int32_t Mono_Grayscale(HostInfo* host) {
  const auto a = fetch_params<kMonoGrayscaleParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const mono::RampPaint ramp =
      mono::prepare_ramp(static_cast<std::uint32_t>(a.i<"light">()), static_cast<std::uint32_t>(a.i<"dark">()));
  mono::paint_gray_ramp(as_const(f.src()), f.dst(), mono::gray_mode(a.i<"mode">()), nullptr, ramp);
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Mono_Grayscale_16(HostInfo* host) {
  const auto a = fetch_params<kMonoGrayscale16Params>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const mono::RampPaint ramp =
      mono::prepare_ramp(static_cast<std::uint32_t>(a.i<"light">()), static_cast<std::uint32_t>(a.i<"dark">()));
  const int mode = mono::gray_mode(a.i<"mode">());
  const std::int32_t bias = a.clamped<"bias">();
  const ConstPixelView src = as_const(f.src());
  switch (mono::spread_of(a.i<"spread">())) {
    case mono::Spread::Plain: {
      const mono::LevelMap quantise = mono::gray16_plain_map(bias);
      mono::paint_gray_ramp(src, f.dst(), mode, &quantise, ramp);
      break;
    }
    case mono::Spread::Ordered: mono::paint_gray16_ordered(src, f.dst(), mode, ramp, bias); break;
    case mono::Spread::Diffusion: {
      // Allocated before any painting, so running out of memory returns with the target pixels not
      // yet painted by this command.
      WorkBlock<std::int32_t> cells = work_alloc<std::int32_t>(mono::gray16_error_cells(src.width));
      if (!cells) return kNoMemory;
      mono::paint_gray16_diffused(src, f.dst(), mode, ramp, bias, {cells.data(), cells.size()});
      Screen_Repaint(*f.target);
      return kDone;  // the rows are released after the repaint
    }
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
