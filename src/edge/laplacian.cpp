// Laplacian edge kernels and their command fronts.
#include "edge/laplacian.hpp"

#include <cstddef>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/screen.hpp"
#include "host/window.hpp"
#include "mono/gray.hpp"
#include "mono/threshold.hpp"

namespace tessera::edge {

// The gain is divided by the nominal neighbour count n, the same for the whole picture, even
// though border pixels have fewer neighbours. laplacian_value allows for that by weighting the
// pixel with the count its window really holds.
LaplacianConstants laplacian_constants(std::int32_t radius, std::int32_t balance, std::int32_t gain,
                                       std::int32_t offset, int width, int height) {
  LaplacianConstants c;
  c.radius = radius;
  c.cross = radius <= 0;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  std::uint64_t n = 4;
  if (!c.cross) {
    const std::uint64_t side = 2 * static_cast<std::uint64_t>(radius) + 1;  // at most 2^32 - 1: the square fits
    n = side * side - 1;
    // A square larger than the picture is cut to the pixels other than the centre: a 5 × 1 picture
    // with radius 1 has n = 8 > 5, so n becomes 4. A one-pixel picture ends with n = 0, which must
    // not reach the division below.
    if (n > pixels) n = pixels - 1;
    // With such a radius the window of every pixel reaches both ends of both axes; in 5 columns,
    // radius 4 at column 0 still covers column 4.
    c.whole = radius >= width - 1 && radius >= height - 1;
  }
  c.a = n == 0 ? 0.0 : static_cast<double>(gain) / static_cast<double>(n);
  // With balance 9, h is 0 and a flat area gives 0 before the offset. Radius 1, gain 8 and balance
  // 5 make a = 1 and h = 4: a pixel of 10 among eight neighbours of 20 has S = 170 and gives 170 −
  // (9 + 4) × 10 = 40 at offset 0.
  c.h = 9.0 - static_cast<double>(balance);
  c.o = static_cast<double>(offset);
  return c;
}

namespace {

// Sum and count of the cross neighbours of (x, y) inside the picture, channel
// ch of samples `step` bytes apart in rows `stride` bytes apart.
struct CrossSum {
  std::int64_t sum = 0, count = 0;
};
CrossSum cross_sum(const std::uint8_t* data, std::ptrdiff_t stride, std::ptrdiff_t step, int width, int height, int x,
                   int y) {
  CrossSum s;
  // The first four entries of the neighbour tables are the cross; the centre enters neither sum
  // nor count.
  for (int k = 0; k < 4; ++k) {
    const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
    s.sum += data[ny * stride + nx * step];
    ++s.count;
  }
  return s;
}

std::uint64_t plane_sum(const std::uint8_t* plane, std::size_t size) {
  std::uint64_t s = 0;
  for (std::size_t k = 0; k < size; ++k) s += plane[k];
  return s;
}

}  // namespace

// map must not share memory with window or levels, because later pixels still read both; window
// and levels may be the same plane.
void laplacian_gray_map(const std::uint8_t* window, const std::uint8_t* levels, const LaplacianConstants& c,
                        const EdgeMap& map, std::span<std::int64_t> columns) {
  const int width = map.width, height = map.height;
  const std::ptrdiff_t w = width;
  if (c.cross) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Sum and count shrink together at the border, to two neighbours in a corner, so a flat
        // area of level p gives −h × p − o there just as in the interior and the frame draws no
        // edge of its own.
        const CrossSum s = cross_sum(window, w, 1, width, height, x, y);
        map.at(x, y) = clamp_strength(laplacian_value(c, s.sum, s.count, levels[y * w + x]));
      }
    return;
  }
  if (c.whole) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const auto sum = static_cast<std::int64_t>(plane_sum(window, pixels));
    // Sum and count are the same for every pixel here, so the value depends on p alone and 256
    // evaluations serve the whole picture.
    std::uint8_t table[256];
    for (int p = 0; p < 256; ++p)
      table[p] = clamp_strength(laplacian_value(c, sum, static_cast<std::int64_t>(pixels), p));
    for (std::size_t k = 0; k < pixels; ++k) map.data[k] = table[levels[k]];
    return;
  }
  for_each_window_sum(gray_plane(window, width, height), c.radius, Border::LeftOut, columns,
                      [&](int x, int y, const WindowSum<1>& s) {
                        map.at(x, y) = clamp_strength(laplacian_value(c, s.sum[0], s.count, levels[y * w + x]));
                      });
}

