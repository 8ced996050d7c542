/*
 * Computes three script effects: a Gaussian blur inside a rectangle and two threshold halos, one
 * judging each pixel by a single brightness and one judging each channel. The functions in the
 * effect namespace work on pixel views and scratch buffers supplied by their caller; the Effect_
 * functions at the end fetch parameters, check screens, allocate and call them. The blur expects a
 * target that already holds the source picture, so the copy comes first. The halos mark what
 * bright pixels reach, then blend the marked pixels, reading the source throughout, so source and
 * target must differ.
 */
#include "effect/glow.hpp"

#include <cstddef>
#include <cstring>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "mono/gray.hpp"

namespace tessera::effect {
namespace {

// The blend of one reached pixel at (x, y), channels whose bit is in `bits`;
// bright(n, c) tells whether neighbour n counts as bright in channel c.
template <typename Bright>
void blend(ConstPixelView src, const HaloKernel& k, const LightTable& t, int x, int y, unsigned bits, Bright&& bright,
           std::uint8_t* out) {
  const std::uint8_t* own = src.at(x, y);
  LogMean mean[3];
  const int kw = k.pixels.width, kh = k.pixels.height;
  auto visit = [&](auto&& add) {
    for (int dy = -k.ry; dy <= k.ry; ++dy) {
      const int ny = y + dy;
      if (ny < 0 || ny >= src.height) continue;
      // The kernel is read backwards because this pixel gathers what its neighbours spread: with
      // kh = 5 and ry = 2, dy = −2 reads row 4 and dy = 2 reads row 0. For an odd side this is the
      // same cell through which pass 1 spread that neighbour onto this pixel.
      const std::uint8_t* krow = k.pixels.row(kh - 1 - k.ry - dy);
      for (int dx = -k.rx; dx <= k.rx; ++dx) {
        const int nx = x + dx;
        if (nx < 0 || nx >= src.width) continue;
        const std::uint8_t* w = krow + static_cast<std::ptrdiff_t>(kw - 1 - k.rx - dx) * 3;
        const std::uint8_t* n = src.at(nx, ny);
        for (int c = 0; c < 3; ++c) {
          if ((bits >> c & 1u) == 0 || w[c] == 0) continue;
          // A dark neighbour keeps its full weight but brings the pixel's own value, so the total
          // weight does not depend on how many neighbours are bright, and a few of them lift the
          // pixel only by their share.
          add(c, w[c], bright(nx, ny, c) ? n[c] : own[c]);
        }
      }
    }
  };
  visit([&](int c, int w, int u) { mean[c].add(t, w, u); });
  double scaled[3] = {0, 0, 0};
  if (!t.finite) visit([&](int c, int w, int u) { mean[c].add_scaled(t, w, u, scaled[c]); });
  for (int c = 0; c < 3; ++c) {
    if ((bits >> c & 1u) == 0) {
      out[c] = own[c];
    } else {
      out[c] = static_cast<std::uint8_t>(mean[c].done_without_scaling(t) ? mean[c].result(t, own[c])
                                                                         : mean[c].scaled_result(t, scaled[c]));
    }
  }
}

}  // namespace

void effect_gaussian(ConstPixelView src, PixelView dst, const std::uint8_t* mask, const GaussianSettings& s,
                     const filter::GaussTable& t, std::uint8_t* inter, double* sums) {
  // inter takes the shape and stride of dst, so one (x, y) addresses the same pixel in both. The
  // horizontal pass reads src and writes here before the vertical pass writes dst, which lets src
  // and dst be the same picture.
  const PixelView mid{inter, dst.width, dst.height, dst.stride};
  // An empty rectangle has to stay out of the passes: with a height of 0 at the picture's top, y0
  // equals the picture height and names no row.
  if (s.x0 < s.x1 && s.y0 < s.y1) {
    if (mask == nullptr) {
      // Both passes over the three channels of the rectangle at once.
      const ConstPixelView in{src.at(s.x0, s.y0), s.x1 - s.x0, s.y1 - s.y0, src.stride};
      // Each view has the rectangle's corner and size but the full picture's stride, so a step of
      // one row stays in the same column and the passes are handed no pixels from outside the
      // rectangle.
      const PixelView between{mid.at(s.x0, s.y0), s.x1 - s.x0, s.y1 - s.y0, mid.stride};
      const PixelView out{dst.at(s.x0, s.y0), s.x1 - s.x0, s.y1 - s.y0, dst.stride};
      filter::window_weight_sums(t, s.x1 - s.x0, sums);
      filter::gauss_pass_horizontal_rgb(in, between, t, sums);
      // sums is overwritten for the column length, so this has to wait until the horizontal pass
      // has used the values for the row length.
      filter::window_weight_sums(t, s.y1 - s.y0, sums);
      filter::gauss_pass_vertical_rgb(as_const(between), out, t, filter::VerticalTaps::PictureOrder, sums);
    } else {
      const filter::PassRect rect{s.x0, s.x1, s.y0, s.y1};
      filter::gauss_pass_horizontal_masked(src, mid, t, rect, mask);
      filter::gauss_pass_vertical_masked(as_const(mid), dst, t, rect, mask, filter::VerticalTaps::PictureOrder);
    }
  }
  if (mask == nullptr || !s.soften_white) return;
  // The horizontal result in inter is no longer needed, so the buffer takes a snapshot of the
  // blurred picture. The 3 x 3 means read it through mid; reading dst would mix in neighbours
  // already softened.
  std::memcpy(inter, dst.data, dst.bytes());
  const filter::Gauss3x3 t3 = filter::gauss_table_3x3(s.sigma);
  for (int y = s.y0; y < s.y1; ++y)
    for (int x = s.x0; x < s.x1; ++x)
      if (mask[static_cast<std::ptrdiff_t>(y) * dst.width + x] == 2)
        filter::gauss_mean_3x3(as_const(mid), x, y, t3, dst.at(x, y));
}

bool halo(ConstPixelView src, PixelView dst, const HaloKernel& k, int threshold, int measure, const LightTable& t,
          std::uint8_t* bright, std::uint8_t* reach, RowHook pass1_row, RowHook pass2_row) {
  const int w = src.width, h = src.height;
  auto cell = [w](int x, int y) { return static_cast<std::ptrdiff_t>(y) * w + x; };
  for (int y = 0; y < h; ++y) {
    if (pass1_row()) return false;
    mono::gray_row(mono::gray_mode(measure), src.row(y), w, bright + cell(0, y));
    for (int x = 0; x < w; ++x) {
      if (bright[cell(x, y)] < threshold) continue;
      for (int dy = -k.ry; dy <= k.ry; ++dy) {
        const int ty = y + dy;
        if (ty < 0 || ty >= h) continue;
        const std::uint8_t* krow = k.pixels.row(k.ry + dy);
        for (int dx = -k.rx; dx <= k.rx; ++dx) {
          const int tx = x + dx;
          // The range tests come first because cell() is valid only inside the picture. A marked
          // target is skipped since one mark stands for all three channels.
          if (tx < 0 || tx >= w || reach[cell(tx, ty)] != 0) continue;
          if (!is_black(krow + static_cast<std::ptrdiff_t>(k.rx + dx) * 3)) reach[cell(tx, ty)] = 1;
        }
      }
    }
  }
  // Blending waits for the whole of pass 1: a pixel can be reached from later rows, and blend asks
  // for the brightness of neighbours up to ry rows ahead.
  for (int y = 0; y < h; ++y) {
    if (pass2_row()) return false;
    for (int x = 0; x < w; ++x) {
      std::uint8_t* out = dst.at(x, y);
      if (reach[cell(x, y)] == 0) {
        std::memcpy(out, src.at(x, y), 3);
        continue;
      }
      blend(
          src, k, t, x, y, 7u, [&](int nx, int ny, int) { return bright[cell(nx, ny)] >= threshold; }, out);
    }
  }
  return true;
}

bool halo_rgb(ConstPixelView src, PixelView dst, const HaloKernel& k, int threshold, const LightTable& t,
              std::uint8_t* reach, RowHook pass1_row, RowHook pass2_row) {
  const int w = src.width, h = src.height;
  auto cell = [w](int x, int y) { return static_cast<std::ptrdiff_t>(y) * w + x; };
  for (int y = 0; y < h; ++y) {
    if (pass1_row()) return false;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = src.at(x, y);
      unsigned lit = 0;
      // With a threshold of 205, a pixel of blue 210, green 100 and red 255 gives 1 | 4 = 5, so it
      // spreads blue and red only.
      for (int c = 0; c < 3; ++c) lit |= (p[c] >= threshold ? 1u : 0u) << c;
      if (lit == 0) continue;
      for (int dy = -k.ry; dy <= k.ry; ++dy) {
        const int ty = y + dy;
        if (ty < 0 || ty >= h) continue;
        const std::uint8_t* krow = k.pixels.row(k.ry + dy);
        for (int dx = -k.rx; dx <= k.rx; ++dx) {
          const int tx = x + dx;
          // Only a full 7 ends the work on a target; a cell with fewer bits may still gain another
          // channel from this pixel.
          if (tx < 0 || tx >= w || reach[cell(tx, ty)] == 7) continue;
          const std::uint8_t* kp = krow + static_cast<std::ptrdiff_t>(k.rx + dx) * 3;
          for (int c = 0; c < 3; ++c)
            if (kp[c] != 0 && (lit >> c & 1u) != 0) reach[cell(tx, ty)] |= static_cast<std::uint8_t>(1u << c);
        }
      }
    }
  }
  for (int y = 0; y < h; ++y) {
    if (pass2_row()) return false;
    for (int x = 0; x < w; ++x) {
      std::uint8_t* out = dst.at(x, y);
      const unsigned bits = reach[cell(x, y)];
      if (bits == 0) {
        std::memcpy(out, src.at(x, y), 3);
        continue;
      }
      blend(
          src, k, t, x, y, bits, [&](int nx, int ny, int c) { return src.at(nx, ny)[c] >= threshold; }, out);
    }
  }
  return true;
}

}  // namespace tessera::effect

