// The per-row steps of the text writers, as row hooks: a progress step alone,
// or a progress step and then the Escape test restricted to a window; and the
// look-up of the screen whose window that is.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/row_hook.hpp"

namespace tessera {

// A progress step after every row; never stops.
struct ProgressSteps {
  TesseraHandle progress = nullptr;

  static bool run(void* self);
  RowHook hook() { return RowHook{&ProgressSteps::run, this}; }
};

// A progress step, then the Escape test restricted to the named window
// (null: never).
struct ProgressThenEscape {
  TesseraHandle progress = nullptr;
  TesseraHandle abort_window = nullptr;

  static bool run(void* self);
  RowHook hook() { return RowHook{&ProgressThenEscape::run, this}; }
};

// The window of the abort screen a parameter array names, into window: -1
// names none and looks nothing up (window stays null); another id is looked
// up once. Returns -1 when it names no screen, else 0.
std::int32_t find_abort_window(HostInfo* host, std::int32_t abort_screen, TesseraHandle& window);

}  // namespace tessera
