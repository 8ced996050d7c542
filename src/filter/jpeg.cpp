/*
 * Evens out the steps between the 8 × 8 blocks of a picture, then adjusts pixels that stood out as
 * bright during the smoothing. Filter_JPEG2_Gauss_RGB3 reads the parameters, allocates the work
 * memory and hands it to jpeg_smooth, which runs the stages in a fixed order. block_activity comes
 * first, as its planes set the thresholds of the first smoothing; both smoothing passes raise the
 * per-pixel counters that repair depends on. With the second stage on, the source buffer changes
 * midway from the input to the smoothed result, and the later stages read it in that state.
 */
#include "filter/jpeg.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filter/gauss.hpp"
#include "host/frame.hpp"

namespace tessera::filter {
namespace {

// Bright outlier: brighter than the centre by at least 1 in every channel.
bool bright_outlier(const std::uint8_t* c, const std::uint8_t* q) { return q[0] > c[0] && q[1] > c[1] && q[2] > c[2]; }

// Stage 1: the activities of every block into the planes, from the source.
void block_activity(ConstPixelView src, const JpegOptions& o, std::uint8_t* const planes[3]) {
  const int width = src.width, height = src.height;
  const int ox = o.column_offset, oy = o.row_offset;
  // Four neighbours means the first four entries of kRays, so the result depends on the order of
  // that table.
  const int count = o.four_neighbours ? 4 : 8;
  for (int by0 = 0; by0 < height;) {
    // The first block is cut short by the offset: with oy = 3 it covers rows 0..4, and the next
    // starts at 5, where (5 + 3) % 8 = 0.
    const int by1 = std::min(height, by0 + 8 - (by0 + oy) % 8);  // rows by0..by1 − 1, from the top
    for (int bx0 = 0; bx0 < width;) {
      const int bx1 = std::min(width, bx0 + 8 - (bx0 + ox) % 8);
      int a[3] = {0, 0, 0};
      for (int y = by0; y < by1; ++y)
        for (int x = bx0; x < bx1; ++x) {
          const std::uint8_t* p = src.row_from_top(y) + 3 * x;
          for (int i = 0; i < count; ++i) {
            const int xx = x + kRays[i].dx, yy = y + kRays[i].dy;
            // Neighbours may lie in the next block; just the picture's edge excludes them.
            if (!inside(src, xx, yy)) continue;
            const std::uint8_t* q = src.row_from_top(yy) + 3 * xx;
            // The difference is signed and a starts at 0, so darker neighbours add nothing and the
            // value stays in 0..255, which fits the byte planes.
            for (int c = 0; c < 3; ++c) a[c] = std::max(a[c], q[c] - p[c]);
          }
        }
      for (int y = by0; y < by1; ++y)
        for (int c = 0; c < 3; ++c)
          std::memset(planes[c] + static_cast<std::ptrdiff_t>(y) * width + bx0, a[c],
                      static_cast<std::size_t>(bx1 - bx0));
      bx0 = bx1;
    }
    by0 = by1;
  }
}

// The mean of s and its in-picture neighbours (integer), and the sum of s and
// its eight neighbours with the Sobel border rule, divided by 9.
int local_mean(ConstPixelView v, int x, int y, int c) {
  int sum = v.at(x, y)[c], n = 1;
  for (const RayStep& s : kRays)
    if (inside(v, x + s.dx, y + s.dy)) {
      sum += v.at(x + s.dx, y + s.dy)[c];
      ++n;
    }
  return sum / n;
}
int substituted_mean9(ConstPixelView v, int x, int y, int c) {
  int sum = v.at(x, y)[c];
  for (const RayStep& s : kRays) {
    int xx = x + s.dx, yy = y + s.dy;
    // Each axis falls back to the pixel's own coordinate separately, so nine values are summed
    // even in a corner and the fixed divisor 9 holds.
    if (xx < 0 || xx >= v.width) xx = x;
    if (yy < 0 || yy >= v.height) yy = y;
    sum += v.at(xx, yy)[c];
  }
  return sum / 9;
}

// A repair of pixel p (in place) against s, n its counter.
void repair(int method, ConstPixelView source, int x, int y, std::int64_t n, std::uint8_t* p) {
  const std::uint8_t* s = source.at(x, y);
  const int e = method == 3 || method == 5 ? sobel_strength(source, x, y) : 0;
  for (int c = 0; c < 3; ++c) {
    const std::int64_t pc = p[c], sc = s[c];
    std::int64_t v = pc;
    switch (method) {
      case 1: v = (pc + sc) / 2; break;
      // A higher count keeps the result closer to p: with p = 100, s = 200 and n = 3 it is (300 +
      // 200) / 4 = 125, with n = 1 it is 150.
      case 2: v = (pc * n + sc) / (n + 1); break;
      case 3: v = (e * sc + (255 - e) * pc) / 255; break;
      case 4: v = (pc + local_mean(source, x, y, c)) / 2; break;
      case 5: v = (pc * (255 - e) + substituted_mean9(source, x, y, c) * e) / 255; break;
      default: break;
    }
    p[c] = static_cast<std::uint8_t>(v);
  }
}

}  // namespace

void jpeg_smooth(PixelView source, PixelView dst, const JpegOptions& o, const RayTables& t,
                 std::uint8_t* const planes[3], std::int32_t* counters) {
  // src views the same bytes as source, so after the copy in stage 4 it reads the smoothed picture
  // without being changed itself.
  const ConstPixelView src = as_const(source);
  const int width = src.width, height = src.height;
  // Counters are indexed by memory row, the activity planes by picture row from the top; stage 2
  // converts between the two.
  auto counter = [&](int x, int y) -> std::int32_t& { return counters[static_cast<std::ptrdiff_t>(y) * width + x]; };
  auto count_outlier = [&](int xx, int yy, const std::uint8_t* c, const std::uint8_t* q) {
    if (bright_outlier(c, q)) ++counter(xx, yy);
  };

  block_activity(src, o, planes);

  // Stage 2.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(height - 1 - y) * width + x;
      std::int64_t a[3], th[3];
      for (int c = 0; c < 3; ++c) {
        a[c] = planes[c][at];
        // With A = 30 and H = 5 the threshold is 150 / 20 = 7, and differences up to 6 pass. With
        // A = 3 it truncates to 0.
        th[c] = a[c] * o.factor / 20;
      }
      std::uint8_t* out = dst.at(x, y);
      // A single zero threshold does not lead here: the smoothing then runs, the strict comparison
      // refuses the ray pixels, and bright ones among them are still counted.
      if ((a[0] == 0 && a[1] == 0 && a[2] == 0) || (th[0] == 0 && th[1] == 0 && th[2] == 0)) {
        std::memcpy(out, src.at(x, y), 3);
        continue;
      }
      ray_smooth(
          src, x, y, t, o.r,
          [&](const std::uint8_t* c, const std::uint8_t* q) {
            return std::abs(q[0] - c[0]) < th[0] && std::abs(q[1] - c[1]) < th[1] && std::abs(q[2] - c[2]) < th[2];
          },
          count_outlier, out);
    }

