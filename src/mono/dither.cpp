// Two-tone dithering kernels and commands. The two-tone painter is vectorised
// per instruction set and chosen at run time.
#include "mono/dither.hpp"

#include <algorithm>
#include <cstring>

#include "host/alloc.hpp"
#include "host/parallel.hpp"
#include "host/screen.hpp"
#include "mono/diffusion.hpp"
#include "mono/dither_tables.hpp"
#include "mono/gray.hpp"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "mono/dither.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tessera::mono::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// n pixels at bgr: the dark colour where levels[x] <= thresholds[x], the
// light colour elsewhere (colours as blue, green, red bytes). Writes exactly
// 3 n bytes.
void PaintAtOrBelow(const std::uint8_t* levels, const std::uint8_t* thresholds, int n, const std::uint8_t* light,
                    const std::uint8_t* dark, std::uint8_t* bgr) {
  int x = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint8_t> d8;
  const int lanes = static_cast<int>(hn::Lanes(d8));
  const auto lb = hn::Set(d8, light[0]), lg = hn::Set(d8, light[1]), lr = hn::Set(d8, light[2]);
  const auto db = hn::Set(d8, dark[0]), dg = hn::Set(d8, dark[1]), dr = hn::Set(d8, dark[2]);
  for (; x + lanes <= n; x += lanes) {
    // level <= threshold exactly when the smaller of the two is the level.
    const auto level = hn::LoadU(d8, levels + x);
    const auto is_dark = hn::Eq(hn::Min(level, hn::LoadU(d8, thresholds + x)), level);
    hn::StoreInterleaved3(hn::IfThenElse(is_dark, db, lb), hn::IfThenElse(is_dark, dg, lg),
                          hn::IfThenElse(is_dark, dr, lr), d8, bgr + 3 * static_cast<std::ptrdiff_t>(x));
  }
#endif
  for (; x < n; ++x) {
    const std::uint8_t* c = levels[x] <= thresholds[x] ? dark : light;
    std::uint8_t* p = bgr + 3 * static_cast<std::ptrdiff_t>(x);
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
  }
}

}  // namespace tessera::mono::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tessera::mono {
namespace {

HWY_EXPORT(PaintAtOrBelow);

// Columns taken at once: gray levels and thresholds of one run live on the
// stack. A common multiple of every matrix size (2, 3, 4, 5, 8, 16) and of the
// vector widths, so every run starts at matrix column 0.
constexpr int kRunColumns = 960;

// The two paint colours as pixel bytes (blue, green, red).
struct TwoColours {
  std::uint8_t light[3];
  std::uint8_t dark[3];
};

TwoColours two_colours(std::uint32_t light, std::uint32_t dark) {
  TwoColours c{};
  put_pixel_rgb(c.light, light);
  put_pixel_rgb(c.dark, dark);
  return c;
}

// Error diffusion with kernel K; see diffuse_two_tone.
template <int K>
void diffuse_rows(ConstPixelView src, PixelView dst, int mode, bool top_first, const TwoColours& colours,
                  std::int32_t* cells) {
  DiffusionRows e = diffusion_rows(K, cells, src.width);
  std::uint8_t levels[kRunColumns];
  for (int step = 0; step < src.height; ++step) {
    const int y = top_first ? src.height - 1 - step : step;
    const bool last_row = step == src.height - 1;
    const std::uint8_t* s = src.row(y);
    std::uint8_t* d = dst.row(y);
    for (int x0 = 0; x0 < src.width; x0 += kRunColumns) {
      const int n = std::min(kRunColumns, src.width - x0);
      gray_row(mode, s + 3 * static_cast<std::ptrdiff_t>(x0), n, levels);
      for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        const std::int32_t l = levels[i] + diffused_offset<K>(e, x);
        const bool is_dark = l <= 127;
        const std::uint8_t* c = is_dark ? colours.dark : colours.light;
        std::uint8_t* p = d + 3 * static_cast<std::ptrdiff_t>(x);
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        spread_error<K>(e, x, is_dark ? l : l - 255, last_row);
      }
    }
    advance_diffusion_rows(e);
  }
}

}  // namespace