namespace tessera {
namespace {

// The mask as a plane: 0 black, 1 another colour, 2 pure white.
void mask_plane(ConstPixelView mask, std::uint8_t* plane) {
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      const std::uint8_t* p = mask.at(x, y);
      plane[static_cast<std::ptrdiff_t>(y) * mask.width + x] = effect::is_black(p) ? 0 : effect::is_white(p) ? 2 : 1;
    }
}

// The kernel screen's checks: -1 when it names no screen, -2 when it is
// narrower or lower than 3 pixels, -1 when it is a palette screen.
std::int32_t halo_kernel(HostInfo* host, std::int32_t id, effect::HaloKernel& k) {
  const ScreenRecord* s = host->GetScreen(id);
  if (s == nullptr) return kUnsuitable;
  // The integer halves set the minimum size: a side of 2 gives 0 and is refused, 3 and 4 both give
  // 1. Size is tested before the palette, so a palette screen that is too small reports the size
  // mismatch. k is usable only after kDone.
  k.rx = (s->width - 1) / 2;
  k.ry = (s->height - 1) / 2;
  if (k.rx <= 0 || k.ry <= 0) return kSizeMismatch;
  if (s->palette_mode == 1) return kUnsuitable;
  k.pixels = as_const(pixels_of(*s));
  return kDone;
}

}  // namespace

