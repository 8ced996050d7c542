// Element-wise minimum and maximum of byte rows, vectorised per instruction
// set (chosen at run time): acc[j] = min(acc[j], b[j]) or max.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessera::filter {

void min_bytes(std::uint8_t* acc, const std::uint8_t* b, std::size_t n);
void max_bytes(std::uint8_t* acc, const std::uint8_t* b, std::size_t n);

}  // namespace tessera::filter
