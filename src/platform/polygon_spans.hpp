// The rows a polygon fills, by the fill rule both backends draw with: the
// pixel (x, y) is filled when the point (x, y) is inside; on each row a span
// runs from ceil(x_left) to ceil(x_right) - 1 and an edge counts for the rows
// ymin <= y < ymax (left and top edges in, right and bottom out); alternate
// is even-odd, winding non-zero. Only the rows first <= y < last are walked,
// with exact integer crossings, so the cost follows those rows and the
// number of edges, not the coordinates.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/platform.hpp"

namespace tessera::platform {

// Calls span(y, x0, x1) for every filled run x0 <= x < x1 of the rows
// first <= y < last, rows in order. Returns false, having called nothing,
// when no memory is left for the edges.
template <typename Span>
bool for_polygon_spans(const Point* points, std::size_t count, std::int32_t fill_mode, std::int64_t first,
                       std::int64_t last, Span&& span) {
  if (count < 3) return true;
  struct Edge {
    std::int64_t x0, y0, x1, y1;  // y0 < y1
    int dir;                      // +1 drawn downwards, -1 upwards
  };
  struct Crossing {
    std::int64_t x;
    int dir;
  };
  // Edges, the active ones and one row's crossings, in one block.
  constexpr std::size_t kEach = sizeof(Edge) + sizeof(std::size_t) + sizeof(Crossing);
  if (count > SIZE_MAX / kEach) return false;
  void* block = std::malloc(count * kEach);
  if (block == nullptr) return false;
  Edge* edges = static_cast<Edge*>(block);
  std::size_t* active = reinterpret_cast<std::size_t*>(edges + count);
  Crossing* crossings = reinterpret_cast<Crossing*>(active + count);

  std::size_t m = 0;
  std::int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  for (std::size_t k = 0; k < count; ++k) {
    const Point& a = points[k];
    const Point& b = points[(k + 1) % count];
    if (a.y == b.y) continue;
    Edge e = a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1};
    edges[m++] = e;
    ymin = std::min(ymin, e.y0);
    ymax = std::max(ymax, e.y1);
  }
  std::sort(edges, edges + m, [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  first = std::max(ymin, first);
  last = std::min(ymax, last);
  std::size_t next = 0, live = 0;
  for (std::int64_t y = first; y < last; ++y) {
    while (next < m && edges[next].y0 <= y) {
      if (edges[next].y1 > y) active[live++] = next;
      ++next;
    }
    std::size_t n = 0, kept = 0;
    for (std::size_t k = 0; k < live; ++k) {
      const Edge& e = edges[active[k]];
      if (e.y1 <= y) continue;
      active[kept++] = active[k];
      // ceil(x0 + u * dx / dy) with 0 <= u < dy, exactly: u * |dx| < 2^64.
      const std::uint64_t u = static_cast<std::uint64_t>(y - e.y0), dy = static_cast<std::uint64_t>(e.y1 - e.y0);
      const std::int64_t dx = e.x1 - e.x0;
      const std::uint64_t prod = u * static_cast<std::uint64_t>(dx < 0 ? -dx : dx);
      const std::int64_t q = static_cast<std::int64_t>(prod / dy);
      const bool exact = prod % dy == 0;
      const std::int64_t x = dx >= 0 ? e.x0 + q + (exact ? 0 : 1) : e.x0 - q;
      crossings[n++] = {x, e.dir};
    }
    live = kept;
    std::sort(crossings, crossings + n, [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int winding = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      winding += fill_mode == kWinding ? crossings[k].dir : 1;
      const bool in = fill_mode == kWinding ? winding != 0 : (winding & 1) != 0;
      if (in && crossings[k].x < crossings[k + 1].x) span(y, crossings[k].x, crossings[k + 1].x);
    }
  }
  std::free(block);
  return true;
}

}  // namespace tessera::platform
