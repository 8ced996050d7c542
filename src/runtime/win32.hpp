// The Windows side of tessera's runtime: each screen is a 24-bit bottom-up DIB
// section selected into a memory device context (so its bits are exactly the
// pixel buffer layout) and shown in a window of its own; commands are the
// decorated exports of tessera.dll, found with GetProcAddress.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <tessera/abi.h>

namespace tessera::runtime_win32 {

// A screen's DIB section, memory context and window. Releases the first two,
// and the brush and pen the library left in the record, when destroyed; the
// window of a screen id is kept for the next screen of that id.
struct ScreenSurface {
  ScreenRecord* record = nullptr;
  void* window = nullptr;
  void* dc = nullptr;
  void* bitmap = nullptr;
  void* previous_bitmap = nullptr;

  ScreenSurface() = default;
  ScreenSurface(const ScreenSurface&) = delete;
  ScreenSurface& operator=(const ScreenSurface&) = delete;
  ~ScreenSurface();
};

// Makes the surface of a width x height screen and fills the record's memory
// context, pixel buffer and window; the pixels are black. False on failure.
bool make_surface(ScreenSurface& surface, ScreenRecord& record, int width, int height, int id);

// Every message at or above WM_USER that a screen window receives (the
// progress-bar step is one) goes to log; null logs nothing.
void set_message_log(std::function<void(TesseraHandle, std::uint32_t, std::uintptr_t, std::intptr_t)> log);

// The export _command@16 of tessera.dll (loaded once, from the program's
// folder first), or null.
TesseraCommandFn find_export(std::string_view command);

// While alive: the Escape key is held down (when escape) and window is the
// foreground window (when not null), as the system sees them.
struct HeldKeyboard {
  bool escape = false;
  HeldKeyboard(bool escape, TesseraHandle window);
  HeldKeyboard(const HeldKeyboard&) = delete;
  HeldKeyboard& operator=(const HeldKeyboard&) = delete;
  ~HeldKeyboard();
};

// A record on a page that faults when read.
ScreenRecord* trap_record();

}  // namespace tessera::runtime_win32
