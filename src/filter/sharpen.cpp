/*
 * Moves each colour channel of a pixel by a gain times a measure of how it differs from its
 * neighbours. Each command fetches its parameters, gets a frame from filter_prologue, returns
 * early on a bad status, scales the strength, runs one filter over the picture and repaints the
 * target. Sharpness builds its neighbour list once per call, while the other two scan a window cut
 * at the picture. No filter copies the source, so when source and target are the same pixels,
 * changing the loop order changes the result.
 */
#include "filter/sharpen.hpp"

#include <algorithm>
#include <cstdlib>

#include "filter/common.hpp"
#include "host/frame.hpp"

namespace tessera::filter {
namespace {

struct Offset {
  int dx, dy;
};
constexpr Offset kFour[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

// The neighbourhoods of Filter_Sharpness.
struct OffsetSet {
  int count = 0;
  // The largest set, the 5 x 5 square without its centre, fills all 24 entries.
  Offset at[24];
};
// Builds the set by testing each offset of a square: 4 entries for selector 0, 12 for 2, 20 for 3,
// 24 for 4 and 8 for any other value.
OffsetSet sharpness_set(std::int32_t selector) {
  OffsetSet s;
  if (selector == 0) {
    for (const Offset& o : kFour) s.at[s.count++] = o;
    return s;
  }
  const int reach = selector == 3 || selector == 4 ? 2 : selector == 2 ? 2 : 1;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const int ax = std::abs(dx), ay = std::abs(dy);
      const bool in3 = ax <= 1 && ay <= 1;
      bool take = false;
      if (selector == 2)
        take = in3 || (ax == 2 && dy == 0) || (ay == 2 && dx == 0);
      else if (selector == 3)
        take = !(ax == 2 && ay == 2);
      else if (selector == 4)
        take = true;
      else
        take = in3;
      if (take) s.at[s.count++] = {dx, dy};
    }
  return s;
}

bool inside(int x, int y, int width, int height) { return x >= 0 && x < width && y >= 0 && y < height; }

}  // namespace

void sharpness(ConstPixelView src, PixelView dst, double k, std::int32_t selector) {
  const OffsetSet set = sharpness_set(selector);
  const int width = src.width, height = src.height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        int n = 0, sum = 0;
        for (int i = 0; i < set.count; ++i) {
          const int xx = x + set.at[i].dx, yy = y + set.at[i].dy;
          // n counts only the neighbours inside, so a flat area gives n p − S = 0 at the border
          // too and stays unchanged there.
          if (!inside(xx, yy, width, height)) continue;
          sum += src.at(xx, yy)[c];
          ++n;
        }
        const int p = src.at(x, y)[c];
        // With p = 100, eight neighbours of 80 and k = 0.01, the sum is 640, the move 0.01 × (800
        // − 640) = 1.6, and 101 is stored.
        dst.at(x, y)[c] = stored(p + k * (n * p - sum));
      }
}

void sharp_korvanel(ConstPixelView src, PixelView dst, double k, std::int64_t r) {
  const int width = src.width, height = src.height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int p = src.at(x, y)[c];
        int hi = 0, lo = 255;
        auto track = [&](int d) {
          if (d > hi) hi = d;
          if (d < lo) lo = d;
        };
        if (r < 1) {
          for (const Offset& o : kFour)
            if (inside(x + o.dx, y + o.dy, width, height)) track(p - src.at(x + o.dx, y + o.dy)[c]);
        } else {
          // The window is computed in 64 bits and cut to the picture before it is narrowed, so a
          // radius near the 32-bit limit cannot overflow.
          const int y0 = static_cast<int>(std::max<std::int64_t>(0, y - r));
          const int y1 = static_cast<int>(std::min<std::int64_t>(height - 1, y + r));
          const int x0 = static_cast<int>(std::max<std::int64_t>(0, x - r));
          const int x1 = static_cast<int>(std::min<std::int64_t>(width - 1, x + r));
          for (int yy = y0; yy <= y1; ++yy)
            for (int xx = x0; xx <= x1; ++xx)
              if (xx != x || yy != y) track(src.at(xx, yy)[c] - p);
        }
        // The difference of larger size wins with its sign, and a tie goes to hi: hi = 10 and lo =
        // -30 give -30, while hi = 30 and lo = -30 give 30. When no difference is negative, lo is
        // at most hi and hi is taken.
        const int e = hi >= std::abs(lo) ? hi : lo;
        dst.at(x, y)[c] = stored(p + k * e);
      }
}

void ravevor_ezuzo(ConstPixelView src, PixelView dst, double k, std::int64_t d) {
  const int width = src.width, height = src.height;
  // Radius 0 is the four edge neighbours, the same set as the disc of radius 1.
  const std::int64_t r = d < 1 ? 1 : d, r2 = r * r;
  for (int y = 0; y < height; ++y) {
    const int y0 = static_cast<int>(std::max<std::int64_t>(0, y - r));
    const int y1 = static_cast<int>(std::min<std::int64_t>(height - 1, y + r));
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int p = src.at(x, y)[c];
        // Starting at 0 keeps e from going negative: a pixel darker than its whole disc stays as
        // it is.
        int e = 0;
        for (int yy = y0; yy <= y1; ++yy) {
          // The row offset stays within -r..r, so r2 − dy² is not negative. For r = 2 the half
          // widths are 0, 1, 2, 1, 0, which makes 12 neighbours and the centre.
          const std::int64_t h = disc_half_width(r2, yy - y);
          const int x0 = static_cast<int>(std::max<std::int64_t>(0, x - h));
          const int x1 = static_cast<int>(std::min<std::int64_t>(width - 1, x + h));
          for (int xx = x0; xx <= x1; ++xx)
            if (xx != x || yy != y) e = std::max(e, p - src.at(xx, yy)[c]);
        }
        // With p = 100 and a darkest neighbour of 70, e is 30: k = 0.1 stores 103, and k = -1
        // stores the neighbour's 70.
        dst.at(x, y)[c] = stored(p + k * e);
      }
  }
}

}  // namespace tessera::filter

namespace tessera {

std::int32_t Filter_Sharpness(HostInfo* host) {
  const auto a = fetch_params<kFilterSharpnessParams>(host);
  // The kCheckNotActive flag of the median and rank commands is left out here, since these filters
  // can work in place.
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  filter::sharpness(as_const(f.src()), f.dst(), a.i<"strength">() * 0.001, a.i<"neighbours">());
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Filter_Sharp_KORVANEL(HostInfo* host) {
  const auto a = fetch_params<kFilterSharpKorvanelParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  filter::sharp_korvanel(as_const(f.src()), f.dst(), a.i<"strength">() * 0.001, a.i<"radius">());
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Filter_Ravevor_Ezuzo(HostInfo* host) {
  const auto a = fetch_params<kFilterRavevorEzuzoParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  // This strength is in hundredths, not thousandths, and the radius is read through clamped to
  // apply the lower bound in its row.
  filter::ravevor_ezuzo(as_const(f.src()), f.dst(), a.i<"strength">() * 0.01, a.clamped<"radius">());
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
