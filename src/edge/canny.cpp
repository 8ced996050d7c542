// Canny edge kernels and their command fronts.
#include "edge/canny.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/row_steps.hpp"
#include "host/screen.hpp"
#include "host/window.hpp"
#include "mono/threshold.hpp"

namespace tessera::edge {
namespace {

constexpr int kDirDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDirDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Interior columns are summed this many at a time, so that the five sums and
// the converted rows stay in the first-level cache.
constexpr int kChunk = 256;

}  // namespace

CannySums canny_sums_at(const std::uint8_t* gray, int width, int height, int x, int y,
                        const filter::DerivativeKernels& k) {
  CannySums s;
  const int w = k.width, e = k.radius;
  for (int i = 0; i < w; ++i) {
    const std::uint8_t* row = gray + static_cast<std::ptrdiff_t>(substituted_tap(y, i - e, height)) * width;
    for (int j = 0; j < w; ++j) {
      const double v = row[substituted_tap(x, j - e, width)];
      const int at = i * w + j;
      s.ix += k.x[at] * v;
      s.iy += k.y[at] * v;
      s.ixy += k.xy[at] * v;
      s.ixx += k.xx[at] * v;
      s.iyy += k.yy[at] * v;
    }
  }
  return s;
}

int canny_direction(double ix, double iy) {
  if (ix == 0) return iy > 0 ? 6 : 2;
  if (iy == 0) return ix > 0 ? 0 : 4;
  int e;
  if (std::fabs(ix) > std::fabs(iy)) {
    e = static_cast<int>(std::atan(std::fabs(iy / ix)) * 57.29577951308232);
  } else {
    e = 90 - static_cast<int>(std::atan(std::fabs(ix / iy)) * 57.29577951308232);
  }
  int a;
  if (ix > 0 && iy < 0) {
    a = e;
  } else if (ix > 0) {
    a = 360 - e;
  } else if (iy > 0) {
    a = 180 + e;
  } else {
    a = 180 - e;
  }
  return ((a + 22) / 45) % 8;
}

std::size_t canny_row_doubles(int width) { return 9 * (static_cast<std::size_t>(width) + 1) + kChunk + 64; }
std::size_t canny_row_bytes(int width) { return 6 * (static_cast<std::size_t>(width) + 1); }

void canny_edges(const std::uint8_t* gray, int width, int height, const filter::DerivativeKernels& k, double threshold,
                 const EdgeMap& map, double* doubles, std::uint8_t* bytes, RowHook row_done) {
  const std::ptrdiff_t wd = width + 1;
  double* sums[5];
  for (int n = 0; n < 5; ++n) sums[n] = doubles + n * wd;
  double* curvature = doubles + 5 * wd;  // three rows, row y at y mod 3
  double* line = doubles + 8 * wd;       // one row chunk as doubles, with the kernel's reach either side
  std::uint8_t* direction = bytes;       // three rows
  std::uint8_t* strong = bytes + 3 * wd;
  const double* kernels[5] = {k.x, k.y, k.xy, k.xx, k.yy};
  const int w = k.width, e = k.radius;
  auto ring = [&](auto* base, int y) { return base + (y % 3) * wd; };

  auto finish = [&](int x, int y, const CannySums& s) {
    ring(curvature, y)[x] = canny_curvature(s);
    ring(direction, y)[x] = static_cast<std::uint8_t>(canny_direction(s.ix, s.iy));
    ring(strong, y)[x] = std::sqrt(s.ix * s.ix + s.iy * s.iy) > threshold;
  };
  auto decide = [&](int y) {
    const double* dc = ring(curvature, y);
    const std::uint8_t* dir = ring(direction, y);
    const std::uint8_t* st = ring(strong, y);
    std::uint8_t* out = map.row(y);
    for (int x = 0; x < width; ++x) {
      const int d = dir[x];
      const int nx = substituted_tap(x, kDirDx[d], width), ny = substituted_tap(y, kDirDy[d], height);
      out[x] = st[x] != 0 && ring(curvature, ny)[nx] * dc[x] < 0 ? 255 : 0;
    }
  };

  for (int y = 0; y < height; ++y) {
    // Interior columns e..width - 1 - e: every kernel entry is added over a
    // chunk of columns at once, in the same order per pixel as canny_sums_at;
    // entries that are exactly 0 add nothing and are left out.
    const int first = e, last = width - 1 - e;
    for (int x0 = first; x0 <= last; x0 += kChunk) {
      const int x1 = std::min(last, x0 + kChunk - 1);
      const int n = x1 - x0 + 1;
      for (auto* s : sums) std::fill(s + x0, s + x1 + 1, 0.0);
      for (int i = 0; i < w; ++i) {
        const std::uint8_t* row = gray + static_cast<std::ptrdiff_t>(substituted_tap(y, i - e, height)) * width;
        for (int c = 0; c < n + 2 * e; ++c) line[c] = row[x0 - e + c];
        for (int j = 0; j < w; ++j) {
          const double* v = line + j;
          for (int t = 0; t < 5; ++t) {
            const double kv = kernels[t][i * w + j];
            if (kv == 0) continue;
            double* s = sums[t] + x0;
            for (int c = 0; c < n; ++c) s[c] += kv * v[c];
          }
        }
      }
      for (int x = x0; x <= x1; ++x)
        finish(x, y, CannySums{sums[0][x], sums[1][x], sums[2][x], sums[3][x], sums[4][x]});
    }
    for (int x = 0; x < width; ++x)
      if (x < first || x > last) finish(x, y, canny_sums_at(gray, width, height, x, y, k));
    row_done();
    if (y >= 1) decide(y - 1);
  }
  if (height >= 1) decide(height - 1);
}

void canny_thicken(const EdgeMap& map, std::int32_t cleanup, std::uint8_t* copy) {
  if (cleanup == 1 || cleanup == 2) drop_isolated(map, cleanup == 2);
  const std::size_t size = static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height);
  std::memcpy(copy, map.data, size);
  const EdgeMap before{copy, map.width, map.height};
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x)
      if (before.at(x, y) == 0 && has_edge_neighbour(before, x, y)) map.at(x, y) = 255;
}

}  // namespace tessera::edge

