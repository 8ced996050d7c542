// The sample picture that ships inside the tool (assets/sample.png).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessera::cli {

extern const std::uint8_t sample_picture[];
extern const std::size_t sample_picture_size;

inline std::span<const std::uint8_t> sample_png() { return {sample_picture, sample_picture_size}; }

}  // namespace tessera::cli