std::int32_t Effect_Gaussian(HostInfo* host) {
  // The source is looked up right after its id: the rectangle's size
  // defaults to its size.
  auto a = fetch_params_through<kEffectGaussianParams, "source">(host);
  ScreenRecord* source = host->GetScreen(a.i<"source">());
  fetch_params_after<"source">(host, a, source);
  const Frame f = filter_prologue(host, Prologue{a.i<"source">(), kCheckStandard, std::nullopt, source});
  // The mask is looked up after the active screen, also when its id is 0
  // (no mask), before any check.
  ScreenRecord* const mask_record = host->GetScreen(a.i<"mask">());
  if (f.status != kDone) return f.status;
  const int w = f.source->width, h = f.source->height;
  const ScreenRecord* mask = nullptr;
  if (a.i<"mask">() != 0) {
    mask = mask_record;
    if (const std::int32_t s = effect::check_third_screen(mask, true, w, h); s != kDone) return s;
  }
  const std::int32_t x0 = a.i<"x">() >= 0 && a.i<"x">() < w ? a.i<"x">() : 0;
  const std::int32_t y0 = a.i<"y">() >= 0 && a.i<"y">() < h ? a.i<"y">() : 0;
  // A size may equal the whole side, and 0 is kept: it makes the rectangle empty, so the result is
  // a plain copy of the source.
  const std::int32_t rw = a.i<"width">() >= 0 && a.i<"width">() <= w ? a.i<"width">() : w;
  const std::int32_t rh = a.i<"height">() >= 0 && a.i<"height">() <= h ? a.i<"height">() : h;
  effect::GaussianSettings s;
  s.sigma = filter::gauss_sigma(a.i<"sigma">());
  s.radius = a.clamped<"radius">();
  s.x0 = x0;
  // The sum is compared in 64 bits so that it cannot overflow. With w = 100, x0 = 80 and rw = 50
  // it is 130, and the edge is cut to 100.
  s.x1 = static_cast<int>(std::int64_t{x0} + rw < w ? x0 + rw : w);
  const int bottom = static_cast<int>(std::int64_t{y0} + rh < h ? y0 + rh : h);  // picture rows y0..bottom − 1
  // Rows counted from the top become memory rows, which run from the bottom up: h = 100, y0 = 10
  // and rh = 30 give bottom = 40 and memory rows 60 to 89.
  s.y0 = h - bottom;
  s.y1 = h - y0;
  s.soften_white = a.i<"soften">() != 0;
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const PixelView dst = f.dst();
  {
    // A mask that is the active screen is read as it was before the copy.
    WorkBlock<std::uint8_t> plane;
    const bool mask_is_target = mask == f.target;
    if (mask != nullptr && mask_is_target) {
      plane = work_alloc<std::uint8_t>(pixels);
      if (!plane) return kNoMemory;
      mask_plane(as_const(pixels_of(*mask)), plane.data());
    }
    // When the source is the target the picture is already in place, and memcpy must not be given
    // overlapping ranges.
    if (f.source != f.target) std::memcpy(dst.data, f.src().data, dst.bytes());
    if (mask != nullptr && !mask_is_target) {
      plane = work_alloc<std::uint8_t>(pixels);
      if (!plane) return kNoMemory;
      mask_plane(as_const(pixels_of(*mask)), plane.data());
    }
    WorkBlock<std::uint8_t> inter = work_alloc<std::uint8_t>(dst.bytes());
    if (!inter) return kNoMemory;
    // The last argument is the largest distance between two pixels of one row or column, 99 for a
    // 100 x 60 picture.
    const filter::GaussTable t = filter::gauss_table(s.sigma, s.radius, (w > h ? w : h) - 1);
    if (!t) return kNoMemory;
    WorkBlock<double> sums = work_alloc<double>(static_cast<std::size_t>(w > h ? w : h));
    if (!sums) return kNoMemory;
    effect::effect_gaussian(as_const(f.src()), dst, mask != nullptr ? plane.data() : nullptr, s, t, inter.data(),
                            sums.data());
  }
  Screen_Repaint(*f.target);
  return kDone;
}

