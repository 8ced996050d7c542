// Texts and integer arrays of script variables: finding the current end of a
// text within its known capacity, appending at a tracked end, the views the
// text writers read their inputs through, and decimal lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/frame.hpp"

namespace tessera {

// Length of a text: bytes before the first NUL. With a known capacity
// (capacity >= 0) the NUL must lie within it (nullopt otherwise).
inline std::optional<std::size_t> text_length(const char* data, std::int64_t capacity) {
  if (capacity < 0) return std::strlen(data);
  const void* nul = std::memchr(data, 0, static_cast<std::size_t>(capacity));
  if (nul == nullptr) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const char*>(nul) - data);
}

// Length of the text a variable holds.
inline std::optional<std::size_t> text_length(const Var& v) { return text_length(v.text(), v.capacity); }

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

// An integer array of the script: its elements and how many of them the
// runtime vouches for (-1: it cannot tell, the array is trusted).
struct IntArray {
  const std::int32_t* data = nullptr;
  std::int64_t count = -1;

  bool holds(std::int64_t n) const { return count < 0 || n <= count; }
  std::int32_t operator[](std::int64_t i) const { return data[i]; }
};

inline IntArray int_array(const Var& v) { return {v.ints(), v.capacity_known() ? v.capacity / 4 : -1}; }

// A text of the script: its bytes and their number (-1: unknown).
struct TextInput {
  const char* data = nullptr;
  std::int64_t capacity = -1;

  // The text up to its first NUL; nullopt when a known capacity holds none.
  std::optional<std::string_view> read() const {
    const std::optional<std::size_t> n = text_length(data, capacity);
    if (!n) return std::nullopt;
    return std::string_view(data, *n);
  }
};

inline TextInput text_input(const Var& v) { return {v.text(), v.capacity}; }

// Characters of n in decimal, with a minus sign when negative.
constexpr std::size_t decimal_length(std::int64_t n) {
  std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::size_t d = n < 0 ? 2 : 1;
  while (u >= 10) {
    u /= 10;
    ++d;
  }
  return d;
}

}  // namespace tessera
