// Parameter rows the effect commands share beyond the common rows of
// host/params.hpp, with one wording each.
#pragma once

#include "host/params.hpp"

namespace tessera {

inline constexpr ParamDesc kPosteriseParam(std::int32_t fallback) {
  return {Fetch::IntOr, Role::Level, fallback, "posterise",
          "posterise level: 0 none; 1..8 round each channel to a multiple of 2^L, minus 1; other values minus 1"};
}

inline constexpr ParamDesc kLightStrengthParam{
    Fetch::IntOr,
    Role::Amount,
    20,
    "strength",
    "light strength s in thousandths, light base 1 + s / 1000; below 1 taken as 1",
    kAtLeastOne};

}  // namespace tessera
