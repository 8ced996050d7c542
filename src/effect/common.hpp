// Pieces the effect commands share: posterising, storing a double as a byte,
// the checks of a third screen (a mask, kernel, sheet or depth screen), the
// per-row steps of their loops, and the light domain of the glow and focus
// blur: the table of b^v and the weighted log mean.
#pragma once

#include <cmath>
#include <cstdint>

#include <tessera/abi.h>

#include "host/row_hook.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"

namespace tessera::effect {

// Posterising a channel mean m (0..255) with level L: 0 keeps m; 1..8 round m
// to the nearest multiple of 2^L (halves up) and subtract 1; any other level
// subtracts 1. Negative results are 0.
inline int posterise(int m, std::int32_t level) {
  int v = m;
  if (level >= 1 && level <= 8) {
    v = ((m + (1 << (level - 1))) >> level << level) - 1;
  } else if (level != 0) {
    v = m - 1;
  }
  return v < 0 ? 0 : v;
}

// A double stored as a byte: clamped to 0..255 (NaN as 0), then truncated.
inline std::uint8_t store_byte(double v) {
  if (!(v > 0)) return 0;
  if (v > 255) return 255;
  return static_cast<std::uint8_t>(v);
}

// Whether a pixel (blue, green, red) is black, or pure white.
inline bool is_black(const std::uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }
inline bool is_white(const std::uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// The checks of a third screen, in their order: -1 when it names no screen,
// -2 when its width or then its height differs from width x height (when
// sized), -1 when it is a palette screen (it is read 3 bytes a pixel).
inline std::int32_t check_third_screen(const ScreenRecord* s, bool sized, int width, int height) {
  if (s == nullptr) return kUnsuitable;
  if (sized && (s->width != width || s->height != height)) return kSizeMismatch;
  if (s->palette_mode == 1) return kUnsuitable;
  return kDone;
}

// Per-row steps, as row hooks.
// The plain Escape test (stop), then a progress step, then, when asked, the
// yield.
struct EscapeProgress {
  TesseraHandle progress = nullptr;
  bool yield = false;

  static bool run(void* self) {
    const auto* s = static_cast<const EscapeProgress*>(self);
    if (escape_pressed()) return true;
    progress_step(s->progress);
    if (s->yield) yield_row();
    return false;
  }
  RowHook hook() { return RowHook{&EscapeProgress::run, this}; }
};

// A progress step, then, when asked, the yield; never stops.
struct ProgressYield {
  TesseraHandle progress = nullptr;
  bool yield = false;

  static bool run(void* self) {
    const auto* s = static_cast<const ProgressYield*>(self);
    progress_step(s->progress);
    if (s->yield) yield_row();
    return false;
  }
  RowHook hook() { return RowHook{&ProgressYield::run, this}; }
};

// The Escape test restricted to a window (null: never), then the yield.
struct ForegroundEscapeYield {
  TesseraHandle window = nullptr;

  static bool run(void* self) {
    if (escape_pressed_in(static_cast<const ForegroundEscapeYield*>(self)->window)) return true;
    yield_row();
    return false;
  }
  RowHook hook() { return RowHook{&ForegroundEscapeYield::run, this}; }
};

// The light domain: P[v] = b^v (v = 0..255, by the power function) and
// L = ln b, with b = 1 + s × 0.001 and s the strength in thousandths (below 1
// taken as 1). When P[255] is not finite (s above about 15000) the log means
// are taken in a scaled form, with Q[d] = b^(−d): a mean of b^v over values up
// to vmax is b^vmax times a mean of Q[vmax − v], so nothing overflows.
struct LightTable {
  double p[256];
  double q[256];
  double l = 0;
  bool finite = true;
};
LightTable light_table(std::int32_t strength);

// The weighted log mean of one channel over contributions (weight K, value u):
// N = Σ K, A = Σ K × P[u] in the order added; ln(A / N) / L stored as a byte,
// or the fallback when N is 0. Contributions of weight 0 add nothing. When
// every contribution of non-zero weight has the same value, that value is the
// result exactly.
struct LogMean {
  double a = 0;
  std::int64_t n = 0;
  int first = -1;
  int top = 0;
  bool flat = true;

  void add(const LightTable& t, int k, int u) {
    if (k == 0) return;
    n += k;
    if (first < 0) first = u;
    flat = flat && u == first;
    if (u > top) top = u;
    a += k * t.p[u];
  }
  // The result when the table is finite or the mean is flat or empty; the
  // scaled form needs a second visit (add_scaled into a fresh sum).
  bool done_without_scaling(const LightTable& t) const { return n == 0 || flat || t.finite; }
  int result(const LightTable& t, int fallback) const {
    if (n == 0) return fallback;
    if (flat) return first;
    return store_byte(std::log(a / static_cast<double>(n)) / t.l);
  }
  void add_scaled(const LightTable& t, int k, int u, double& scaled) const {
    if (k != 0) scaled += k * t.q[top - u];
  }
  int scaled_result(const LightTable& t, double scaled) const {
    return store_byte(top + std::log(scaled / static_cast<double>(n)) / t.l);
  }
};

}  // namespace tessera::effect
