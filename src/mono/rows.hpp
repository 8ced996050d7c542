// Parameter rows the monochrome commands share beyond the common rows of
// host/params.hpp, with one wording each.
#pragma once

#include "host/params.hpp"

namespace tessera {

// The two-colour commands fill the target with the light colour before they
// read the source, so a source that is the active screen reads the filled
// picture and gives a uniform result.
inline constexpr ParamDesc kFilledSourceParam{
    Fetch::IntOr, Role::SourceScreen, 3, "source",
    "source screen id; may be the active screen, which is read after the fill and gives a uniform result"};
inline constexpr ParamDesc kFillLightParam{Fetch::IntOr, Role::Colour, 0xFFFFFF, "light",
                                           "light colour 0xRRGGBB, filled in before the source is read"};
inline constexpr ParamDesc kFillDarkParam{Fetch::IntOr, Role::Colour, 0, "dark",
                                          "dark colour 0xRRGGBB, painted over the fill where the pixel is dark"};

// The block grid of the discriminant thresholds. The clamp depends on the
// picture, so it stays in the code (clamp_block_count).
inline constexpr ParamDesc kBlocksParam{Fetch::IntOr, Role::Count, 0, "blocks",
                                        "block count n: n x n blocks with their own thresholds; clamped to "
                                        "1..min(W, H)"};

// The window of the window rules.
inline constexpr ParamDesc kWindowRadiusParam{
    Fetch::IntOr, Role::Radius, 0, "radius",
    "window radius r, window (2r + 1) x (2r + 1); 0 or less, or one covering the picture: the whole picture"};

}  // namespace tessera
