// Local-mean and unsharp edge kernels and their command fronts.
#include "edge/mean.hpp"

#include <cmath>
#include <cstddef>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/screen.hpp"
#include "host/window.hpp"
#include "mono/threshold.hpp"

namespace tessera::edge {

// Callers pass a contrast of at least 1, since it is the divisor. The quotient truncates, so vmax
// 200 with contrast 5 gives a = 40: entry 10 is 2550 / 40 = 63, and entries from 40 up are 255. An
// all-zero map gives vmax 0; raising a to 1 avoids dividing by zero and entry 0 still stays 0.
Stretch stretch_table(std::int32_t vmax, std::int32_t contrast) {
  std::int32_t a = vmax / contrast;
  if (a == 0) a = 1;
  Stretch s;
  for (int i = 0; i < 256; ++i) {
    const std::int32_t v = 255 * i / a;
    s.t[i] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return s;
}

std::int32_t average_move_map(const std::uint8_t* gray, std::int32_t r, std::int32_t offset, const EdgeMap& map,
                              std::span<std::int64_t> columns) {
  const int width = map.width, height = map.height;
  const std::ptrdiff_t w = width;
  std::int32_t vmax = 0;
  // The offset is subtracted in 64 bits because it is an unrestricted 32-bit parameter; a very
  // negative one would overflow 32 bits. With mean 120, offset 10 and pixel 90 the strength is 110
  // − 90 = 20. A pixel equal to or above m stores 0.
  auto store = [&](int x, int y, std::int64_t mean) {
    const std::int64_t m = mean - offset;
    const int p = gray[y * w + x];
    const std::int64_t v = p < m ? (m - p > 255 ? 255 : m - p) : 0;
    map.at(x, y) = static_cast<std::uint8_t>(v);
    if (v > vmax) vmax = static_cast<std::int32_t>(v);
  };
  // When r reaches across both dimensions every window is the whole picture, so one mean serves
  // all pixels. The one-pixel test matters for negative r: the cross loop below would find no
  // neighbour there and divide by zero.
  if ((r >= width - 1 && r >= height - 1) || (width == 1 && height == 1)) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < pixels; ++k) total += gray[k];
    const auto mean = static_cast<std::int64_t>(total / pixels);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) store(x, y, mean);
    return vmax;
  }
  if (r >= 1) {
    // Near the borders s.count is smaller than (2r + 1)², so dividing by it keeps edge pixels from
    // looking darker or lighter than they are.
    for_each_window_sum(gray_plane(gray, width, height), r, Border::LeftOut, columns,
                        [&](int x, int y, const WindowSum<1>& s) { store(x, y, s.sum[0] / s.count); });
    return vmax;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::int64_t sum = 0, n = 0;
      for (int k = 0; k < 4; ++k) {
        const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        sum += gray[ny * w + nx];
        ++n;
      }
      // n is at least 1, because any picture larger than one pixel gives each pixel a neighbour in
      // the cross. A corner of a picture with both sides above 1 divides by 2.
      store(x, y, sum / n);
    }
  return vmax;
}

// Differences of 0..255 give a strength of 0..255 in every mode, which the byte map relies on. The
// default weights add up to 1024, so the shift by 10 normalises them: dr 10, dg 20, db 30 gives
// 18590 >> 10 = 18.
int unsharp_strength(int mode, int dr, int dg, int db) {
  switch (mode) {
    case 1: return db;
    case 2: return dg;
    case 3: return dr;
    case 4: {
      const int m = dr > dg ? dr : dg;
      return m > db ? m : db;
    }
    case 5: return (dr + dg + db) / 3;
    case 6: {
      const int m = dr < dg ? dr : dg;
      return m < db ? m : db;
    }
    case 7: {
      double v = std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db) * 0.3333333333333333);
      if (v > 255.0) v = 255.0;
      return static_cast<int>(v);
    }
    default: return (306 * dr + 601 * dg + 117 * db) >> 10;
  }
}

