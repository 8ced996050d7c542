/*
 * Blurs a picture by depth: a table turns each depth byte into a blur size, and each pixel becomes
 * a weighted log mean of its neighbours under the shape of that size. The command checks its
 * screens, builds the size and light tables and allocates two byte planes. The gather fills both
 * planes completely, own sizes first and then the sizes spread from nearer pixels, before it
 * writes its first output row. The optional seam pass runs last, because it reads those planes and
 * a copy of the gathered picture.
 */
#include "effect/bokeh.hpp"

#include <cstddef>
#include <cstring>

#include "host/alloc.hpp"
#include "host/frame.hpp"

namespace tessera::effect {
namespace {

constexpr std::uint8_t kBlack[3] = {0, 0, 0};

// Sizes 2h − 1 and 2h share the radius h, so sizes 3 and 4 both span 5 × 5 pixels; the sheet keeps
// them apart by column.
int half(int z) { return (z + 1) / 2; }
int magnitude(int v) { return v < 0 ? -v : v; }

// The shape pixel of size z at offset (dx, dy), black beyond the sheet.
const std::uint8_t* shape_pixel(ConstPixelView sheet, int z, int dx, int dy) {
  // Blocks of one parity stack without gaps, since (h + 1)² − h² = 2h + 1: size 1 takes rows 0..2,
  // size 3 rows 3..7, size 5 rows 8..14.
  const int h = half(z);
  const int col = (z % 2 == 0 ? 0 : sheet.width / 2 - 1) + h + dx;
  const int row = h * h - 1 + h + dy;
  if (col < 0 || row < 0 || col >= sheet.width || row >= sheet.height) return kBlack;
  return sheet.at(col, row);
}

double step_factor(std::int32_t p) { return p < -9 ? 0.1 : p > 9 ? 1.9 : 1.0 + 0.1 * p; }

// Index arithmetic for the packed byte planes, whose row length is the width itself; picture views
// go through their own at().
struct Planes {
  int width, height;
  std::ptrdiff_t cell(int x, int y) const { return static_cast<std::ptrdiff_t>(y) * width + x; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The log means of a gather over the shape of size z around (x, y): each(n,
// dx, dy) tells what an inside neighbour contributes: its source value (1),
// the substitute (2) or nothing (0). Fills out (3 bytes) from the means with
// the fallback, and the counts of direct and substitute taps of non-zero
// weight when asked.
template <typename Each>
void gather(ConstPixelView src, ConstPixelView sheet, const LightTable& t, int x, int y, int z,
            const std::uint8_t* fallback, Each&& each, std::uint8_t* out, int* direct, int* substitute) {
  const int h = half(z);
  LogMean mean[3];
  // Walks the taps in one fixed order, so a second visit meets the same contributions as the
  // first.
  auto visit = [&](auto&& add) {
    for (int dy = -h; dy <= h; ++dy) {
      const int ny = y + dy;
      if (ny < 0 || ny >= src.height) continue;
      for (int dx = -h; dx <= h; ++dx) {
        const int nx = x + dx;
        if (nx < 0 || nx >= src.width) continue;
        const int kind = each(nx, ny, dx, dy);
        if (kind == 0) continue;
        const std::uint8_t* w = shape_pixel(sheet, z, dx, dy);
        const std::uint8_t* v = kind == 1 ? src.at(nx, ny) : fallback;
        for (int c = 0; c < 3; ++c) add(c, w[c], v[c], kind);
      }
    }
  };
  visit([&](int c, int w, int u, int kind) {
    mean[c].add(t, w, u);
    // Counts are kept per channel because a coloured sheet pixel may weigh 0 in one channel only.
    // The null test covers direct alone, so both arrays must be passed or neither.
    if (direct != nullptr && w != 0) ++(kind == 1 ? direct : substitute)[c];
  });
  double scaled[3] = {0, 0, 0};
  // The scaled sum needs each channel's largest value, known only after the first visit has ended,
  // so the two visits cannot be merged.
  if (!t.finite) visit([&](int c, int w, int u, int) { mean[c].add_scaled(t, w, u, scaled[c]); });
  for (int c = 0; c < 3; ++c)
    out[c] = static_cast<std::uint8_t>(mean[c].done_without_scaling(t) ? mean[c].result(t, fallback[c])
                                                                       : mean[c].scaled_result(t, scaled[c]));
}

}  // namespace

std::array<std::uint8_t, 256> bokeh_sizes(std::int32_t k, std::int32_t focus, std::int32_t half_width,
                                          std::int32_t step_below, std::int32_t step_above) {
  std::array<std::uint8_t, 256> sizes{};
  const std::int64_t kk = k, f = focus, d = half_width;
  // Keeps the divisor at 1 or more when the half width reaches 256 or beyond.
  const std::int64_t divisor = 256 - d < 1 ? 1 : 256 - d;
  const double fl = step_factor(step_below), fu = step_factor(step_above);
  auto size_of = [](double scaled) {
    // Also turns NaN into 0. Any depth outside the band therefore gets at least size 1, and the
    // cap of 99 limits sizes to 100.
    if (!(scaled > 0)) scaled = 0;
    if (scaled > 99) scaled = 99;
    return static_cast<std::uint8_t>(1 + static_cast<int>(scaled));
  };
  for (std::int64_t v = 0; v < 256; ++v) {
    // With k = 100, F = 128, D = 10 and step 0, depth 200 gives 6200 / 246 = 25, so size 26. If D
    // is negative both tests can hold, and this one wins.
    if (v > f + d) {
      const std::int64_t n = (kk * v - kk * d - kk * f) / divisor;
      sizes[static_cast<std::size_t>(v)] = size_of(fu * static_cast<double>(n));
    } else if (v < f - d) {
      const std::int64_t n = (kk * (f - v) - kk * d) / divisor;
      sizes[static_cast<std::size_t>(v)] = size_of(fl * static_cast<double>(n));
    }
  }
  return sizes;
}

bool bokeh_gather(ConstPixelView src, PixelView dst, ConstPixelView sheet, ConstPixelView depth, std::uint8_t* own,
                  std::uint8_t* map, const BokehSettings& s, const LightTable& t, RowHook before_row) {
  const Planes g{src.width, src.height};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) own[g.cell(x, y)] = s.sizes[depth.at(x, y)[0]];
  // Sizes in map are only raised from here on, so map(c) >= own(c) holds for the whole gather.
  std::memcpy(map, own, static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const int z = own[g.cell(x, y)];
      const int vc = depth.at(x, y)[0];
      if (z == 0 || vc >= s.band_low) continue;
      const int h = half(z);
      for (int dy = -h; dy <= h; ++dy)
        for (int dx = -h; dx <= h; ++dx) {
          const int tx = x + dx, ty = y + dy;
          if (!g.inside(tx, ty) || is_black(shape_pixel(sheet, z, dx, dy))) continue;
          // Spreads only onto deeper pixels, and only past a size gap of more than one: size 5
          // skips a target of own size 4 but reaches one of 3.
          if (depth.at(tx, ty)[0] <= vc || z <= own[g.cell(tx, ty)] + 1) continue;
          // Keeping the maximum, and testing against own rather than map, makes the result
          // independent of the order in which pixels spread.
          if (map[g.cell(tx, ty)] < z) map[g.cell(tx, ty)] = static_cast<std::uint8_t>(z);
        }
    }
  // A neighbour n at offset (dx, dy) lies within its own reach.
  auto within_reach = [&](int nx, int ny, int dx, int dy) {
    // Reach is the square of the neighbour's radius, not its drawn shape: map size 3 reaches
    // offsets up to 2 on each axis.
    const int hn = half(map[g.cell(nx, ny)]);
    return hn >= magnitude(dx) && hn >= magnitude(dy);
  };
  for (int y = 0; y < g.height; ++y) {
    if (before_row()) return false;
    for (int x = 0; x < g.width; ++x) {
      const int m = map[g.cell(x, y)], z = own[g.cell(x, y)];
      const std::uint8_t* p = src.at(x, y);
      std::uint8_t* out = dst.at(x, y);
      // Starts as the source pixel, so a pixel of size 0 that nothing reaches is copied unchanged
      // below.
      std::uint8_t c1[3] = {p[0], p[1], p[2]};
      if (z > 0) {
        gather(
            src, sheet, t, x, y, z, p,
            [&](int nx, int ny, int dx, int dy) {
              // Dropping small neighbours out of reach keeps sharp pixels from bleeding into a
              // blurred one. The centre itself always passes, as its map size is at least z.
              return map[g.cell(nx, ny)] >= z || within_reach(nx, ny, dx, dy) ? 1 : 0;
            },
            c1, nullptr, nullptr);
      }
      if (m == z) {
        std::memcpy(out, c1, 3);
        continue;
      }
      int direct[3] = {0, 0, 0}, substitute[3] = {0, 0, 0};
      std::uint8_t r[3];
      gather(
          src, sheet, t, x, y, m, c1,
          [&](int nx, int ny, int dx, int dy) {
            // Unlike the own gather, this one replaces a rejected neighbour by c1 instead of
            // dropping it, so its weight still pulls the mean towards the pixel's own colour.
            return map[g.cell(nx, ny)] >= m || within_reach(nx, ny, dx, dy) ? 1 : 2;
          },
          r, direct, substitute);
      for (int c = 0; c < 3; ++c) {
        const int d = direct[c], n = substitute[c];
        if (d + n == 0 || d == 0 || r[c] == c1[c]) {
          out[c] = d + n != 0 && n == 0 ? r[c] : c1[c];
        } else if (n == 0) {
          out[c] = r[c];
        } else {
          // Blends by tap counts, not by weights: r = 120 with 6 direct taps and c1 = 40 with 2
          // substitutes gives 800 / 8 = 100.
          const double blended = (static_cast<double>(r[c]) * d + static_cast<double>(c1[c]) * n) * (1.0 / (d + n));
          out[c] = store_byte(blended);
        }
      }
    }
  }
  return true;
}

bool seam_triggers(std::int32_t mode, const std::uint8_t* own, const std::uint8_t* map, int width, int height, int x,
                   int y) {
  static constexpr int kRing[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const Planes g{width, height};
  const int mc = map[g.cell(x, y)], oc = own[g.cell(x, y)];
  for (const auto& o : kRing) {
    const int nx = x + o[0], ny = y + o[1];
    if (!g.inside(nx, ny)) continue;
    const int dm = map[g.cell(nx, ny)] - mc, dz = own[g.cell(nx, ny)] - oc;
    // A difference of exactly one is tolerated: beside a centre of size 4, a neighbour of 5
    // triggers nothing while one of 6 counts as up.
    const bool up = dm > 1 || dz > 1, down = dm < -1 || dz < -1;
    if ((mode == 1 && up) || (mode == 2 && down) || (mode == 3 && (up || down))) return true;
  }
  return false;
}

void bokeh_seams(ConstPixelView copy, PixelView dst, ConstPixelView sheet, const std::uint8_t* own,
                 const std::uint8_t* map, std::int32_t mode) {
  for (int y = 0; y < copy.height; ++y)
    for (int x = 0; x < copy.width; ++x) {
      if (!seam_triggers(mode, own, map, copy.width, copy.height, x, y)) continue;
      std::int64_t sw[3] = {0, 0, 0};
      double sc[3] = {0, 0, 0};
      int first[3] = {-1, -1, -1};
      bool flat[3] = {true, true, true};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= copy.width || ny >= copy.height) continue;
          // This is the same 3 × 3 block that shape_pixel reads for size 2.
          const std::uint8_t* w = dx + 1 < sheet.width && dy + 1 < sheet.height ? sheet.at(dx + 1, dy + 1) : kBlack;
          const std::uint8_t* v = copy.at(nx, ny);
          for (int c = 0; c < 3; ++c) {
            // Skipped before the flat test, so a neighbour without weight cannot spoil an
            // otherwise uniform channel.
            if (w[c] == 0) continue;
            if (first[c] < 0) first[c] = v[c];
            flat[c] = flat[c] && v[c] == first[c];
            sw[c] += w[c];
            sc[c] += w[c] * static_cast<double>(v[c]);
          }
        }
      std::uint8_t* out = dst.at(x, y);
      for (int c = 0; c < 3; ++c) {
        // Leaves dst alone, which still holds the gathered value.
        if (sw[c] == 0) continue;
        out[c] = flat[c] ? static_cast<std::uint8_t>(first[c]) : store_byte(sc[c] / static_cast<double>(sw[c]));
      }
    }
}

}  // namespace tessera::effect

namespace tessera {

std::int32_t Effect_Punt_Bokeh(HostInfo* host) {
  const auto a = fetch_params<kEffectPuntBokehParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const ScreenRecord* sheet = host->GetScreen(a.i<"sheet">());
  const ScreenRecord* depth = host->GetScreen(a.i<"depth">());
  const int w = f.source->width, h = f.source->height;
  // The order of these checks decides which status is returned when several screens are
  // unsuitable.
  if (const std::int32_t s = effect::check_third_screen(depth, true, w, h); s != kDone) return s;
  // The gather reads source neighbours while it writes the active screen, so the two must differ.
  if (a.i<"source">() == active_screen_id(host)) return kSourceIsActive;
  if (const std::int32_t s = effect::check_third_screen(sheet, false, 0, 0); s != kDone) return s;
  effect::BokehSettings s;
  s.sizes = effect::bokeh_sizes(a.clamped<"scale">(), a.i<"focus">(), a.i<"band">(), a.i<"below">(), a.i<"above">());
  // Widened before the subtraction, so extreme script values cannot overflow 32 bits.
  s.band_low = std::int64_t{a.i<"focus">()} - a.i<"band">();
  s.seam = a.i<"seam">();
  const PixelView dst = f.dst();
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  {
    WorkBlock<std::uint8_t> map = work_alloc<std::uint8_t>(pixels);
    if (!map) return kNoMemory;
    WorkBlock<std::uint8_t> own = work_alloc<std::uint8_t>(pixels);
    if (!own) return kNoMemory;
    // A sheet that is the active screen is read as it was before the gather.
    ConstPixelView shapes = as_const(pixels_of(*sheet));
    WorkBlock<std::uint8_t> sheet_copy;
    if (sheet == f.target) {
      sheet_copy = work_alloc<std::uint8_t>(shapes.bytes());
      if (!sheet_copy) return kNoMemory;
      std::memcpy(sheet_copy.data(), shapes.data, shapes.bytes());
      shapes.data = sheet_copy.data();
    }
    const effect::LightTable t = effect::light_table(a.clamped<"strength">());
    effect::EscapeProgress steps{handle_from_script(a.i<"progress">()), false};
    if (!effect::bokeh_gather(as_const(f.src()), dst, shapes, as_const(pixels_of(*depth)), own.data(), map.data(), s, t,
                              steps.hook()))
      return kEscaped;
    if (s.seam >= 1 && s.seam <= 3) {
      // Copied only after the gather has finished; softening in place would mix already softened
      // neighbours into later pixels.
      WorkBlock<std::uint8_t> copy = work_alloc<std::uint8_t>(dst.bytes());
      if (!copy) return kNoMemory;
      std::memcpy(copy.data(), dst.data, dst.bytes());
      effect::bokeh_seams(ConstPixelView{copy.data(), dst.width, dst.height, dst.stride}, dst, shapes, own.data(),
                          map.data(), s.seam);
    }
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
