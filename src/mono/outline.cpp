// Outline kernel and its command front.
#include "mono/outline.hpp"

#include <cstddef>

#include "host/alloc.hpp"
#include "host/screen.hpp"
#include "mono/gray.hpp"
#include "mono/threshold.hpp"

namespace tessera::mono {
namespace {

// Neighbour offsets (dx, dy), dy in memory rows: the four edge neighbours
// first, then the diagonals.
constexpr int kDx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr int kDy[8] = {0, 1, 0, -1, 1, 1, -1, -1};

struct Levels {
  bool light[256];
  bool dark[256];
};

Levels classify_levels(std::int64_t t) {
  Levels c{};
  for (int v = 0; v < 256; ++v) {
    c.light[v] = v > t;
    c.dark[v] = v < t;
  }
  return c;
}

// Whether any existing neighbour of (x, y) is dark.
bool touches_dark(const std::uint8_t* gray, int width, int height, int x, int y, const Levels& c) {
  const std::ptrdiff_t w = width;
  if (x > 0 && y > 0 && x < width - 1 && y < height - 1) {
    const std::uint8_t* p = gray + y * w + x;
    return c.dark[p[1]] || c.dark[p[-1]] || c.dark[p[w]] || c.dark[p[-w]] || c.dark[p[w + 1]] || c.dark[p[w - 1]] ||
           c.dark[p[-w + 1]] || c.dark[p[-w - 1]];
  }
  for (int k = 0; k < 8; ++k) {
    const int nx = x + kDx[k], ny = y + kDy[k];
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
    if (c.dark[gray[ny * w + nx]]) return true;
  }
  return false;
}

// The filled style's walk for a pixel that is not light.
bool fills(const std::uint8_t* gray, int width, int height, int x, int y, const Levels& c) {
  const std::ptrdiff_t w = width;
  if (x > 0 && y > 0 && x < width - 1 && y < height - 1) {
    // Every neighbour exists: the count reaches 4 exactly when the four edge
    // neighbours are dark, and the first edge neighbour that is not ends it.
    const std::uint8_t* p = gray + y * w + x;
    return c.dark[p[1]] && c.dark[p[w]] && c.dark[p[-1]] && c.dark[p[-w]];
  }
  int n = 0;
  for (int k = 0; k < 8; ++k) {
    const int nx = x + kDx[k], ny = y + kDy[k];
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
      ++n;  // no test of n here
      continue;
    }
    if (c.dark[gray[ny * w + nx]]) {
      if (++n == 4) return true;
      continue;
    }
    if (k < 4) return false;
    if (n == 4) return true;
  }
  return false;
}

}  // namespace

std::int64_t outline_threshold(std::int32_t level, const std::uint8_t* gray, int width, int height) {
  if (level == kOutlineAutomatic || level == kOutlineFilled) return plane_threshold(gray, width, height);
  return 17 * static_cast<std::int64_t>(level) - 16;
}

void mono_outline(ConstPixelView src, PixelView dst, int mode, std::int32_t level, std::uint32_t dark,
                  std::uint8_t* gray) {
  read_gray_plane(src, mode, gray);
  const int width = dst.width, height = dst.height;
  const Levels c = classify_levels(outline_threshold(level, gray, width, height));
  const bool filled = level == kOutlineFilled;
  const std::ptrdiff_t w = width;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* g = gray + y * w;
    std::uint8_t* p = dst.row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const bool paint =
          c.light[g[x]] ? touches_dark(gray, width, height, x, y, c) : filled && fills(gray, width, height, x, y, c);
      if (paint) put_pixel_rgb(p, dark);
    }
  }
}

}  // namespace tessera::mono

namespace tessera {

std::int32_t Mono_Outline(HostInfo* host) {
  const auto a = fetch_params<kMonoOutlineParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  // The fill comes first, before the gray plane is taken: a -3 leaves the
  // screen in the light colour, and a source that is the active screen is
  // read blank.
  Screen_Clear(*f.target, static_cast<std::uint32_t>(a.i<"light">()));
  {
    WorkBlock<std::uint8_t> gray =
        work_alloc<std::uint8_t>(static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height));
    if (!gray) return kNoMemory;
    mono::mono_outline(as_const(f.src()), dst, mono::gray_mode(a.i<"mode">()), a.i<"level">(),
                       static_cast<std::uint32_t>(a.i<"dark">()), gray.data());
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
