/*
 * Smooths a picture while treating pixels darker than a neighbour as possible lines. Each entry
 * point checks the screens, has line_maps build the gray and strength maps, and passes the
 * strength map to line_mean or line_median, which write the target. The strengths must be complete
 * before either runs, since both look at the strengths of the surrounding pixels as well. Source
 * and target have to be separate buffers, because neighbours are still read after earlier pixels
 * are written.
 */
#include "filter/line.hpp"

#include <algorithm>
#include <functional>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "mono/gray.hpp"

namespace tessera::filter {
namespace {

struct Offset {
  int dx, dy;
};
// The users take a maximum, sums or a sorted set, so the order of the entries does not affect
// their results.
constexpr Offset kNeighbours[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// Calls f(x', y') for the in-picture neighbours of (x, y), in order.
template <typename F>
void for_neighbours(int x, int y, int width, int height, F&& f) {
  for (const Offset& o : kNeighbours) {
    const int xx = x + o.dx, yy = y + o.dy;
    // An inner pixel gets 8 calls, an edge pixel 5 and a corner 3 in a picture at least 2 × 2; a 1
    // × 1 picture gets none.
    if (xx >= 0 && xx < width && yy >= 0 && yy < height) f(xx, yy);
  }
}

}  // namespace

void line_strengths(ConstPixelView src, std::int32_t gain, std::uint8_t* gray, std::uint8_t* strength) {
  const int width = src.width, height = src.height;
  // The whole gray map is filled first, as the next loop also reads the row after the current one.
  for (int y = 0; y < height; ++y) mono::gray_row(0, src.row(y), width, gray + static_cast<std::ptrdiff_t>(y) * width);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int g = gray[static_cast<std::ptrdiff_t>(y) * width + x];
      int e = 0;
      for_neighbours(x, y, width, height,
                     [&](int xx, int yy) { e = std::max(e, gray[static_cast<std::ptrdiff_t>(yy) * width + xx] - g); });
      // Strength grows with how much darker the pixel is than its brightest neighbour: gain 4 and
      // e = 50 give 200. The 64-bit product keeps a large gain from overflowing before the clamp.
      const std::int64_t s = std::int64_t{gain} * e;
      strength[static_cast<std::ptrdiff_t>(y) * width + x] =
          static_cast<std::uint8_t>(std::clamp<std::int64_t>(s, 0, 255));
    }
}

void line_mean(ConstPixelView src, PixelView dst, const std::uint8_t* strength) {
  const int width = src.width, height = src.height;
  auto strength_at = [&](int x, int y) { return strength[static_cast<std::ptrdiff_t>(y) * width + x]; };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int s = strength_at(x, y);
      const std::uint8_t* p = src.at(x, y);
      std::uint8_t* out = dst.at(x, y);
      int t = 0, strong = 0, u = 0, all[3] = {}, weak[3] = {};
      for_neighbours(x, y, width, height, [&](int xx, int yy) {
        const int si = strength_at(xx, yy);
        const std::uint8_t* q = src.at(xx, yy);
        ++t;
        strong += si > 160;
        for (int c = 0; c < 3; ++c) all[c] += q[c];
        // Neighbours from 127 to 160 are neither weak nor strong: they enter all, but not the weak
        // sum.
        if (si < 127) {
          ++u;
          for (int c = 0; c < 3; ++c) weak[c] += q[c];
        }
      });
      // Testing t here also keeps the division by 2 * t below from dividing by zero.
      if (t == 0 || (s > 160 && strong > 0)) {
        for (int c = 0; c < 3; ++c) out[c] = p[c];
      } else if (s > 160) {
        // The pixel weighs as much as its neighbours together: p = 40 among eight of 100 gives
        // (800 + 320) / 16 = 70.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((all[c] + t * p[c]) / (2 * t));
      } else {
        // A lower strength halves the pixel's weight: with t = 8 and s = 20, a is 4, and p = 40
        // among eight weak neighbours of 100 gives 960 / 12 = 80. As t is at least 1 here, a is
        // too, so with u = 0 the pixel keeps its value.
        const int a = s >= 63 ? t : (t + 1) >> 1;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((weak[c] + a * p[c]) / (u + a));
      }
    }
}

void line_median(ConstPixelView src, PixelView dst, const std::uint8_t* strength, std::int32_t threshold,
                 std::int32_t limit) {
  const int width = src.width, height = src.height;
  auto strength_at = [&](int x, int y) { return strength[static_cast<std::ptrdiff_t>(y) * width + x]; };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = src.at(x, y);
      std::uint8_t* out = dst.at(x, y);
      const bool line = strength_at(x, y) > threshold;
      std::uint8_t values[3][9];
      for (int c = 0; c < 3; ++c) values[c][0] = p[c];
      int n = 1, lines = line ? 1 : 0;
      for_neighbours(x, y, width, height, [&](int xx, int yy) {
        const bool other_line = strength_at(xx, yy) > threshold;
        lines += other_line;
        // Substituting p rather than skipping the neighbour keeps n unchanged and stops a line
        // from pulling the median of the pixels beside it.
        const std::uint8_t* q = !line && other_line ? p : src.at(xx, yy);
        for (int c = 0; c < 3; ++c) values[c][n] = q[c];
        ++n;
      });
      // lines includes the pixel itself: with a limit of 1 an isolated line pixel goes to the
      // median, while one with a single line neighbour is copied.
      if (line && lines > limit) {
        for (int c = 0; c < 3; ++c) out[c] = p[c];
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        std::sort(values[c], values[c] + n, std::greater<>());
        // For n = 9 this is index 4, the true middle; for an even n = 4 it is index 2, the smaller
        // of the two middle values. Channels are sorted separately, so the output may combine
        // values of different pixels.
        out[c] = values[c][n / 2];
      }
    }
}

}  // namespace tessera::filter

namespace tessera {
namespace {

// Holds both maps for the length of a filter call; gray serves just to compute strength.
struct LineMaps {
  WorkBlock<std::uint8_t> gray, strength;
};
bool line_maps(ConstPixelView src, std::int32_t gain, LineMaps& m) {
  const std::size_t size = static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height);
  m.gray = work_alloc<std::uint8_t>(size);
  if (!m.gray) return false;
  m.strength = work_alloc<std::uint8_t>(size);
  if (!m.strength) return false;
  filter::line_strengths(src, gain, m.gray.data(), m.strength.data());
  return true;
}

}  // namespace

std::int32_t Filter_KORVANEL(HostInfo* host) {
  const auto a = fetch_params<kFilterKorvanelParams>(host);
  // The active screen is ruled out as source because the filter reads neighbours while it writes
  // the target.
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  LineMaps maps;
  if (!line_maps(as_const(f.src()), a.i<"gain">(), maps)) return kNoMemory;
  filter::line_mean(as_const(f.src()), f.dst(), maps.strength.data());
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Filter_KORVANEL_Median(HostInfo* host) {
  const auto a = fetch_params<kFilterKorvanelMedianParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  LineMaps maps;
  if (!line_maps(as_const(f.src()), a.i<"gain">(), maps)) return kNoMemory;
  // The strength map is the same as for the mean; threshold and limit act just in this step.
  filter::line_median(as_const(f.src()), f.dst(), maps.strength.data(), a.i<"threshold">(), a.i<"limit">());
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
