/*
 * Draws black and white patterns along the sides of a rectangle, directly into a screen's pixels.
 * Each command finds the screen, fetches and checks its parameters, then hands a pixel view to its
 * drawing function. That function treats a side as numbered steps: walk_side skips the steps
 * outside the picture and put drops pixels whose fixed row or column lies outside. Colour follows
 * from the step number, not from pixels already drawn, so clipping does not shift a pattern and no
 * state is kept between calls.
 */
#include "draw/frames.hpp"

#include <algorithm>

#include "host/aliasing.hpp"
#include "host/frame.hpp"
#include "host/screen.hpp"

namespace tessera::draw {
namespace {

constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

// Coordinates stay 64-bit until the bounds check has passed; only then is the narrowing of y to
// int lossless. A pixel takes three bytes.
void put(PixelView v, std::int64_t x, std::int64_t y, bool white) {
  if (x < 0 || y < 0 || x >= v.width || y >= v.height) return;
  put_pixel_rgb(v.row_from_top(static_cast<int>(y)) + 3 * x, white ? kWhite : kBlack);
}

// The steps i = 0..last of a side that runs from `from` by `dir` (+1 or −1),
// limited to those whose coordinate lies in 0..size − 1.
template <typename Step>
void walk_side(std::int64_t from, std::int64_t dir, std::int64_t last, std::int64_t size, Step&& step) {
  // The range is cut before the loop, so a side reaching far outside costs nothing extra. With
  // from = −2, dir = 1, last = 5 and size = 3, lo is 2 and hi is 4: steps 2..4 land on 0..2 and
  // keep their original numbers. A side wholly outside gives lo > hi and no steps.
  std::int64_t lo = 0, hi = last;
  if (dir > 0) {
    lo = std::max(lo, -from);
    hi = std::min(hi, size - 1 - from);
  } else {
    lo = std::max(lo, from - (size - 1));
    hi = std::min(hi, from);
  }
  for (std::int64_t i = lo; i <= hi; ++i) step(i, from + dir * i);
}

}  // namespace

std::int32_t side_length(std::int32_t a, std::int32_t b) {
  // Widened first, since the difference of two 32-bit values can need 33 bits. Corners 3 and 7
  // give 5, equal corners give 1.
  const std::int64_t d = std::int64_t{b} - a;
  return static_cast<std::int32_t>(std::min<std::int64_t>((d < 0 ? -d : d) + 1, INT32_MAX));
}

void one_dot_frame(PixelView v, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  // Equal coordinates take direction −1 with a last step of 0, so the side is a single black
  // pixel.
  const std::int64_t dx = x2 >= x1 ? -1 : 1, dy = y2 >= y1 ? -1 : 1;
  const std::int64_t nx = (x2 >= x1 ? std::int64_t{x2} - x1 : std::int64_t{x1} - x2);
  const std::int64_t ny = (y2 >= y1 ? std::int64_t{y2} - y1 : std::int64_t{y1} - y2);
  walk_side(x2, dx, nx, v.width, [&](std::int64_t i, std::int64_t x) {
    put(v, x, y1, i % 2 != 0);
    put(v, x, y2, i % 2 != 0);
  });
  walk_side(y2, dy, ny, v.height, [&](std::int64_t i, std::int64_t y) {
    put(v, x2, y, i % 2 != 0);
    put(v, x1, y, i % 2 != 0);
  });
}

// Computes the counter directly from j, so clipped pixels need not be stepped through. dash must
// be at least 1, or the remainder would divide by zero. With dash 3 and phase −2 the counter runs
// −2..2 for five white pixels, then 3..5 for three black, and restarts at 0.
bool dash_white(std::int64_t dash, std::int64_t phase, std::int64_t j) {
  const std::int64_t period = 2 * dash;
  const std::int64_t start = phase > period - 1 ? 0 : phase;  // the first pixel's counter
  std::int64_t q = start + j;
  // Up to 2L − 1 the counter runs on; past it, it restarts at 0 every 2L.
  if (q > period - 1) q = (q - period) % period;
  return q < dash;
}

void animation_dot_frame(PixelView v, std::int32_t dash, std::int32_t phase, std::int32_t x1, std::int32_t y1,
                         std::int32_t x2, std::int32_t y2) {
  const auto colour = [&](std::int64_t j) { return dash_white(dash, phase, j); };
  const std::int64_t across = std::int64_t{x2} - x1, down = std::int64_t{y2} - y1;
  // Path one: the top side, then the right side.
  std::int64_t j0 = 0;
  if (x1 < x2) {
    // Stops one short of x2, because the right side starts with that corner; j0 then carries the
    // count on by the full unclipped length.
    walk_side(x1, 1, across - 1, v.width, [&](std::int64_t i, std::int64_t x) { put(v, x, y1, colour(i)); });
    j0 = across;
  }
  if (y1 <= y2)
    walk_side(y1, 1, down, v.height, [&](std::int64_t i, std::int64_t y) { put(v, x2, y, colour(j0 + i)); });
  // Path two, the counter back at the phase: the left side, then the bottom.
  j0 = 0;
  if (y1 < y2) {
    walk_side(y1, 1, down - 1, v.height, [&](std::int64_t i, std::int64_t y) { put(v, x1, y, colour(i)); });
    j0 = down;
  }
  // When both paths reach (x2, y2) they do so at the same number, across + down, so this overwrite
  // keeps the corner's colour.
  if (x1 <= x2)
    walk_side(x1, 1, across, v.width, [&](std::int64_t i, std::int64_t x) { put(v, x, y2, colour(j0 + i)); });
}

}  // namespace tessera::draw

namespace tessera {

// The active screen is looked up before the fetches: the far corner's
// defaults follow its size.
std::int32_t Draw_1dotFrame(HostInfo* host) {
  ScreenRecord* s = host->GetScreen(active_screen_id(host));
  const auto a = fetch_params<kDraw1dotFrameParams>(host, s);
  // Tested before the null screen, so a runtime error takes precedence over kUnsuitable.
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kUnsuitable;
  if (s == nullptr || s->palette_mode == 1) return kUnsuitable;
  const Var& width_out = a.v<"width_out">();
  const Var& height_out = a.v<"height_out">();
  // Both outputs are checked before drawing, so a refusal leaves the picture untouched.
  for (const Var* v : {&width_out, &height_out})
    if (v->data == nullptr || !v->is_int_array() || !v->holds_ints(1)) return kUnsuitable;
  const std::int32_t x1 = a.i<"x1">(), y1 = a.i<"y1">(), x2 = a.i<"x2">(), y2 = a.i<"y2">();
  draw::one_dot_frame(pixels_of(*s), x1, y1, x2, y2);
  width_out.ints()[0] = draw::side_length(x1, x2);
  height_out.ints()[0] = draw::side_length(y1, y2);
  return kDone;
}

std::int32_t Draw_Animation_DotFrame(HostInfo* host) {
  ScreenRecord* s = host->GetScreen(active_screen_id(host));
  const auto a = fetch_params<kDrawAnimationDotFrameParams>(host, s);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (s == nullptr || s->palette_mode == 1) return kUnsuitable;
  // The clamped dash keeps dash_white's divisor above zero; the phase is passed as it is, negative
  // values included.
  draw::animation_dot_frame(pixels_of(*s), a.clamped<"dash">(), a.i<"phase">(), a.i<"x1">(), a.i<"y1">(), a.i<"x2">(),
                            a.i<"y2">());
  return kDone;
}

}  // namespace tessera
