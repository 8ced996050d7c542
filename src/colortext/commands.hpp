// Colour text commands: colour names, three-digit shorthand, colour codes.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/text_rows.hpp"

namespace tessera {

inline constexpr ParamDesc kColorNameParams[] = {
    {Fetch::Int, Role::Option, 0, "name_mode", kNameModeMeaning},
    {Fetch::Int, Role::Option, 0, "prefix_choice", "1 an empty prefix, any other value \"#\""},
    {Fetch::Variable, Role::TextOutput, 0, "colour",
     "colour text of six lowercase digits; may be overwritten with a name"},
    {Fetch::Variable, Role::TextOutput, 0, "prefix", "receives \"#\" or \"\"; emptied when a name is written"},
};

inline constexpr ParamDesc kRRGGBBToRGBParams[] = {
    {Fetch::Int, Role::Option, 0, "name_mode", "non-zero keeps ff0000 for the name \"red\""},
    {Fetch::Variable, Role::TextOutput, 0, "colour", "colour text; overwritten with its three-digit form"},
};

inline constexpr ParamDesc kColorCodeParams[] = {
    {Fetch::Variable, Role::TextOutput, 0, "name", "colour name; overwritten with its six digits when known (7 bytes)"},
    {Fetch::IntOr, Role::Option, 0, "mode",
     "1 every CSS colour keyword; other values only the names of at most six letters"},
};

// -1: the prefix was emptied by a name; 0: no name, or refused.
std::int32_t Color_Name(HostInfo* host);
// -1: the text was shortened; 0: not, or refused.
std::int32_t RRGGBB_to_RGB(HostInfo* host);
// -1: the name was replaced by its digits; 0: not found, or refused.
std::int32_t Color_Code(HostInfo* host);

}  // namespace tessera
