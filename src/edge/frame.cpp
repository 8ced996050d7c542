// The edge-drawing frame: edge ramp, clean-up and painting.
#include "edge/frame.hpp"

namespace tessera::edge {

// The two-colour ramp is built with the background as its light end and read backwards: entry s
// comes from level 255 − s, so entry 0 is level 255, the background, and entry 255 is level 0, the
// edge colour.
EdgeRamp make_edge_ramp(std::uint32_t background, std::uint32_t edge) {
  const mono::Ramp two = mono::make_ramp(background, edge);
  EdgeRamp r;
  for (int s = 0; s < 256; ++s) {
    r.blue[s] = two.blue[255 - s];
    r.green[s] = two.green[255 - s];
    r.red[s] = two.red[255 - s];
  }
  return r;
}

bool has_edge_neighbour(const EdgeMap& map, int x, int y) {
  // Away from the border all eight neighbours exist, so they can be read by offset without bounds
  // tests; border pixels fall through to the checked loop.
  if (x > 0 && y > 0 && x < map.width - 1 && y < map.height - 1) {
    const std::ptrdiff_t w = map.width;
    const std::uint8_t* c = &map.at(x, y);
    return (c[1] | c[w] | c[-1] | c[-w] | c[w + 1] | c[w - 1] | c[-w - 1] | c[-w + 1]) != 0;
  }
  for (int k = 0; k < 8; ++k) {
    const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
    if (map.inside(nx, ny) && map.at(nx, ny) != 0) return true;
  }
  return false;
}

namespace {

// The non-zero neighbours of (x, y) other than (ox, oy), counted up to two;
// the first one found goes to (fx, fy).
int count_neighbours(const EdgeMap& map, int x, int y, int ox, int oy, int& fx, int& fy) {
  int count = 0;
  // Counting stops at two because the caller only tells apart none, exactly one and more.
  for (int k = 0; k < 8 && count < 2; ++k) {
    const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
    if ((nx == ox && ny == oy) || !map.inside(nx, ny) || map.at(nx, ny) == 0) continue;
    if (count == 0) {
      fx = nx;
      fy = ny;
    }
    ++count;
  }
  return count;
}

}  // namespace

void drop_isolated(const EdgeMap& map, bool pairs) {
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x) {
      if (map.at(x, y) == 0) continue;
      int nx = 0, ny = 0;
      // (−2, −2) excludes nothing, because a neighbour of a pixel inside the picture has
      // coordinates of at least −1.
      const int n = count_neighbours(map, x, y, -2, -2, nx, ny);
      if (n == 0) {
        map.at(x, y) = 0;
      } else if (n == 1 && pairs) {
        int fx = 0, fy = 0;
        if (count_neighbours(map, nx, ny, x, y, fx, fy) == 0) {
          map.at(x, y) = 0;
          // Both entries go together. As neither touches another edge pixel, the removal leaves
          // the neighbour counts of the remaining pixels unchanged.
          map.at(nx, ny) = 0;
        }
      }
    }
}

void paint_map(const EdgeMap& map, const EdgeRamp& ramp, PixelView dst, const std::uint8_t* level) {
  for (int y = 0; y < map.height; ++y) {
    const std::uint8_t* m = map.row(y);
    std::uint8_t* p = dst.row(y);
    for (int x = 0; x < map.width; ++x)
      if (m[x] != 0) paint(ramp, level != nullptr ? level[m[x]] : m[x], p + 3 * static_cast<std::ptrdiff_t>(x));
  }
}

void clean_up_and_paint(const EdgeMap& map, std::int32_t mode, const EdgeRamp& ramp, PixelView dst,
                        const std::uint8_t* level) {
  // Mode 1 only tests the map and leaves it as it is, while mode 2 below clears entries in the
  // caller's map.
  if (mode == 1) {
    for (int y = 0; y < map.height; ++y) {
      const std::uint8_t* m = map.row(y);
      std::uint8_t* p = dst.row(y);
      for (int x = 0; x < map.width; ++x)
        if (m[x] != 0 && has_edge_neighbour(map, x, y))
          paint(ramp, level != nullptr ? level[m[x]] : m[x], p + 3 * static_cast<std::ptrdiff_t>(x));
    }
    return;
  }
  if (mode == 2) drop_isolated(map, true);
  paint_map(map, ramp, dst, level);
}

}  // namespace tessera::edge
