// The command frame: parameter descriptors, the fetch in table order, the
// error-location test and the standard filter prologue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <tessera/abi.h>

#include "host/pixels.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"

namespace tessera {

// How a parameter is fetched through the runtime's record.
enum class Fetch : std::uint8_t { Variable, Int, IntOr, String };

// One element of a parameter array (the HTML commands take their options so).
struct FieldDesc {
  const char* name;
  const char* meaning;
};

// One parameter, in fetch order. fallback is the default of an IntOr fetch.
struct ParamDesc {
  Fetch fetch;
  std::int32_t fallback;
  const char* name;
  const char* meaning;
  std::span<const FieldDesc> fields{};
};

// A fetched script variable. capacity is its size in bytes when the runtime
// can tell it, -1 otherwise.
struct Var {
  void* data = nullptr;
  VariableRecord* record = nullptr;
  std::int64_t capacity = -1;

  std::int32_t* ints() const { return static_cast<std::int32_t*>(data); }
  char* text() const { return static_cast<char*>(data); }
  bool capacity_known() const { return capacity >= 0; }
  // Whether bytes bytes fit; true when the capacity is unknown.
  bool holds_bytes(std::int64_t bytes) const { return capacity < 0 || bytes <= capacity; }
  bool holds_ints(std::int64_t count) const { return count <= 0 || (count <= INT64_MAX / 4 && holds_bytes(count * 4)); }
  // Whether the runtime's record calls it an integer array; true without a record.
  bool is_int_array() const { return record == nullptr || record->type == TESSERA_INT_ARRAY_TYPE; }
};

// The fetched parameters of one call, indexed by position.
struct Args {
  static constexpr std::size_t kMax = 24;
  std::int32_t int_values[kMax]{};
  Var vars[kMax]{};
  const char* strings[kMax]{};
  std::size_t count = 0;
  // Position of the first fetch after which the error location was set, or
  // count when every fetch succeeded.
  std::size_t first_failed = 0;

  std::int32_t i(std::size_t k) const { return int_values[k]; }
  const Var& v(std::size_t k) const { return vars[k]; }
  const char* s(std::size_t k) const { return strings[k]; }
};

// Fetches every parameter in descriptor order, one runtime call each. Only the
// last string fetched stays valid: the runtime may reuse its text.
Args fetch_params(HostInfo* host, std::span<const ParamDesc> descs);

// A window handle passed as a script integer.
inline TesseraHandle handle_from_script(std::int32_t value) {
  return reinterpret_cast<TesseraHandle>(static_cast<std::intptr_t>(value));
}

// The runtime's error location: non-zero when a fetch failed.
std::int32_t fetch_error(const HostInfo* host);

// The active screen id.
std::int32_t active_screen_id(const HostInfo* host);

// Capacity in bytes of a variable's data as the runtime tells it, or -1.
std::int64_t variable_capacity(const void* data);

// Checks of the standard filter prologue, in their fixed order.
enum Check : unsigned {
  kCheckPalette = 1u,    // -1 when the source or target is a palette screen
  kCheckSize = 2u,       // -2 when width or height differ
  kCheckNotActive = 4u,  // -4 when the source is the active screen
  kCheckStandard = kCheckPalette | kCheckSize,
};

struct Prologue {
  std::optional<std::int32_t> source;  // source screen id, when the command reads one
  unsigned checks = kCheckStandard;
  std::optional<std::int32_t> abort_screen;  // screen whose window restricts the Escape abort; -1: none
};

// The screens of a call, or the status that refuses it.
struct Frame {
  std::int32_t status = kDone;
  ScreenRecord* source = nullptr;
  ScreenRecord* target = nullptr;
  TesseraHandle abort_window = nullptr;

  PixelView src() const { return pixels_of(*source); }
  PixelView dst() const { return pixels_of(*target); }
};

// Looks up the screens (source, then the active screen, then the abort
// screen), passes a runtime error through, refuses a screen id that names no
// screen with -1, then makes the requested checks. Nothing is written.
Frame filter_prologue(HostInfo* host, const Prologue& request);

inline Frame filter_prologue(HostInfo* host, std::int32_t source_id, unsigned checks) {
  return filter_prologue(host, Prologue{source_id, checks, std::nullopt});
}

}  // namespace tessera