namespace tessera {
namespace {

template <const auto& kTable>
std::int32_t run_canny(HostInfo* host, bool bold) {
  const auto a = fetch_params<kTable>(host);
  const Frame f = filter_prologue(host, a.template i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const double s = a.template clamped<"scale">() * 0.001;
  const int radius = a.template clamped<"radius">();
  const double threshold = 1.5 * a.template i<"threshold">() - 0.15 * s;
  const auto background = static_cast<std::uint32_t>(a.template i<"background">());
  Screen_Clear(*f.target, background);
  {
    const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
    WorkBlock<std::uint8_t> gray = work_alloc<std::uint8_t>(pixels);
    if (!gray) return kNoMemory;
    WorkBlock<std::uint8_t> map = work_alloc<std::uint8_t>(pixels);
    if (!map) return kNoMemory;
    WorkBlock<double> doubles = work_alloc<double>(edge::canny_row_doubles(dst.width));
    if (!doubles) return kNoMemory;
    WorkBlock<std::uint8_t> bytes = work_alloc<std::uint8_t>(edge::canny_row_bytes(dst.width));
    if (!bytes) return kNoMemory;
    WorkBlock<std::uint8_t> copy;
    if (bold) {
      copy = work_alloc<std::uint8_t>(pixels);
      if (!copy) return kNoMemory;
    }
    filter::DerivativeKernels kernels;
    filter::derivative_kernels(s, radius, kernels);
    mono::read_gray_plane(as_const(f.src()), mono::gray_mode(a.template i<"mode">()), gray.data());
    const edge::EdgeMap m{map.data(), dst.width, dst.height};
    ProgressSteps steps{handle_from_script(a.template i<"progress">())};
    edge::canny_edges(gray.data(), dst.width, dst.height, kernels, threshold, m, doubles.data(), bytes.data(),
                      steps.hook());
    const edge::EdgeRamp ramp = edge::make_edge_ramp(background, static_cast<std::uint32_t>(a.template i<"edge">()));
    if (bold) {
      edge::canny_thicken(m, a.template i<"cleanup">(), copy.data());
      edge::paint_map(m, ramp, dst);
    } else {
      edge::clean_up_and_paint(m, a.template i<"cleanup">(), ramp, dst);
    }
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace

std::int32_t Edge_Canny(HostInfo* host) { return run_canny<kEdgeCannyParams>(host, false); }

std::int32_t Edge_Canny_Bold(HostInfo* host) { return run_canny<kEdgeCannyBoldParams>(host, true); }

}  // namespace tessera
