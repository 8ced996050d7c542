// Canny edge kernels and their command fronts.
#include "edge/canny.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "edge/vector.hpp"
#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/row_steps.hpp"
#include "host/screen.hpp"
#include "host/window.hpp"
#include "mono/threshold.hpp"

namespace tessera::edge {
namespace {

// Finds edges on a gray plane row by row and paints them through an edge ramp. run_canny turns the
// command parameters into kernels and a threshold, reads the source into a gray plane and gives
// canny_edges two blocks of working room for its rolling rows. Each row's kernel sums yield a
// magnitude, a direction code and a curvature; the code indexes kDirDx and kDirDy, whose order
// must match what direction_code returns. A row is decided only once the row below it has its
// sums, and the finished map goes on to clean-up, thickening in the bold form, and painting.
constexpr int kDirDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDirDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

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

namespace {

// The direction code of a gradient whose integer angle to its quadrant's
// axis is e degrees.
int direction_code(double ix, double iy, int e) {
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
  // Adding 22 before the division centres each code on its direction: with ix > 0 and iy < 0, e =
  // 22 gives 44 / 45 = 0 and e = 23 gives 45 / 45 = 1. Just below 360 the quotient reaches 8, as
  // for a = 350, and % 8 brings it back to 0.
  return ((a + 22) / 45) % 8;
}

}  // namespace

int canny_direction(double ix, double iy) {
  // Testing the zeros first also keeps a zero gradient, which gets code 2, from reaching a 0 / 0
  // below.
  if (ix == 0) return iy > 0 ? 6 : 2;
  if (iy == 0) return ix > 0 ? 0 : 4;
  int e;
  if (std::fabs(ix) > std::fabs(iy)) {
    e = static_cast<int>(std::atan(std::fabs(iy / ix)) * 57.29577951308232);
  } else {
    // The angle is truncated before it is taken from 90, so the steep side rounds up: 67.5 degrees
    // gives 90 - 22 = 68.
    e = 90 - static_cast<int>(std::atan(std::fabs(ix / iy)) * 57.29577951308232);
  }
  return direction_code(ix, iy, e);
}

int canny_direction_by_ratio(double ix, double iy) {
  if (ix == 0) return iy > 0 ? 6 : 2;
  if (iy == 0) return ix > 0 ? 0 : 4;
  // The ratio t is at most 1, so the truncated angle u = trunc(atan(t) × 180 / π)
  // is at most 45, and the code only tells u <= 22 from u >= 23: t against
  // tan(23°) decides, except within 10^-9 of it, where the angle itself does.
  static const double kBound = std::tan(23 / 57.29577951308232);
  const bool wide = std::fabs(ix) > std::fabs(iy);
  const double t = wide ? std::fabs(iy / ix) : std::fabs(ix / iy);
  if (!(std::fabs(t - kBound) > 1e-9)) return canny_direction(ix, iy);
  const bool steep = t > kBound;
  // One angle per case is enough, since the code is the same across each side of the bound: for ix
  // > 0 and iy < 0, e = 0 gives code 0, 23 and 67 give 1, and 90 gives 2.
  return direction_code(ix, iy, wide ? (steep ? 23 : 0) : (steep ? 67 : 90));
}

// ix, iy and magnitude take one row each and the curvature ring three; the sum must agree with the
// offsets canny_edges cuts from the block.
std::size_t canny_row_doubles(int width) { return 6 * (static_cast<std::size_t>(width) + 1); }
std::size_t canny_row_bytes(int width) { return 6 * (static_cast<std::size_t>(width) + 1); }

void canny_edges(const std::uint8_t* gray, int width, int height, const filter::DerivativeKernels& k, double threshold,
                 const EdgeMap& map, double* doubles, std::uint8_t* bytes, RowHook row_done) {
  const std::ptrdiff_t wd = width + 1;
  double* ix = doubles;
  double* iy = doubles + wd;
  double* magnitude = doubles + 2 * wd;
  double* curvature = doubles + 3 * wd;  // three rows, row y at y mod 3
  std::uint8_t* direction = bytes;       // three rows; read only where strong
  std::uint8_t* strong = bytes + 3 * wd;
  const int w = k.width, e = k.radius;
  // Row y overwrites row y - 3, so the ring holds just the rows decide(y - 1) can touch: y - 2, y
  // - 1 and y.
  auto ring = [&](auto* base, int y) { return base + (y % 3) * wd; };

  auto decide = [&](int y) {
    const double* dc = ring(curvature, y);
    const std::uint8_t* dir = ring(direction, y);
    const std::uint8_t* st = ring(strong, y);
    std::uint8_t* out = map.row(y);
    for (int x = 0; x < width; ++x) {
      if (st[x] == 0) {
        out[x] = 0;
        continue;
      }
      const int d = dir[x];
      // The substitution also keeps the last row from reaching for a ring row that was not
      // computed. Where it leads back to the pixel itself, the product below is a square and the
      // entry becomes 0.
      const int nx = substituted_tap(x, kDirDx[d], width), ny = substituted_tap(y, kDirDy[d], height);
      // The sign change is strict: a zero curvature, or the NaN canny_curvature gives for 0 / 0,
      // compares false.
      out[x] = ring(curvature, ny)[nx] * dc[x] < 0 ? 255 : 0;
    }
  };

  const std::uint8_t* rows[filter::kMaxDerivativeWidth];
  for (int y = 0; y < height; ++y) {
    double* dc = ring(curvature, y);
    std::uint8_t* dir = ring(direction, y);
    std::uint8_t* st = ring(strong, y);
    // Interior columns e..width - 1 - e in whole vectors; the rest, and the
    // border columns, by the straightforward sums.
    const int first = e, last = width - 1 - e;
    // In a picture too narrow for a whole kernel, done stays at first and the loop below sums
    // every column itself.
    int done = first;
    if (first <= last) {
      for (int i = 0; i < w; ++i)
        rows[i] = gray + static_cast<std::ptrdiff_t>(substituted_tap(y, i - e, height)) * width;
      done = canny_row_vector(rows, k, first, last, ix, iy, magnitude, dc);
    }
    for (int x = 0; x < width; ++x) {
      if (x < first || x >= done) {
        const CannySums s = canny_sums_at(gray, width, height, x, y, k);
        ix[x] = s.ix;
        iy[x] = s.iy;
        magnitude[x] = std::sqrt(s.ix * s.ix + s.iy * s.iy);
        dc[x] = canny_curvature(s);
      }
      st[x] = magnitude[x] > threshold;
      if (st[x] != 0) dir[x] = static_cast<std::uint8_t>(canny_direction_by_ratio(ix[x], iy[x]));
    }
    row_done();
    // The neighbour can lie one row down, so row y - 1 waits for the sums of row y; the last row
    // is decided after the loop.
    if (y >= 1) decide(y - 1);
  }
  if (height >= 1) decide(height - 1);
}

void canny_thicken(const EdgeMap& map, std::int32_t cleanup, std::uint8_t* copy) {
  if (cleanup == 1 || cleanup == 2) drop_isolated(map, cleanup == 2);
  const std::size_t size = static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height);
  // Neighbours are looked up in the copy, because a pixel just set in map would count as an edge
  // for those visited later and the growth would not stop at one pixel.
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
  // With threshold 5 and scale 1000, s is 1.0 and the magnitude must pass 7.5 - 0.15 = 7.35.
  // Threshold 0 makes the limit negative, so even a zero magnitude counts as strong and the sign
  // change alone decides.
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
