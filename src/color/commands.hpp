// Colour-tool commands.
#pragma once

#include <cstdint>
#include <limits>

#include <tessera/abi.h>

#include "host/frame.hpp"

namespace tessera {

// The HLS colour rows HLS_to_RGB and HLS_Color share. The clamps are those
// of the conversion (hls_to_rgb): percent 100 is the fraction 1 exactly.
inline constexpr ParamDesc kHlsHueParam{Fetch::IntOr, Role::Amount, 0, "hue", "hue in degrees; any value"};
inline constexpr ParamDesc kHlsLightnessParam{
    Fetch::IntOr, Role::Amount, 0, "lightness", "lightness in percent; clamped to 0..100", Range{0, 100}};
inline constexpr ParamDesc kHlsSaturationParam{Fetch::IntOr,
                                               Role::Amount,
                                               0,
                                               "saturation",
                                               "saturation in percent; above 100 acts as 100; 0 or less: gray",
                                               Range{std::numeric_limits<std::int32_t>::min(), 100}};

inline constexpr ParamDesc kGetColorParams[] = {
    kSourceNotActiveParam,
    {Fetch::IntOr, Role::Option, 0, "mode",
     "colour mode: 1 (16 levels), 216 (6 levels), 2, 4, 8 to 13 (bit counts), 3, 5, 6, 7 (equal steps); any "
     "other value copies colours unchanged"},
    {Fetch::IntOr, Role::Option, 0, "method", "dither method: 1 ordered, 2 error diffusion, any other value plain"},
    {Fetch::Variable, Role::MapOutput, 0, "colours",
     "integer array of at least width x height elements; receives the reduced colours, column-major, top row first"},
};

inline constexpr ParamDesc kHlsControlParams[] = {
    kSourceParam,
    {Fetch::IntOr, Role::Amount, 0, "hue", "hue shift in degrees, added to every hue; any value"},
    {Fetch::IntOr, Role::Amount, 0, "lightness",
     "lightness change in percent: positive moves towards white, negative towards black; -100..100"},
    {Fetch::IntOr, Role::Amount, 0, "saturation",
     "saturation change in percent (S times 1 + value / 100); -100 or below: gray"},
    {Fetch::IntOr, Role::Option, 0, "invert",
     "non-zero replaces the lightness L by 1 - L and ignores the lightness change"},
};

inline constexpr ParamDesc kHlsToRgbParams[] = {
    kHlsHueParam,
    kHlsLightnessParam,
    kHlsSaturationParam,
    {Fetch::Variable, Role::MapOutput, 0, "red", "integer variable whose first element receives red (0..255)"},
    {Fetch::Variable, Role::MapOutput, 0, "green", "integer variable whose first element receives green (0..255)"},
    {Fetch::Variable, Role::MapOutput, 0, "blue", "integer variable whose first element receives blue (0..255)"},
};

inline constexpr ParamDesc kHlsColorParams[] = {
    kHlsHueParam,
    kHlsLightnessParam,
    kHlsSaturationParam,
};

inline constexpr ParamDesc kHsvColorParams[] = {
    {Fetch::IntOr, Role::Amount, 0, "hue", "hue 0..191 (six sectors of 32); any value, wrapped modulo 192"},
    {Fetch::IntOr, Role::Amount, 0, "saturation", "saturation 0..255; only the low 8 bits are used"},
    {Fetch::IntOr, Role::Amount, 0, "value", "value 0..255; only the low 8 bits are used"},
};

inline constexpr ParamDesc kRgbColorMixingParams[] = {
    {Fetch::Int, Role::Size, 0, "band", "band height h in rows; 1 or more, and 3h at most the picture height"},
};

// Reduces the source's colours into the active screen and a colour map; no repaint.
std::int32_t Get_Color(HostInfo* host);
// Adjusts hue, saturation and lightness of the source into the active screen.
std::int32_t HLS_Control(HostInfo* host);
// Converts one HLS colour; stores red, green, blue and returns the negated packed colour.
std::int32_t HLS_to_RGB(HostInfo* host);
// Makes one HLS colour the active screen's current colour.
std::int32_t HLS_Color(HostInfo* host);
// Makes one HSV colour the active screen's current colour.
std::int32_t HSV_Color(HostInfo* host);
// Merges three bands of the active screen channel by channel into the upper band.
std::int32_t RGB_Color_Mixing(HostInfo* host);

}  // namespace tessera
