// Chrome tone curves: the gray level passes through a zigzag or sine curve
// before the two-colour ramp.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "mono/gray.hpp"

namespace tessera::mono {

using ToneCurve = LevelMap;

// Fold count of a zigzag curve number p: k = (p − 1) mod 16 with the sign of
// p − 1; s = k + 2 for k in 1..15, otherwise 2.
int chrome_folds(std::int32_t p);

// The zigzag of fold count s (2..17): the levels grouped by level mod s,
// groups laid out in the order r = 0, 1, ..., s − 1 (for s = 6: 0, 5, 2, 1,
// 4, 3), alternately rising and falling; curve[v] is the v-th level.
ToneCurve chrome_zigzag(int folds);

// The sine curve of frequency f (negative taken as 0), in double precision:
// a = f + 1, m = 0.703125 a, q = 127.5 / a;
// curve[i] = trunc(clamp(127.5 sin((i − q) m × π/180) + 128, 0, 255)).
ToneCurve chrome_sine(std::int32_t frequency);

}  // namespace tessera::mono

namespace tessera {

inline constexpr ParamDesc kMonoChromeParams[] = {
    kSourceParam,
    kLightParam,
    kDarkParam,
    kGrayModeParam,
    {Fetch::IntOr, Role::Option, 1, "curve", "zigzag curve 1..16 with 2..17 folds, repeating every 16; <= 0 as 1",
     kAtLeastOne},
};

inline constexpr ParamDesc kMonoChromeSineParams[] = {
    kSourceParam,
    kLightParam,
    kDarkParam,
    kGrayModeParam,
    {Fetch::IntOr, Role::Count, 1, "frequency", "f + 1 half-waves of the sine over the levels; negative taken as 0",
     kNonNegative},
};

std::int32_t Mono_Chrome(HostInfo* host);
std::int32_t Mono_Chrome_Sine(HostInfo* host);

}  // namespace tessera
