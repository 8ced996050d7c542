// Text output into script variables: finding the current end of a text
// within its known capacity, and appending at a tracked end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/frame.hpp"

namespace tessera {

// Length of the text a variable holds: bytes before the first NUL. With a
// known capacity the NUL must lie within it (nullopt otherwise).
inline std::optional<std::size_t> text_length(const Var& v) {
  if (!v.capacity_known()) return std::strlen(v.text());
  const void* nul = std::memchr(v.data, 0, static_cast<std::size_t>(v.capacity));
  if (nul == nullptr) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const char*>(nul) - v.text());
}

// Appends at a tracked end; the caller has checked that everything fits.
struct TextSink {
  char* base = nullptr;
  std::size_t end = 0;

  void append(const char* s, std::size_t n) {
    if (n == 0) return;  // an empty text may have no address
    std::memcpy(base + end, s, n);
    end += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void put(char c) { base[end++] = c; }
  void terminate() { base[end] = '\0'; }
};

}  // namespace tessera