void laplacian_rgb_map(ConstPixelView window, ConstPixelView raw, int mode, const LaplacianConstants& c,
                       const EdgeMap& map, std::span<std::int64_t> columns) {
  const int width = map.width, height = map.height;
  // Pixels are stored blue, green, red, while combine_channels takes red first. The clamp comes
  // last, so a negative channel can cancel a positive one: −60, 30 and 90 average 20 in mode 5,
  // where clamped values 0, 30 and 90 would average 40.
  auto combined = [&](const std::int64_t(&sum)[3], const std::int64_t(&count)[3], const std::uint8_t* p) {
    const double lb = laplacian_value(c, sum[0], count[0], p[0]);
    const double lg = laplacian_value(c, sum[1], count[1], p[1]);
    const double lr = laplacian_value(c, sum[2], count[2], p[2]);
    return clamp_strength(combine_channels(mode, lr, lg, lb));
  };
  if (c.cross) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::int64_t sum[3], count[3];
        for (int ch = 0; ch < 3; ++ch) {
          // Starting at byte ch and stepping 3 bytes reads one channel of the interleaved pixels.
          const CrossSum s = cross_sum(window.data + ch, window.stride, 3, width, height, x, y);
          sum[ch] = s.sum;
          count[ch] = s.count;
        }
        map.at(x, y) = combined(sum, count, raw.at(x, y));
      }
    return;
  }
  if (c.whole) {
    const auto pixels = static_cast<std::int64_t>(width) * height;
    std::int64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* p = window.row(y);
      for (int x = 0; x < width; ++x, p += 3)
        for (int ch = 0; ch < 3; ++ch) sum[ch] += p[ch];
    }
    std::uint8_t table[3][256];
    // Unlike in the other two branches, each channel is clamped before the combination, so a
    // negative channel counts as 0 here.
    for (int ch = 0; ch < 3; ++ch)
      for (int p = 0; p < 256; ++p) table[ch][p] = clamp_strength(laplacian_value(c, sum[ch], pixels, p));
    // The conversion for mode is obtained once, outside the pixel loops, and then applied to three
    // clamped bytes in the stored blue, green, red order.
    mono::with_gray(mode, [&](auto gray) {
      for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = raw.row(y);
        std::uint8_t* m = map.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
          const std::uint8_t clamped[3] = {table[0][p[0]], table[1][p[1]], table[2][p[2]]};
          m[x] = static_cast<std::uint8_t>(gray(clamped));
        }
      }
    });
    return;
  }
  for_each_window_sum(window, c.radius, Border::LeftOut, columns, [&](int x, int y, const WindowSum<3>& s) {
    // All three channels share one window, so its count is repeated to fit the per-channel form
    // that the cross branch also uses.
    const std::int64_t count[3] = {s.count, s.count, s.count};
    const std::int64_t sum[3] = {s.sum[0], s.sum[1], s.sum[2]};
    map.at(x, y) = combined(sum, count, raw.at(x, y));
  });
}

}  // namespace tessera::edge

namespace tessera {
namespace {

template <const auto& kTable>
edge::LaplacianConstants constants_of(const Args<kTable>& a, const PixelView& dst) {
  return edge::laplacian_constants(a.template i<"radius">(), a.template i<"balance">(), a.template i<"gain">(),
                                   a.template i<"offset">(), dst.width, dst.height);
}

}  // namespace

// Every allocation is made before the screen is cleared, so a return with kNoMemory leaves the
// picture as it was.
std::int32_t Edge_Laplacian_EX(HostInfo* host) {
  const auto a = fetch_params<kEdgeLaplacianExParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const edge::LaplacianConstants c = constants_of(a, dst);
  {
    const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
    WorkBlock<std::uint8_t> gray = work_alloc<std::uint8_t>(pixels);
    if (!gray) return kNoMemory;
    WorkBlock<std::uint8_t> map = work_alloc<std::uint8_t>(pixels);
    if (!map) return kNoMemory;
    WorkBlock<std::int64_t> columns = work_alloc<std::int64_t>(window_columns(dst.width, 1));
    if (!columns) return kNoMemory;
    const auto background = static_cast<std::uint32_t>(a.i<"background">());
    const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.i<"edge">()));
    Screen_Clear(*f.target, background);
    // The source is read after the clear; if it is the active screen, the plane holds nothing but
    // the background.
    mono::read_gray_plane(as_const(f.src()), mono::gray_mode(a.i<"mode">()), gray.data());
    const edge::EdgeMap m{map.data(), dst.width, dst.height};
    edge::laplacian_gray_map(gray.data(), gray.data(), c, m, {columns.data(), columns.size()});
    // Only edge pixels are written, so the rest of the picture relies on the clear above for its
    // background colour.
    edge::clean_up_and_paint(m, a.i<"cleanup">(), ramp, dst);
  }
  Screen_Repaint(*f.target);
  return kDone;
}

// Works like the gray command but without a gray plane: the source pixels serve both as window and
// as centre values. The map is complete before the first pixel is painted, so painting cannot
// disturb the sums even when source and target are one screen.
std::int32_t Edge_Laplacian_RGB_EX(HostInfo* host) {
  const auto a = fetch_params<kEdgeLaplacianRgbExParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const edge::LaplacianConstants c = constants_of(a, dst);
  {
    const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
    WorkBlock<std::uint8_t> map = work_alloc<std::uint8_t>(pixels);
    if (!map) return kNoMemory;
    WorkBlock<std::int64_t> columns = work_alloc<std::int64_t>(window_columns(dst.width, 3));
    if (!columns) return kNoMemory;
    const auto background = static_cast<std::uint32_t>(a.i<"background">());
    const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.i<"edge">()));
    Screen_Clear(*f.target, background);
    const ConstPixelView src = as_const(f.src());
    const edge::EdgeMap m{map.data(), dst.width, dst.height};
    edge::laplacian_rgb_map(src, src, edge::combination_mode(a.i<"mode">()), c, m, {columns.data(), columns.size()});
    edge::clean_up_and_paint(m, a.i<"cleanup">(), ramp, dst);
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
