#include "effect/motion.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/row_steps.hpp"
#include "host/vectorize.hpp"
#include "host/window.hpp"

namespace tessera::effect {
namespace {

// Sums of up to this many bytes stay below 2^31, as window_divide_run needs.
constexpr std::uint32_t kVectorCounts = 8421504;

// One sample of the walk around the centre: adds it when inside.
struct Samples {
  ConstPixelView src;
  double cx, cb;
  std::uint64_t sum[3] = {0, 0, 0};
  std::uint64_t n = 0;

  void add(double rho, double cos_psi, double sin_psi) {
    const double col = cx + rho * cos_psi + 0.5;
    const double row = cb + rho * sin_psi + 0.5;
    if (!(col > -1 && col < src.width && row > -1 && row < src.height)) return;
    const std::uint8_t* p = src.at(static_cast<int>(col), static_cast<int>(row));
    sum[0] += p[0];
    sum[1] += p[1];
    sum[2] += p[2];
    ++n;
  }
};

// The steps t in −L..0 whose radius can put the sample inside: |ρ| within
// lo..hi. rho(t) = R + sign × t.
struct StepRange {
  std::int64_t first, last;
};
int step_ranges(double r, int sign, std::int64_t l, double lo, double hi, StepRange out[2]) {
  int count = 0;
  // ρ in [lo, hi] and in [−hi, −lo]: t = sign × (ρ − R).
  const double bands[2][2] = {{lo, hi}, {-hi, -lo}};
  for (const auto& b : bands) {
    double t0 = sign * (b[0] - r), t1 = sign * (b[1] - r);
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::floor(t0) - 1;
    t1 = std::ceil(t1) + 1;
    if (t1 < static_cast<double>(-l) || t0 > 0) continue;
    const std::int64_t first = t0 < static_cast<double>(-l) ? -l : static_cast<std::int64_t>(t0);
    const std::int64_t last = t1 > 0 ? 0 : static_cast<std::int64_t>(t1);
    if (count == 1 && std::max(first, out[0].first) <= std::min(last, out[0].last) + 1) {  // the bands meet
      out[0] = {std::min(first, out[0].first), std::max(last, out[0].last)};
      continue;
    }
    out[count++] = {first, last};
  }
  return count;
}

// The sector in which a centre outside the picture sees it: every point of
// the picture, widened by a pixel beyond the inside test's bounds, lies at an
// angle within [base + lo, base + hi] from the centre (hi − lo below π). An arc
// step can only take a sample inside when its angle falls in the sector, once
// a turn, so the steps between are not walked (a far centre's arc crosses the
// picture in a few steps of each turn).
struct Sector {
  bool outside = false;
  double base = 0, lo = 0, hi = 0;
};

constexpr double kTwoPi = 6.283185307179586;

Sector picture_sector(double cx, double cb, int w, int h) {
  const double x0 = -2.5, x1 = w + 0.5, y0 = -2.5, y1 = h + 0.5;
  Sector s;
  if (cx >= x0 && cx <= x1 && cb >= y0 && cb <= y1) return s;
  s.outside = true;
  const double corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  s.base = std::atan2(y0 - cb, x0 - cx);
  for (const auto& c : corners) {
    const double d = std::remainder(std::atan2(c[1] - cb, c[0] - cx) - s.base, kTwoPi);
    s.lo = std::min(s.lo, d);
    s.hi = std::max(s.hi, d);
  }
  s.lo -= 1e-9;
  s.hi += 1e-9;
  return s;
}

// Calls visit(first, last) for the runs of arc steps t in first_step..0 whose
// angle φ + turn × 0.003 t can fall in the sector, widened by a step each side.
template <typename Visit>
void sector_steps(const Sector& s, double phi, int turn, std::int64_t first_step, Visit visit) {
  const double step = 0.003 * turn;  // the angle a step of t adds
  const double u_first = step * static_cast<double>(first_step);
  const double u0 = std::min(u_first, 0.0), u1 = std::max(u_first, 0.0);
  const double d0 = phi - s.base;
  // Turn j admits u in [lo − d0 + 2πj, hi − d0 + 2πj].
  const double j0 = std::ceil((u0 - (s.hi - d0)) / kTwoPi), j1 = std::floor((u1 - (s.lo - d0)) / kTwoPi);
  for (double j = j0; j <= j1; ++j) {
    double t0 = (s.lo - d0 + kTwoPi * j) / step, t1 = (s.hi - d0 + kTwoPi * j) / step;
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::floor(t0) - 1;
    t1 = std::ceil(t1) + 1;
    if (t1 < static_cast<double>(first_step) || t0 > 0) continue;
    visit(t0 < static_cast<double>(first_step) ? first_step : static_cast<std::int64_t>(t0),
          t1 > 0 ? std::int64_t{0} : static_cast<std::int64_t>(t1));
  }
}

// acc[j] += in[j] for j < n: one vector add a block of bytes.
TESSERA_VECTORIZE void add_bytes(std::uint32_t* __restrict acc, const std::uint8_t* __restrict in, std::ptrdiff_t n) {
  for (std::ptrdiff_t j = 0; j < n; ++j) acc[j] += in[j];
}

// From this many offsets on one row, one apart, their sums come from running
// sums along the source row instead of one add per offset.
constexpr std::int64_t kRunSums = 8;

// acc[j] += pre[j + ahead] − pre[j + behind] for j < n.
TESSERA_VECTORIZE void add_differences(std::uint32_t* __restrict acc, const std::uint32_t* __restrict pre,
                                       std::ptrdiff_t ahead, std::ptrdiff_t behind, std::ptrdiff_t n) {
  for (std::ptrdiff_t j = 0; j < n; ++j) acc[j] += pre[j + ahead] - pre[j + behind];
}

// Adds to every pixel x of acc the samples x + a..x + b of row that lie
// inside (a <= b), through pre (3 × width running sums of the row).
void add_run(const std::uint8_t* row, int w, int a, int b, std::uint32_t* pre, std::uint32_t* acc) {
  std::uint32_t s0 = 0, s1 = 0, s2 = 0;
  for (std::ptrdiff_t j = 0, n = 3 * static_cast<std::ptrdiff_t>(w); j < n; j += 3) {
    pre[j] = s0 += row[j];
    pre[j + 1] = s1 += row[j + 1];
    pre[j + 2] = s2 += row[j + 2];
  }
  // Columns lo..hi of pixel x: the running sum at hi less the one before lo.
  auto one = [&](std::int64_t x) {
    const std::int64_t lo = std::max<std::int64_t>(0, x + a), hi = std::min<std::int64_t>(w - 1, x + b);
    if (lo > hi) return;
    for (int c = 0; c < 3; ++c) acc[3 * x + c] += pre[3 * hi + c] - (lo == 0 ? 0 : pre[3 * (lo - 1) + c]);
  };
  // Pixels whose columns all lie inside, past column 0: x in 1 − a..w − 1 − b.
  const std::int64_t in0 = std::max<std::int64_t>(0, std::int64_t{1} - a);
  const std::int64_t in1 = std::min<std::int64_t>(w - 1, std::int64_t{w} - 1 - b);
  if (in0 > in1) {
    for (std::int64_t x = 0; x < w; ++x) one(x);
    return;
  }
  for (std::int64_t x = 0; x < in0; ++x) one(x);
  add_differences(acc + 3 * in0, pre + 3 * in0, 3 * static_cast<std::ptrdiff_t>(b),
                  3 * static_cast<std::ptrdiff_t>(a - 1), 3 * (in1 - in0 + 1));
  for (std::int64_t x = in1 + 1; x < w; ++x) one(x);
}

}  // namespace

std::int64_t motion_offsets_needed(std::int64_t n, int width, int height) {
  const std::int64_t side = std::max(width, height);
  const std::int64_t enough = 3 * (side + 2) / 2 + 1;
  return n < enough ? n : enough;
}

void motion_offsets(std::int32_t angle, std::int64_t count, int* dx, int* dy) {
  const double theta = (angle * 0.001 + 180) * 0.017453292519943295;
  const double c = std::cos(theta), s = std::sin(theta);
  for (std::int64_t i = 0; i < count; ++i) {
    dx[i] = static_cast<int>(static_cast<double>(i) * c + 0.5);
    dy[i] = static_cast<int>(static_cast<double>(i) * s + 0.5);
  }
}

void motion_blur(ConstPixelView src, PixelView dst, const int* dx, const int* dy, std::int64_t count,
                 std::uint32_t* room) {
  const int w = src.width, h = src.height;
  std::uint32_t* acc = room;
  std::uint32_t* cnt = room + 3 * static_cast<std::ptrdiff_t>(w);
  std::uint32_t* pre = cnt + w + 1;
  for (int y = 0; y < h; ++y) {
    std::memset(room, 0, (4 * static_cast<std::size_t>(w) + 1) * sizeof(std::uint32_t));
    for (std::int64_t i = 0; i < count;) {
      // Offsets i..end − 1 on one row with columns one apart in one direction.
      std::int64_t end = i + 1;
      if (end < count && dy[end] == dy[i] && (dx[end] - dx[i] == 1 || dx[end] - dx[i] == -1)) {
        const int step = dx[end] - dx[i];
        while (end < count && dy[end] == dy[i] && dx[end] - dx[end - 1] == step) ++end;
      }
      const std::int64_t sy = std::int64_t{y} + dy[i];
      if (sy < 0 || sy >= h) {
        i = end;
        continue;
      }
      const std::uint8_t* row = src.row_from_top(static_cast<int>(sy));
      for (std::int64_t o = i; o < end; ++o) {
        const int x0 = std::max(0, -dx[o]), x1 = std::min(w, w - dx[o]);
        if (x0 >= x1) continue;
        cnt[x0] += 1;
        cnt[x1] -= 1;
      }
      if (end - i >= kRunSums) {
        add_run(row, w, std::min(dx[i], dx[end - 1]), std::max(dx[i], dx[end - 1]), pre, acc);
      } else {
        for (std::int64_t o = i; o < end; ++o) {
          const int x0 = std::max(0, -dx[o]), x1 = std::min(w, w - dx[o]);
          if (x0 >= x1) continue;
          const std::uint8_t* in = row + static_cast<std::ptrdiff_t>(dx[o]) * 3;
          add_bytes(acc + 3 * static_cast<std::ptrdiff_t>(x0), in + 3 * static_cast<std::ptrdiff_t>(x0),
                    3 * static_cast<std::ptrdiff_t>(x1 - x0));
        }
      }
      i = end;
    }
    // Runs of pixels with the same sample count divide as one vector loop.
    std::uint8_t* out = dst.row_from_top(y);
    std::uint32_t n = 0;
    for (int x = 0; x < w;) {
      n += cnt[x];
      int end = x + 1;
      while (end < w && cnt[end] == 0) ++end;
      const std::size_t j0 = 3 * static_cast<std::size_t>(x), cells = 3 * static_cast<std::size_t>(end - x);
      if (n <= kVectorCounts) {
        window_divide_run(acc + j0, out + j0, cells, n);
      } else {
        for (std::size_t j = j0; j < j0 + cells; ++j) out[j] = static_cast<std::uint8_t>(acc[j] / n);
      }
      x = end;
    }
  }
}

void motion_blur_ex(ConstPixelView src, PixelView dst, double k, std::int32_t mode, std::int64_t cx, std::int64_t cy,
                    RowHook after_row) {
  const int w = src.width, h = src.height;
  const std::int64_t cb = h - 1 - cy;
  const int m = mode >= 0 && mode <= 7 ? static_cast<int>(mode) : 0;
  // The distances from the centre to the nearest and farthest picture pixel,
  // widened by 3 for the rounding of the sample position.
  const double ncx = std::clamp<double>(static_cast<double>(cx), 0, w - 1);
  const double ncy = std::clamp<double>(static_cast<double>(cb), 0, h - 1);
  const double near = std::hypot(static_cast<double>(cx) - ncx, static_cast<double>(cb) - ncy);
  const double fx = std::max(std::fabs(static_cast<double>(cx)), std::fabs(static_cast<double>(cx) - (w - 1)));
  const double fy = std::max(std::fabs(static_cast<double>(cb)), std::fabs(static_cast<double>(cb) - (h - 1)));
  const double lo = std::max(0.0, near - 3), hi = std::hypot(fx, fy) + 3;
  const bool arc = m == 2 || m == 3;
  const int rho_sign = m == 1 || m == 6 || m == 7 ? -1 : 1;                     // ρ = R + rho_sign × t
  const int turn = m == 2 || m == 4 || m == 6 ? -1 : m == 0 || m == 1 ? 0 : 1;  // ψ = φ + turn × 0.003 t
  const Sector sector = arc ? picture_sector(static_cast<double>(cx), static_cast<double>(cb), w, h) : Sector{};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::int64_t X = x - cx, Y = y - cb;
      const std::uint64_t d2 = static_cast<std::uint64_t>(X * X) + static_cast<std::uint64_t>(Y * Y);
      const double r = std::sqrt(static_cast<double>(d2));
      const double phi = std::atan2(static_cast<double>(Y), static_cast<double>(X));
      const double length = r * k;
      std::uint8_t* out = dst.at(x, y);
      if (!(length >= 1)) {
        std::memcpy(out, src.at(x, y), 3);
        continue;
      }
      const std::int64_t l =
          length < 4e18 ? static_cast<std::int64_t>(length) : std::int64_t{4'000'000'000'000'000'000};
      Samples s{src, static_cast<double>(cx), static_cast<double>(cb)};
      StepRange ranges[2];
      int count = 0;
      if (arc && sector.outside) {
        sector_steps(sector, phi, turn, -std::min(l, kMaxArcSteps), [&](std::int64_t first, std::int64_t last) {
          for (std::int64_t t = first; t <= last; ++t) {
            const double td = static_cast<double>(t);
            const double psi = turn < 0 ? phi - 0.003 * td : phi + 0.003 * td;
            s.add(r, std::cos(psi), std::sin(psi));
          }
        });
      } else if (arc) {
        ranges[0] = {-std::min(l, kMaxArcSteps), 0};
        count = 1;
      } else {
        count = step_ranges(r, rho_sign, l, lo, hi, ranges);
      }
      const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
      for (int g = 0; g < count; ++g)
        for (std::int64_t t = ranges[g].first; t <= ranges[g].last; ++t) {
          const double td = static_cast<double>(t);
          const double rho = arc ? r : rho_sign > 0 ? r + td : r - td;
          if (turn == 0) {
            s.add(rho, cos_phi, sin_phi);
          } else {
            const double psi = turn < 0 ? phi - 0.003 * td : phi + 0.003 * td;
            s.add(rho, std::cos(psi), std::sin(psi));
          }
        }
      // t = 0 is the pixel itself, always inside, so n >= 1.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(s.sum[c] / s.n);
    }
    after_row();
  }
}

}  // namespace tessera::effect

