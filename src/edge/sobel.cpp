// Sobel edge kernels and their command fronts.
#include "edge/sobel.hpp"

#include <cmath>
#include <cstddef>

#include "edge/vector.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/screen.hpp"
#include "host/window.hpp"
#include "mono/threshold.hpp"

namespace tessera::edge {
namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// m = trunc(√(Gx² + Gy²)), the square root in double of the exact sum.
std::int64_t magnitude(std::int64_t gx, std::int64_t gy) {
  // The squares are taken in 64 bits, so larger Sobel squares do not overflow. For the 3 × 3
  // square each component is at most 4 × 255 = 1020.
  return static_cast<std::int64_t>(std::sqrt(static_cast<double>(gx * gx + gy * gy)));
}

// A strength below 1 leaves the pixel untouched, so the picture must already hold the background.
// Larger strengths share the last ramp entry, 255.
void paint_strength(const EdgeRamp& ramp, std::int64_t s, std::uint8_t* p) {
  if (s >= 1) paint(ramp, s > 255 ? 255 : static_cast<int>(s), p);
}

}  // namespace

// Evaluates one pixel tap by tap, sending coordinates through substituted_tap so that it also
// works at the borders. The fast interior loops must give the same sums as this function, or a
// seam would show along the margin.
Gradient sobel_gradient_at(const std::uint8_t* gray, int width, int height, int x, int y, int size) {
  Gradient g;
  auto add = [&](int dx, int dy) {
    // q is the square ring the offset lies on. Only the ring's left and right columns count
    // towards gx and only its top and bottom rows towards gy, doubled on the axis. So (2, 1) has
    // wx 1 and wy 0, (2, 0) has wx 2 and wy 0, and the corner (1, 1) counts 1 in both.
    const int q = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
    const int wx = std::abs(dx) == q ? sign(dx) * (dy == 0 ? 2 : 1) : 0;
    const int wy = std::abs(dy) == q ? sign(dy) * (dx == 0 ? 2 : 1) : 0;
    const int cx = substituted_tap(x, dx, width), cy = substituted_tap(y, dy, height);
    const int p = gray[static_cast<std::ptrdiff_t>(cy) * width + cx];
    g.gx += wx * p;
    g.gy += wy * p;
  };
  if (size == 0) {
    add(1, 0);
    add(0, 1);
    add(-1, 0);
    add(0, -1);
    return g;
  }
  for (int dy = -size; dy <= size; ++dy)
    for (int dx = -size; dx <= size; ++dx)
      if (dx != 0 || dy != 0) add(dx, dy);
  return g;
}

// dst must arrive filled with the background. The strength is the magnitude times gain / 16,
// rounded down: magnitude 100 with gain 8 gives 50. Scratch is used as one row of bytes, at least
// width of them.
void sobel_edges(const std::uint8_t* gray, int width, int height, std::int64_t gain, const EdgeRamp& ramp,
                 PixelView dst, std::int32_t* scratch) {
  const std::ptrdiff_t w = width;
  auto* strength = reinterpret_cast<std::uint8_t*>(scratch);
  auto border_pixel = [&](int x, int y) {
    const Gradient g = sobel_gradient_at(gray, width, height, x, y, 1);
    paint_strength(ramp, (magnitude(g.gx, g.gy) * gain) >> 4, dst.at(x, y));
  };
  for (int y = 0; y < height; ++y) {
    // These rows have no complete 3 × 3 neighbourhood for the direct row reads below, so every
    // pixel takes the border path.
    if (y == 0 || y == height - 1 || width < 3) {
      for (int x = 0; x < width; ++x) border_pixel(x, y);
      continue;
    }
    const std::uint8_t* r0 = gray + (y - 1) * w;
    const std::uint8_t* r1 = gray + y * w;
    const std::uint8_t* r2 = gray + (y + 1) * w;
    // The vector routine returns the first column it has not handled, and the scalar loop finishes
    // the row with the same formula. That column must be at least 1, because the loop reads x − 1.
    const int done = sobel_row_vector(r0, r1, r2, width, gain, strength);
    for (int x = done; x < width - 1; ++x) {
      const std::int64_t gx = (r0[x + 1] + 2 * r1[x + 1] + r2[x + 1]) - (r0[x - 1] + 2 * r1[x - 1] + r2[x - 1]);
      const std::int64_t gy = (r2[x - 1] + 2 * r2[x] + r2[x + 1]) - (r0[x - 1] + 2 * r0[x] + r0[x + 1]);
      const std::int64_t s = (magnitude(gx, gy) * gain) >> 4;
      strength[x] = static_cast<std::uint8_t>(s > 255 ? 255 : s);
    }
    std::uint8_t* row = dst.row(y);
    border_pixel(0, y);
    // Strength 0 paints ramp entry 0, the background the picture holds.
    for (int x = 1; x < width - 1; ++x) {
      std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
      const int v = strength[x];
      p[0] = ramp.blue[v];
      p[1] = ramp.green[v];
      p[2] = ramp.red[v];
    }
    border_pixel(width - 1, y);
  }
}