  if (!o.second_stage) {
    // Stage 5 only.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (const std::int32_t n = counter(x, y); n != 0) repair(o.method, src, x, y, n, dst.at(x, y));
    return;
  }

  // Stage 3.
  if (o.method >= 1 && o.method <= 3)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (std::int32_t& n = counter(x, y); n != 0) {
          repair(o.method, src, x, y, n, dst.at(x, y));
          // Clearing leaves stage 5 with the outliers of stage 4 alone. For methods 4 and 5 this
          // loop is skipped, so the counts of both smoothing passes add up.
          n = 0;
        }

  // Stage 4: the smoothed copy, whole buffer.
  std::memcpy(source.data, dst.data, dst.bytes());
  // From here the pixels are read from the copy and written to dst, so a pixel already smoothed
  // does not influence the next one.
  const int ox = o.column_offset, oy = o.row_offset;
  for (int y = 0; y < height; ++y) {
    const int top = height - 1 - y;  // picture row
    const bool first_row = (top + oy) % 8 == 0 && top > 0;
    const bool last_row = (top + 1 + oy) % 8 == 0 && top < height - 1;
    for (int x = 0; x < width; ++x) {
      const bool first_column = (x + ox) % 8 == 0 && x > 0;
      const bool last_column = (x + 1 + ox) % 8 == 0 && x < width - 1;
      // Pixels inside a block keep the result of the earlier stages.
      if (!first_row && !last_row && !first_column && !last_column) continue;
      const std::uint8_t* p = src.at(x, y);
      int d[3] = {0, 0, 0};
      // The grid step is 8, so a pixel has at most one neighbour across a column edge and one
      // across a row edge; d takes the larger difference per channel.
      auto across = [&](int xx, int yy) {
        const std::uint8_t* q = src.at(xx, yy);
        for (int c = 0; c < 3; ++c) d[c] = std::max(d[c], std::abs(q[c] - p[c]));
      };
      if (first_column) across(x - 1, y);
      if (last_column) across(x + 1, y);
      if (first_row) across(x, y + 1);  // the row above on screen is the next memory row
      if (last_row) across(x, y - 1);
      if (d[0] == 0 && d[1] == 0 && d[2] == 0) continue;
      ray_smooth(
          src, x, y, t, o.r,
          [&](const std::uint8_t* c, const std::uint8_t* q) {
            int largest = 0;
            for (int ch = 0; ch < 3; ++ch) {
              const int diff = std::abs(q[ch] - c[ch]);
              // Equality passes, so the neighbour that set D is not refused by D itself. With D =
              // 12 in a channel and L = 10, a difference of 12 passes here but fails the limit
              // below.
              if (diff > d[ch]) return false;
              largest = std::max(largest, diff);
            }
            return largest <= o.limit;
          },
          count_outlier, dst.at(x, y));
    }
  }

