// Two-tone kernels and their command fronts.
#include "mono/twotone.hpp"

#include <algorithm>
#include <cstddef>

#include "host/alloc.hpp"
#include "host/screen.hpp"
#include "host/window.hpp"
#include "mono/gray.hpp"
#include "mono/threshold.hpp"

namespace tessera::mono {
namespace {

std::uint64_t plane_sum(const std::uint8_t* gray, int width, int height) {
  std::uint64_t sum = 0;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t k = 0; k < size; ++k) sum += gray[k];
  return sum;
}

// Paints dark where the level's entry of a 256-entry table says so.
void paint_by_level(const std::uint8_t* gray, const bool (&dark_level)[256], PixelView dst, std::uint32_t dark) {
  const std::ptrdiff_t w = dst.width;
  for (int y = 0; y < dst.height; ++y) {
    const std::uint8_t* g = gray + y * w;
    std::uint8_t* p = dst.row(y);
    for (int x = 0; x < dst.width; ++x, p += 3)
      if (dark_level[g[x]]) put_pixel_rgb(p, dark);
  }
}

// The mean threshold of a sum over a count: 128 when the mean is 0.
std::uint64_t mean_threshold(std::uint64_t sum, std::uint64_t count) {
  const std::uint64_t m = sum / count;
  return m == 0 ? 128 : m;
}

}  // namespace

void two_tone_blocks(ConstPixelView src, PixelView dst, int mode, int n, std::uint32_t dark, std::uint8_t* gray,
                     std::uint8_t* raw, std::uint8_t* smoothed) {
  read_gray_plane(src, mode, gray);
  const BlockGrid grid = block_grid(dst.width, dst.height, n);
  const std::uint8_t* table = block_thresholds(gray, grid, raw, smoothed);
  const std::ptrdiff_t w = dst.width;
  for (int j = 0; j < n; ++j) {
    const std::uint8_t* thresholds = table + static_cast<std::ptrdiff_t>(j) * n;
    for (int y = grid.y_begin(j); y < grid.y_end(j); ++y) {
      const std::uint8_t* g = gray + y * w;
      std::uint8_t* row = dst.row(y);
      for (int i = 0; i < n; ++i) {
        const int t = thresholds[i];
        for (int x = grid.x_begin(i); x < grid.x_end(i); ++x)
          if (g[x] < t) put_pixel_rgb(row + 3 * static_cast<std::ptrdiff_t>(x), dark);
      }
    }
  }
}

bool uses_whole_picture(std::int32_t r, int width, int height) { return r <= 0 || (r >= width - 1 && r >= height - 1); }

void two_tone_average(ConstPixelView src, PixelView dst, int mode, std::int32_t r, std::uint32_t dark,
                      std::uint8_t* gray, std::span<std::int64_t> columns) {
  read_gray_plane(src, mode, gray);
  const int width = dst.width, height = dst.height;
  if (uses_whole_picture(r, width, height)) {
    const std::uint64_t threshold =
        mean_threshold(plane_sum(gray, width, height), static_cast<std::uint64_t>(width) * height);
    bool dark_level[256];
    for (int v = 0; v < 256; ++v) dark_level[v] = static_cast<std::uint64_t>(v) < threshold;
    paint_by_level(gray, dark_level, dst, dark);
    return;
  }
  for_each_window_sum(gray_plane(gray, width, height), r, Border::LeftOut, columns,
                      [&](int x, int y, const WindowSum<1>& s) {
                        // g < floor(S / k) exactly when (g + 1) k <= S; the mean is 0 when S < k.
                        const std::int64_t g = s.centre[0];
                        if (s.sum[0] < s.count ? g < 128 : (g + 1) * s.count <= s.sum[0])
                          put_pixel_rgb(dst.at(x, y), dark);
                      });
}

void two_tone_laplacian(ConstPixelView src, PixelView dst, int mode, std::int32_t r, std::uint32_t dark,
                        std::uint8_t* gray, std::span<std::int64_t> columns) {
  read_gray_plane(src, mode, gray);
  const int width = dst.width, height = dst.height;
  if (uses_whole_picture(r, width, height)) {
    const std::int64_t sum = static_cast<std::int64_t>(plane_sum(gray, width, height));
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    bool dark_level[256];
    for (int v = 0; v < 256; ++v) dark_level[v] = v < sum - v * count;
    paint_by_level(gray, dark_level, dst, dark);
    return;
  }
  for_each_window_sum(gray_plane(gray, width, height), r, Border::LeftOut, columns,
                      [&](int x, int y, const WindowSum<1>& s) {
                        const std::int64_t g = s.centre[0];
                        if (g < s.sum[0] - s.count * g) put_pixel_rgb(dst.at(x, y), dark);
                      });
}

}  // namespace tessera::mono

namespace tessera {
namespace {

// The front of the two window commands: checks, the gray plane, the fill,
// the kernel, the repaint.
template <const auto& kTable, typename Kernel>
std::int32_t run_window_command(HostInfo* host, Kernel kernel) {
  const auto a = fetch_params<kTable>(host);
  const Frame f = filter_prologue(host, a.template i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  {
    // One block: the window's column sums, then the gray plane.
    const std::size_t columns = window_columns(dst.width, 1);
    const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
    WorkBlock<std::int64_t> work = work_alloc<std::int64_t>(columns + (pixels + 7) / 8);
    if (!work) return kNoMemory;
    // The fill comes before the read: a source that is the active screen is
    // read blank and gives a uniform picture.
    Screen_Clear(*f.target, static_cast<std::uint32_t>(a.template i<"light">()));
    kernel(as_const(f.src()), dst, mono::gray_mode(a.template i<"mode">()), a.template i<"radius">(),
           static_cast<std::uint32_t>(a.template i<"dark">()), reinterpret_cast<std::uint8_t*>(work.data() + columns),
           std::span<std::int64_t>(work.data(), columns));
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace

std::int32_t Mono_TwoTone(HostInfo* host) {
  const auto a = fetch_params<kMonoTwoToneParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const int n = mono::clamp_block_count(a.i<"blocks">(), dst.width, dst.height);
  {
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    WorkBlock<std::uint8_t> gray =
        work_alloc<std::uint8_t>(static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height));
    if (!gray) return kNoMemory;
    WorkBlock<std::uint8_t> raw = work_alloc<std::uint8_t>(cells);
    if (!raw) return kNoMemory;
    WorkBlock<std::uint8_t> smoothed = work_alloc<std::uint8_t>(cells);
    if (!smoothed) return kNoMemory;
    // The fill comes before the read (see run_window_command).
    Screen_Clear(*f.target, static_cast<std::uint32_t>(a.i<"light">()));
    mono::two_tone_blocks(as_const(f.src()), dst, mono::gray_mode(a.i<"mode">()), n,
                          static_cast<std::uint32_t>(a.i<"dark">()), gray.data(), raw.data(), smoothed.data());
  }
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Mono_TwoTone_Average(HostInfo* host) {
  return run_window_command<kMonoTwoToneAverageParams>(host, mono::two_tone_average);
}

std::int32_t Mono_TwoTone_Laplacian(HostInfo* host) {
  return run_window_command<kMonoTwoToneLaplacianParams>(host, mono::two_tone_laplacian);
}

}  // namespace tessera
