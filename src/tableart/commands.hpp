// Table-art commands.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/frame.hpp"

namespace tessera {

inline constexpr FieldDesc kConvertTableArtDirectFields[] = {
    {"source", "source screen id"},
    {"columns", "pixels of each row converted, from the left edge; 1..width"},
    {"rows", "pixel rows converted, from the bottom; 1..height, or <= 0 for the document tail only"},
    {"filler", "cell filler: 1 line break, 2 non-breaking space, 3 empty nested table, other nothing"},
    {"border", "with filler 3: non-zero adds border=\"0\" to the nested table"},
    {"progress", "progress window handle, stepped after each row"},
};

inline constexpr ParamDesc kConvertTableArtDirectParams[] = {
    {Fetch::Variable, 0, "params", "parameter array of six integers", kConvertTableArtDirectFields},
    {Fetch::Variable, 0, "scratch", "scratch text; holds the document tail afterwards"},
    {Fetch::Variable, 0, "output", "output text; the rows and the tail are appended to it"},
};

std::int32_t Convert_TableArt_Direct(HostInfo* host);

}  // namespace tessera
