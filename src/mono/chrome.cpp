/*
 * Builds a 256-entry tone curve, either a zigzag or a sine, and paints the source picture through
 * it in two colours. Each command reads its parameters and computes its curve first, then hands
 * both to one shared painter. That painter checks the frame, prepares the light-to-dark ramp,
 * paints and repaints the target.
 */
#include "mono/chrome.hpp"

#include <cmath>

#include "host/screen.hpp"
#include "mono/grayscale.hpp"

namespace tessera::mono {

int chrome_folds(std::int32_t p) {
  // In 64 bits so that p − 1 does not wrap for the smallest p.
  const std::int64_t k = (std::int64_t{p} - 1) % 16;
  // A negative remainder also lands on 2: p = 0 gives k = -1. p = 16 gives 17 folds, and p = 17
  // starts again at 2.
  return k >= 1 ? static_cast<int>(k) + 2 : 2;
}

ToneCurve chrome_zigzag(int folds) {
  static constexpr int kSixFoldOrder[] = {0, 5, 2, 1, 4, 3};
  ToneCurve curve{};
  int v = 0;
  for (int g = 0; g < folds; ++g) {
    const int r = folds == 6 ? kSixFoldOrder[g] : g;
    if (g % 2 == 0) {
      // Each remainder r is visited once, so v ends at exactly 256 and stays inside the curve.
      for (int level = r; level < 256; level += folds) curve[v++] = static_cast<std::uint8_t>(level);
    } else {
      // The highest level with remainder r: for 3 folds and r = 1, 1 + 254 / 3 * 3 = 253.
      const int top = r + (255 - r) / folds * folds;
      for (int level = top; level >= r; level -= folds) curve[v++] = static_cast<std::uint8_t>(level);
    }
  }
  return curve;
}

ToneCurve chrome_sine(std::int32_t frequency) {
  // The addition is done in double, so the largest frequency does not overflow.
  const double a = static_cast<double>(frequency < 0 ? 0 : frequency) + 1;
  const double m = a * 0.703125;
  // q * m is about 89.65 degrees for every a, so level 0 starts near the trough.
  const double q = 127.5 / a;
  ToneCurve curve{};
  for (int i = 0; i < 256; ++i) {
    const double t = (i - q) * m * 0.017453292519943295;
    double y = 127.5 * std::sin(t) + 128;
    if (y < 0) y = 0;
    if (y > 255) y = 255;
    curve[i] = static_cast<std::uint8_t>(y);
  }
  return curve;
}

}  // namespace tessera::mono

namespace tessera {
namespace {

// The shared front: gray levels through the curve, then the ramp.
template <typename Params>
std::int32_t paint_tone_curve(HostInfo* host, const Params& a, const mono::ToneCurve& curve) {
  const Frame f = filter_prologue(host, a.template i<"source">(), kCheckStandard);
  if (f.status != kDone) return f.status;
  const mono::RampPaint ramp = mono::prepare_ramp(static_cast<std::uint32_t>(a.template i<"light">()),
                                                  static_cast<std::uint32_t>(a.template i<"dark">()));
  mono::paint_gray_ramp(as_const(f.src()), f.dst(), mono::gray_mode(a.template i<"mode">()), &curve, ramp);
  Screen_Repaint(*f.target);
  return kDone;
}

}  // namespace

std::int32_t Mono_Chrome(HostInfo* host) {
  const auto a = fetch_params<kMonoChromeParams>(host);
  return paint_tone_curve(host, a, mono::chrome_zigzag(mono::chrome_folds(a.clamped<"curve">())));
}

std::int32_t Mono_Chrome_Sine(HostInfo* host) {
  const auto a = fetch_params<kMonoChromeSineParams>(host);
  return paint_tone_curve(host, a, mono::chrome_sine(a.clamped<"frequency">()));
}

}  // namespace tessera