// Intermediate must already hold the horizontal blur and must not share memory with screen,
// because each pixel reads rows above and below itself after earlier rows were overwritten. The
// map gets unstretched strengths, since the stretch needs the vmax of the whole picture.
std::int32_t unsharp_map(ConstPixelView intermediate, ConstPixelView src, PixelView screen, const filter::GaussTable& t,
                         const double* sums, int mode, std::uint32_t background, const EdgeMap& map) {
  const int h = screen.height;
  const std::int64_t r = t.reach;
  std::int32_t vmax = 0;
  for (int y = 0; y < h; ++y) {
    // The taps are cut to rows inside the picture: at y = 1 with r = 3 and h = 10 they run from −1
    // to 3. The matching weight sum is sums[y].
    const std::int64_t first = -y < -r ? -r : -y;
    const std::int64_t last = h - 1 - y > r ? r : h - 1 - y;
    const double sw = sums[y];
    for (int x = 0; x < screen.width; ++x) {
      const std::uint8_t* centre = intermediate.at(x, y);
      int d[3];
      const std::uint8_t* s = src.at(x, y);
      for (int ch = 0; ch < 3; ++ch) {
        const std::uint8_t v0 = centre[first * intermediate.stride + ch];
        bool flat = true;
        double sc = 0;
        for (std::int64_t i = first; i <= last; ++i) {
          const std::uint8_t v = centre[i * intermediate.stride + ch];
          flat = flat && v == v0;
          sc += t.weight(i) * v;
        }
        // A column of equal samples returns that value directly. The floating-point quotient could
        // land just under the integer and be truncated to one less, shifting the difference on a
        // uniform area.
        const int b = flat ? v0 : static_cast<int>(sc / sw);
        d[ch] = b > s[ch] ? b - s[ch] : 0;
      }
      // d follows the byte order of a pixel, blue first, while unsharp_strength takes red first,
      // hence the reversed indices.
      const int v = unsharp_strength(mode, d[2], d[1], d[0]);
      map.at(x, y) = static_cast<std::uint8_t>(v);
      if (v > vmax) vmax = v;
      put_pixel_rgb(screen.at(x, y), background);
    }
  }
  return vmax;
}

}  // namespace tessera::edge

namespace tessera {

std::int32_t Edge_Average_Move(HostInfo* host) {
  const auto a = fetch_params<kEdgeAverageMoveParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const std::int32_t contrast = a.clamped<"contrast">();
  {
    // All blocks are obtained before Screen_Clear, so running out of memory returns without
    // clearing the screen.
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
    mono::read_gray_plane(as_const(f.src()), mono::gray_mode(a.i<"mode">()), gray.data());
    const edge::EdgeMap m{map.data(), dst.width, dst.height};
    const std::int32_t vmax =
        edge::average_move_map(gray.data(), a.i<"radius">(), a.i<"offset">(), m, {columns.data(), columns.size()});
    const edge::Stretch stretch = edge::stretch_table(vmax, contrast);
    edge::clean_up_and_paint(m, a.i<"cleanup">(), ramp, dst, stretch.t);
  }
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Edge_UnsharpMask(HostInfo* host) {
  const auto a = fetch_params<kEdgeUnsharpMaskParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const int w = dst.width, h = dst.height;
  const std::int32_t contrast = a.clamped<"contrast">();
  const std::int32_t radius = a.clamped<"radius">();
  {
    WorkBlock<std::uint8_t> intermediate = work_alloc<std::uint8_t>(dst.bytes());
    if (!intermediate) return kNoMemory;
    WorkBlock<std::uint8_t> map = work_alloc<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (!map) return kNoMemory;
    // One table serves both directions, so the limit passed is the furthest offset that can fall
    // inside the longer side, such as 639 for a 640 × 480 picture.
    const filter::GaussTable t =
        filter::gauss_table(filter::gauss_sigma(a.i<"sigma">()), radius, (w > h ? w : h) - 1, true);
    if (!t) return kNoMemory;
    // The first w entries hold the weight sums for the horizontal pass and the next h those for
    // the vertical one.
    WorkBlock<double> sums = work_alloc<double>(static_cast<std::size_t>(w) + static_cast<std::size_t>(h));
    if (!sums) return kNoMemory;
    const auto background = static_cast<std::uint32_t>(a.i<"background">());
    const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.i<"edge">()));
    filter::window_weight_sums(t, w, sums.data());
    filter::window_weight_sums(t, h, sums.data() + w);
    const ConstPixelView src = as_const(f.src());
    const PixelView iv{intermediate.data(), w, h, dst.stride};
    // All three channels are blurred before unsharp_map writes anything, so a source that is the
    // active screen is still intact here. That is also why no Screen_Clear precedes this;
    // unsharp_map lays down the background itself.
    for (int ch = 0; ch < 3; ++ch)
      filter::gauss_pass_horizontal(filter::channel_plane(src, ch), filter::channel_plane(iv, ch), t, sums.data());
    const edge::EdgeMap m{map.data(), w, h};
    const std::int32_t vmax =
        edge::unsharp_map(as_const(iv), src, dst, t, sums.data() + w, mono::gray_mode(a.i<"mode">()), background, m);
    const edge::Stretch stretch = edge::stretch_table(vmax, contrast);
    edge::clean_up_and_paint(m, a.i<"cleanup">(), ramp, dst, stretch.t);
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
