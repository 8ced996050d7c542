#include "filter/rays.hpp"

#include <cmath>

#include "filter/gauss.hpp"

namespace tessera::filter {

bool ray_tables(double sigma, std::int64_t r, std::int64_t keep, RayTables& t) {
  if (r < 0) r = 0;
  if (keep < 0) keep = 0;
  t.reach = r < keep ? r : keep;
  const auto size = static_cast<std::size_t>(t.reach + 1);
  t.axis = work_alloc<double>(size);
  if (!t.axis) return false;
  t.diagonal = work_alloc<double>(size);
  if (!t.diagonal) return false;
  auto a = [&](std::int64_t k) {
    const double d = static_cast<double>(k);
    return gauss_raw(d * d, sigma);
  };
  auto d = [&](std::int64_t k) {
    const double s = static_cast<double>(k);
    return gauss_raw(2 * (s * s), sigma);
  };
  // The terms fall with k: past the first that underflows (a(k) = 0, and then
  // d(k) = 0) they add nothing.
  std::int64_t far = r;
  if (a(r) == 0) {
    std::int64_t lo = 0, hi = r;  // a(lo) > 0, a(hi) == 0
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      (a(mid) == 0 ? hi : lo) = mid;
    }
    far = lo;
  }
  // The terms fall while the tail only grows: once a term adds nothing, no
  // later one can, so the sum stops there with the same bits.
  double tail = 0;
  for (std::int64_t k = 1; k <= far; ++k) {
    const double next = tail + (a(k) + d(k));
    if (next == tail) break;
    tail = next;
  }
  const double total = a(0) + 4 * tail;
  for (std::int64_t k = 0; k <= t.reach; ++k) {
    t.axis[static_cast<std::size_t>(k)] = a(k) / total;
    t.diagonal[static_cast<std::size_t>(k)] = d(k) / total;
  }
  return true;
}

int sobel_strength(ConstPixelView v, int x, int y) {
  static constexpr int kSobelX[8] = {2, 0, -2, 0, 1, -1, -1, 1};
  static constexpr int kSobelY[8] = {0, 2, 0, -2, 1, 1, -1, -1};
  std::int64_t gx = 0, gy = 0;
  for (int i = 0; i < 8; ++i) {
    int xx = x + kRays[i].dx, yy = y + kRays[i].dy;
    if (xx < 0 || xx >= v.width) xx = x;
    if (yy < 0 || yy >= v.height) yy = y;
    const std::uint8_t* q = v.at(xx, yy);
    const int gray = (q[0] + q[1] + q[2]) / 3;
    gx += gray * kSobelX[i];
    gy += gray * kSobelY[i];
  }
  const int s = static_cast<int>(std::sqrt(static_cast<double>(gx * gx + gy * gy)));
  return s / 2 > 255 ? 255 : s / 2;
}

}  // namespace tessera::filter