  // Stage 5.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (const std::int32_t n = counter(x, y); n != 0) repair(o.method, src, x, y, n, dst.at(x, y));
}

}  // namespace tessera::filter

namespace tessera {

std::int32_t Filter_JPEG2_Gauss_RGB3(HostInfo* host) {
  const auto a = fetch_params<kFilterJpeg2GaussRgb3Params>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const PixelView dst = f.dst();
  const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
  WorkBlock<std::uint8_t> planes[3];
  for (auto& p : planes) {
    p = work_alloc<std::uint8_t>(pixels);
    if (!p) return kNoMemory;
  }
  filter::JpegOptions o;
  o.four_neighbours = a.i<"neighbours">() == 1;
  o.factor = a.i<"factor">();
  o.r = a.clamped<"reach">();
  o.second_stage = a.i<"second">() >= 1;
  o.limit = a.i<"limit">();
  o.method = a.i<"repair">();
  // Mapping negative offsets up, such as −3 to 5, keeps the remainders in the block arithmetic
  // from going negative.
  o.column_offset = filter::grid_offset(a.i<"column_offset">());
  o.row_offset = filter::grid_offset(a.i<"row_offset">());
  filter::RayTables t;
  // The longer side less 1 is the farthest a step along a row or column can go inside the picture:
  // 639 for 640 × 480.
  if (!filter::ray_tables(filter::gauss_sigma(a.i<"sigma">()), o.r, std::max(dst.width, dst.height) - 1, t))
    return kNoMemory;
  // Stage 2 just increments these and the repairs test for nonzero, so they have to start at 0.
  WorkBlock<std::int32_t> counters = work_alloc<std::int32_t>(pixels);
  if (!counters) return kNoMemory;
  // A source that is the active screen is read from a private copy, so that
  // every stage sees the input as it would on a separate screen.
  PixelView source = f.src();
  // Declared outside the branch because source.data may point into it until jpeg_smooth returns.
  WorkBlock<std::uint8_t> copy;
  if (source.data == dst.data) {
    copy = work_alloc<std::uint8_t>(source.bytes());
    if (!copy) return kNoMemory;
    std::memcpy(copy.data(), source.data, source.bytes());
    source.data = copy.data();
  }
  std::uint8_t* const plane_data[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  filter::jpeg_smooth(source, dst, o, t, plane_data, counters.data());
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
