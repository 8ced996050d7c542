// The colour mode numbers of the mode table (find_colour_mode), in the order
// the table lists them: what colour reduction and direct font art reduce by.
// 0, which keeps colours exact, is none of them.
#pragma once

#include <cstdint>

namespace tessera::color {

inline constexpr std::int32_t kColourModeNumbers[] = {1, 216, 2, 4, 8, 9, 10, 11, 12, 13, 3, 5, 6, 7};

}  // namespace tessera::color
