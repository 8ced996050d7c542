// Status values as C++ constants: the values of TesseraStatus.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

namespace tessera {

inline constexpr int32_t kDone = TESSERA_DONE;
inline constexpr int32_t kUnsuitable = TESSERA_UNSUITABLE;
inline constexpr int32_t kSizeMismatch = TESSERA_SIZE_MISMATCH;
inline constexpr int32_t kNoMemory = TESSERA_NO_MEMORY;
inline constexpr int32_t kSourceIsActive = TESSERA_SOURCE_IS_ACTIVE;
inline constexpr int32_t kSizeBelowOne = TESSERA_SIZE_BELOW_ONE;
inline constexpr int32_t kEscaped = TESSERA_ESCAPED;

// A short English meaning of a status value, for messages.
const char* status_meaning(int32_t status);

}  // namespace tessera