std::int32_t Effect_Halo(HostInfo* host) {
  const auto a = fetch_params<kEffectHaloParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  effect::HaloKernel k;
  if (const std::int32_t s = halo_kernel(host, a.i<"kernel">(), k); s != kDone) return s;
  const PixelView dst = f.dst();
  const std::size_t pixels = static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height);
  WorkBlock<std::uint8_t> bright = work_alloc<std::uint8_t>(pixels);
  if (!bright) return kNoMemory;
  WorkBlock<std::uint8_t> reach = work_alloc<std::uint8_t>(pixels);
  if (!reach) return kNoMemory;
  const effect::LightTable t = effect::light_table(a.clamped<"strength">());
  effect::EscapeProgress pass1{handle_from_script(a.i<"progress">()), false};
  effect::EscapeProgress pass2{handle_from_script(a.i<"progress">()), true};
  // An amount of 50 gives the threshold 205; 0 lets only a brightness of 255 spread, and 255 gives
  // the threshold 0, at which every pixel spreads.
  if (!effect::halo(as_const(f.src()), dst, k, 255 - a.clamped<"amount">(), a.i<"mode">(), t, bright.data(),
                    reach.data(), pass1.hook(), pass2.hook()))
    return kEscaped;
  // No repaint: the window shows the result at the script's next redraw.
  return kDone;
}

std::int32_t Effect_Halo_RGB(HostInfo* host) {
  const auto a = fetch_params<kEffectHaloRgbParams>(host);
  const Frame f = filter_prologue(host, a.i<"source">(), kCheckStandard | kCheckNotActive);
  if (f.status != kDone) return f.status;
  effect::HaloKernel k;
  if (const std::int32_t s = halo_kernel(host, a.i<"kernel">(), k); s != kDone) return s;
  const PixelView dst = f.dst();
  {
    WorkBlock<std::uint8_t> reach =
        work_alloc<std::uint8_t>(static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.height));
    if (!reach) return kNoMemory;
    const effect::LightTable t = effect::light_table(a.clamped<"strength">());
    effect::EscapeProgress pass1{handle_from_script(a.i<"progress">()), false};
    effect::EscapeProgress pass2{handle_from_script(a.i<"progress">()), true};
    if (!effect::halo_rgb(as_const(f.src()), dst, k, 255 - a.clamped<"amount">(), t, reach.data(), pass1.hook(),
                          pass2.hook()))
      return kEscaped;
  }
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace tessera