// Each pixel sums the Sobel rings 1 to size. Running column and prefix sums make every ring cost a
// fixed number of operations per pixel, so the work grows with size and not with its square.
void sobel_ex_edges(const std::uint8_t* gray, int width, int height, int size, std::int64_t factor,
                    const EdgeRamp& ramp, PixelView dst, std::int32_t* scratch) {
  const std::ptrdiff_t w = width;
  const int total = sobel_weight_total(size);
  const int k = size == 0 ? 1 : size;  // the margin the interior keeps from every border
  // Scratch is cut into four arrays of width + 1 cells. The extra cell is needed by prefix, whose
  // last entry is the sum of the full row.
  std::int32_t* gx = scratch;
  std::int32_t* gy = gx + w + 1;
  std::int32_t* column = gy + w + 1;  // column sums over rows y - q..y + q
  std::int32_t* prefix = column + w + 1;
  // Dividing by the weight total after multiplying keeps the precision that an early integer
  // division would lose.
  auto strength = [&](std::int64_t gxv, std::int64_t gyv) { return magnitude(gxv, gyv) * factor / total; };
  auto border_pixel = [&](int x, int y) {
    const Gradient g = sobel_gradient_at(gray, width, height, x, y, size);
    paint_strength(ramp, strength(g.gx, g.gy), dst.at(x, y));
  };
  for (int y = 0; y < height; ++y) {
    // Rows within k of the top or bottom, and pictures too narrow for an interior column, go
    // wholly through border_pixel.
    if (y < k || y >= height - k || width <= 2 * k) {
      for (int x = 0; x < width; ++x) border_pixel(x, y);
      continue;
    }
    const std::uint8_t* centre = gray + y * w;
    if (size == 0) {
      // Here below is row y − 1 and above is row y + 1, so gy is positive when the gray level
      // rises with y, as in sobel_gradient_at.
      const std::uint8_t* below = centre - w;
      const std::uint8_t* above = centre + w;
      for (int x = 1; x < width - 1; ++x) {
        gx[x] = 2 * (centre[x + 1] - centre[x - 1]);
        gy[x] = 2 * (above[x] - below[x]);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        // The column sums start as the centre row alone and grow by two rows per ring, so the
        // rings must be taken in ascending order.
        column[x] = centre[x];
        gx[x] = 0;
        gy[x] = 0;
      }
      for (int q = 1; q <= size; ++q) {
        const std::uint8_t* up = centre + q * w;
        const std::uint8_t* down = centre - q * w;
        // Ring q's right and left columns: rows y - q..y + q, the centre row twice.
        for (int x = 0; x < width; ++x) column[x] += up[x] + down[x];
        for (int x = k; x < width - k; ++x) gx[x] += (column[x + q] + centre[x + q]) - (column[x - q] + centre[x - q]);
        // Its upper and lower rows: columns x - q..x + q, the centre column twice.
        for (int side = 0; side < 2; ++side) {
          const std::uint8_t* r = side == 0 ? up : down;
          prefix[0] = 0;
          for (int x = 0; x < width; ++x) prefix[x + 1] = prefix[x] + r[x];
          if (side == 0) {
            // The prefix difference covers columns x − q to x + q, and r[x] adds the centre a
            // second time. For q = 1 and x = 5, prefix[7] − prefix[4] + r[5] weighs columns 4, 5,
            // 6 by 1, 2, 1.
            for (int x = k; x < width - k; ++x) gy[x] += prefix[x + q + 1] - prefix[x - q] + r[x];
          } else {
            for (int x = k; x < width - k; ++x) gy[x] -= prefix[x + q + 1] - prefix[x - q] + r[x];
          }
        }
      }
    }
    std::uint8_t* row = dst.row(y);
    for (int x = 0; x < k; ++x) border_pixel(x, y);
    for (int x = k; x < width - k; ++x)
      paint_strength(ramp, strength(gx[x], gy[x]), row + 3 * static_cast<std::ptrdiff_t>(x));
    for (int x = width - k; x < width; ++x) border_pixel(x, y);
  }
}

}  // namespace tessera::edge

namespace tessera {
namespace {

// The front of both: checks, the clear, the gray plane and scratch, the
// kernel, the repaint. The clear comes before the allocation, so -3 leaves
// the active screen cleared.
template <const auto& kTable, typename Kernel>
std::int32_t run_sobel(HostInfo* host, std::size_t scratch_cells_per_width, Kernel kernel) {
  const auto a = fetch_params<kTable>(host);
  const Frame f = filter_prologue(host, a.template i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const auto background = static_cast<std::uint32_t>(a.template i<"background">());
  const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.template i<"edge">()));
  Screen_Clear(*f.target, background);
  {
    const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
    WorkBlock<std::uint8_t> gray = work_alloc<std::uint8_t>(pixels);
    if (!gray) return kNoMemory;
    WorkBlock<std::int32_t> scratch =
        work_alloc<std::int32_t>(scratch_cells_per_width * (static_cast<std::size_t>(dst.width) + 1));
    if (!scratch) return kNoMemory;
    // The kernels read only this gray copy, so painting dst cannot alter the neighbours of later
    // pixels.
    mono::read_gray_plane(as_const(f.src()), mono::gray_mode(a.template i<"mode">()), gray.data());
    kernel(a, gray.data(), ramp, dst, scratch.data());
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace

std::int32_t Edge_Sobel(HostInfo* host) {
  return run_sobel<kEdgeSobelParams>(
      host, 2,
      [](const auto& a, const std::uint8_t* gray, const edge::EdgeRamp& ramp, PixelView dst, std::int32_t* scratch) {
        edge::sobel_edges(gray, dst.width, dst.height, a.template clamped<"gain">(), ramp, dst, scratch);
      });
}

std::int32_t Edge_Sobel_EX(HostInfo* host) {
  return run_sobel<kEdgeSobelExParams>(
      host, 4,
      [](const auto& a, const std::uint8_t* gray, const edge::EdgeRamp& ramp, PixelView dst, std::int32_t* scratch) {
        // The gain is not clamped, so the product is formed in 64 bits. A gain of 0 or less ends
        // up as factor 1, which keeps strengths from turning negative.
        const std::int64_t factor = 3 * std::int64_t{a.template i<"gain">()};
        edge::sobel_ex_edges(gray, dst.width, dst.height, edge::sobel_size(a.template i<"size">()),
                             factor < 1 ? 1 : factor, ramp, dst, scratch);
      });
}

}  // namespace tessera
