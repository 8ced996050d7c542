// Pictures encoded as JPEG for the tests, with libjpeg.
#pragma once

#include <cstdint>
#include <vector>

namespace tessera::test {

// Encodes width x height colour values (0xRRGGBB, top row first) at quality
// 100 without chroma subsampling; grey pictures use the green byte of each
// colour.
std::vector<std::uint8_t> jpeg_bytes(int width, int height, bool grey, const std::vector<std::uint32_t>& rgb);

}  // namespace tessera::test
