// The command frame: parameter descriptors, the fetch in table order, the
// error-location test and the standard filter prologue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <tessera/abi.h>

#include "host/params.hpp"
#include "host/pixels.hpp"
#include "host/screen.hpp"
#include "host/status.hpp"

namespace tessera {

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
  // Records the command looked up already, between its fetches (its defaults
  // follow their size): used as they are, not looked up again.
  std::optional<ScreenRecord*> source_record = std::nullopt;
  std::optional<ScreenRecord*> target_record = std::nullopt;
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
// screen; those given as records are not looked up again), passes a runtime error through, refuses a screen id that
// names no screen with -1, then makes the requested checks. Nothing is written.
Frame filter_prologue(HostInfo* host, const Prologue& request);

inline Frame filter_prologue(HostInfo* host, std::int32_t source_id, unsigned checks) {
  return filter_prologue(host, Prologue{source_id, checks, std::nullopt});
}

}  // namespace tessera