void diffuse_two_tone(ConstPixelView src, PixelView dst, int mode, int kernel_index, bool top_first,
                      std::uint32_t light, std::uint32_t dark, std::span<std::int32_t> cells) {
  const TwoColours colours = two_colours(light, dark);
  with_kernel(kernel_index,
              [&](auto k) { diffuse_rows<decltype(k)::value>(src, dst, mode, top_first, colours, cells.data()); });
}

void pattern_two_tone(ConstPixelView src, PixelView dst, int mode, int matrix_index, std::uint32_t light,
                      std::uint32_t dark) {
  const TwoColours colours = two_colours(light, dark);
  const ThresholdMatrix& m = kThresholdMatrices[matrix_index];
  // Every matrix row repeated along the first run of columns (built by
  // doubling copies: the matrix is rebuilt on every call).
  const int run = std::min(kRunColumns, src.width);
  std::uint8_t thresholds[16][kRunColumns];
  for (int r = 0; r < m.size; ++r) {
    std::uint8_t* t = thresholds[r];
    const int first = std::min(m.size, run);
    for (int i = 0; i < first; ++i) t[i] = static_cast<std::uint8_t>(m.at(r, i));
    for (int filled = first; filled < run; filled *= 2)
      std::memcpy(t + filled, t, static_cast<std::size_t>(std::min(filled, run - filled)));
  }
  const auto paint = HWY_DYNAMIC_DISPATCH(PaintAtOrBelow);
  // Every row reads and writes only itself: the rows are split among the workers.
  for_row_ranges(src.height, src.width, [&](int first, int last) {
    std::uint8_t levels[kRunColumns];
    for (int y = first; y < last; ++y) {
      const std::uint8_t* row_thresholds = thresholds[y % m.size];
      const std::uint8_t* s = src.row_from_top(y);
      std::uint8_t* d = dst.row_from_top(y);
      for (int x0 = 0; x0 < src.width; x0 += kRunColumns) {
        const int n = std::min(kRunColumns, src.width - x0);
        const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(x0);
        gray_row(mode, s + at, n, levels);
        paint(levels, row_thresholds, n, colours.light, colours.dark, d + at);
      }
    }
  });
}

}  // namespace tessera::mono

namespace tessera {

// Both commands fill the active screen with the light colour before they read
// the source, so a source that is the active screen reads the filled picture.

std::int32_t Mono_Error_Diffusion(HostInfo* host) {
  const auto a = fetch_params<kMonoErrorDiffusionParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const int kernel = mono::diffusion_kernel_index(a.i<"kernel">());
  WorkBlock<std::int32_t> cells = work_alloc<std::int32_t>(mono::diffusion_cells(kernel, f.target->width));
  if (!cells) return kNoMemory;
  const std::uint32_t light = static_cast<std::uint32_t>(a.i<"light">());
  Screen_Clear(*f.target, light);
  mono::diffuse_two_tone(as_const(f.src()), f.dst(), mono::gray_mode(a.i<"mode">()), kernel, a.i<"direction">() != 0,
                         light, static_cast<std::uint32_t>(a.i<"dark">()), {cells.data(), cells.size()});
  cells.reset();
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Mono_PatternDither(HostInfo* host) {
  const auto a = fetch_params<kMonoPatternDitherParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const std::uint32_t light = static_cast<std::uint32_t>(a.i<"light">());
  Screen_Clear(*f.target, light);
  mono::pattern_two_tone(as_const(f.src()), f.dst(), mono::gray_mode(a.i<"mode">()),
                         mono::threshold_matrix_index(a.i<"pattern">()), light,
                         static_cast<std::uint32_t>(a.i<"dark">()));
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
#endif  // HWY_ONCE
