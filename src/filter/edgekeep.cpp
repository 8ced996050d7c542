/*
 * Smooths a picture while keeping edges: the host entry point runs the prologue checks, allocates
 * a gray plane and hands both pictures to the smoothing loop. That loop fills the whole gray plane
 * first, picks for each pixel the region closest to it in gray, then averages that region's
 * colours with the pixel. Source and target must not overlap, because neighbours are read after
 * earlier pixels have been written.
 */
#include "filter/edgekeep.hpp"

#include <cstdlib>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "mono/gray.hpp"

namespace tessera::filter {
namespace {

struct Offset {
  int dx, dy;
};
// The centre pixel is not listed but is counted in nominal, so 8 offsets go with 9 and 6 with 7.
struct Region {
  int count;  // offsets listed
  int nominal;
  Offset at[8];
};
constexpr Region kRegions[9] = {
    {8, 9, {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}},
    {6, 7, {{-1, 0}, {-1, -1}, {0, -1}, {-2, -1}, {-2, -2}, {-1, -2}}},
    {6, 7, {{-1, -1}, {0, -1}, {1, -1}, {-1, -2}, {0, -2}, {1, -2}}},
    {6, 7, {{1, 0}, {0, -1}, {1, -1}, {2, -1}, {1, -2}, {2, -2}}},
    {6, 7, {{1, 0}, {1, 1}, {1, -1}, {2, -1}, {2, 0}, {2, 1}}},
    {6, 7, {{1, 0}, {1, 1}, {0, 1}, {2, 1}, {2, 2}, {1, 2}}},
    {6, 7, {{1, 1}, {0, 1}, {-1, 1}, {1, 2}, {0, 2}, {-1, 2}}},
    {6, 7, {{0, 1}, {-1, 1}, {-1, 0}, {-1, 2}, {-2, 2}, {-2, 1}}},
    {6, 7, {{-1, 1}, {-1, 0}, {-1, -1}, {-2, 1}, {-2, 0}, {-2, -1}}},
};

}  // namespace

void edge_keep_smooth(ConstPixelView src, PixelView dst, std::int32_t weight, std::uint8_t* gray) {
  const int width = src.width, height = src.height;
  const std::int64_t w = weight < 0 ? 0 : weight;
  for (int y = 0; y < height; ++y) mono::gray_row(0, src.row(y), width, gray + static_cast<std::ptrdiff_t>(y) * width);
  auto inside = [&](int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int g = gray[static_cast<std::ptrdiff_t>(y) * width + x];
      int chosen = -1, best = 0;
      for (int k = 0; k < 9; ++k) {
        int sum = 0, c = 0;
        for (int i = 0; i < kRegions[k].count; ++i) {
          const int xx = x + kRegions[k].at[i].dx, yy = y + kRegions[k].at[i].dy;
          if (!inside(xx, yy)) continue;
          sum += std::abs(g - gray[static_cast<std::ptrdiff_t>(yy) * width + xx]);
          ++c;
        }
        if (c == 0) continue;
        // The mean is truncated, so close regions tie: 30 over 8 pixels and 20 over 6 both give 3,
        // and the strict comparison below keeps the earlier region of the table.
        const int d = sum / c;
        if (chosen < 0 || d < best) {
          chosen = k;
          best = d;
        }
      }
      const std::uint8_t* p = src.at(x, y);
      std::uint8_t* out = dst.at(x, y);
      if (chosen < 0) {  // no neighbour in the picture: a one-pixel picture
        for (int c = 0; c < 3; ++c) out[c] = p[c];
        continue;
      }
      const Region& region = kRegions[chosen];
      std::int64_t sum[3] = {}, e = 0;
      for (int i = 0; i < region.count; ++i) {
        const int xx = x + region.at[i].dx, yy = y + region.at[i].dy;
        if (!inside(xx, yy)) continue;
        const std::uint8_t* q = src.at(xx, yy);
        for (int c = 0; c < 3; ++c) sum[c] += q[c];
        ++e;
      }
      // Near a border e shrinks but nominal does not. With w = 5 a full region 0 gives 8 × 5 / 9 +
      // 1 = 5, a picture corner 3 × 5 / 9 + 1 = 2. The added 1 keeps e + d above 0, and 64 bits
      // hold the products for large weights.
      const std::int64_t d = e * w / region.nominal + 1;
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + d * p[c]) / (e + d));
    }
}

}  // namespace tessera::filter

namespace tessera {

std::int32_t Filter_EdgeKeepSmooth(HostInfo* host) {
  const auto a = fetch_params<kFilterEdgeKeepSmoothParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  WorkBlock<std::uint8_t> gray =
      work_alloc<std::uint8_t>(static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height));
  if (!gray) return kNoMemory;
  filter::edge_keep_smooth(as_const(f.src()), dst, a.i<"weight">(), gray.data());
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