namespace tessera {

std::int32_t Effect_Motion_Blur(HostInfo* host) {
  const auto a = fetch_params<kEffectMotionBlurParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const std::int64_t count = effect::motion_offsets_needed(a.clamped<"length">(), dst.width, dst.height);
  {
    WorkBlock<int> dx = work_alloc<int>(static_cast<std::size_t>(count));
    if (!dx) return kNoMemory;
    WorkBlock<int> dy = work_alloc<int>(static_cast<std::size_t>(count));
    if (!dy) return kNoMemory;
    WorkBlock<std::uint32_t> room = work_alloc<std::uint32_t>(7 * static_cast<std::size_t>(dst.width) + 1);
    if (!room) return kNoMemory;
    effect::motion_offsets(a.i<"angle">(), count, dx.data(), dy.data());
    effect::motion_blur(as_const(f.src()), dst, dx.data(), dy.data(), count, room.data());
  }
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Effect_Motion_Blur_EX(HostInfo* host) {
  // The source and active screens are looked up right after the source id:
  // the centre defaults to the middle of the source.
  auto a = fetch_params_through<kEffectMotionBlurExParams, "source">(host);
  ScreenRecord* source = host->GetScreen(a.i<"source">());
  ScreenRecord* target = host->GetScreen(active_screen_id(host));
  fetch_params_after<"source">(host, a, source);
  const Frame f =
      filter_prologue(host, Prologue{a.i<"source">(), kCheckStandard | kCheckNotActive, std::nullopt, source, target});
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const std::int64_t cx = a.i<"x">(), cy = a.i<"y">();
  effect::ProgressYield steps{handle_from_script(a.i<"progress">()), true};
  effect::motion_blur_ex(as_const(f.src()), dst, a.i<"strength">() * 0.03, a.i<"mode">(), cx, cy, steps.hook());
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
