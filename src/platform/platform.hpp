// The platform boundary: everything a command needs from the window system.
//
// Command code reaches windows, device contexts, brushes, pens, the progress
// bar, the keyboard and the scheduler only through these functions. The
// portable backend (platform/portable) fills the pixel buffer itself and
// reports the rest through the runtime's hooks; a windowing backend would
// implement the same functions with real device-context calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tessera/abi.h>

namespace tessera::platform {

// Takes the window's device context, selects and realises the screen's
// palette when it has one, copies the w x h block at (src_x, src_y) of the
// memory context to (dst_x, dst_y) of the window when copy is true, puts the
// palette back and releases the context. whole tells a full-window repaint
// from a rectangle.
void copy_to_window(const ScreenRecord& screen, bool whole, bool copy, int src_x, int src_y, int w, int h, int dst_x,
                    int dst_y);

// Memory-context text state: transparent background mode and the text colour.
void set_text_colour(ScreenRecord& screen, std::uint32_t gdi_colour);

// Solid brush; solid pen of width 0. Null on failure.
TesseraHandle create_solid_brush(std::uint32_t gdi_colour);
TesseraHandle create_solid_pen(std::uint32_t gdi_colour);
void delete_object(TesseraHandle object);

// The memory context's pixels as plain facts, worked out by the caller: 3
// bytes a pixel (blue, green, red), top the first byte of the picture's top
// row (null when there are no pixels), step the bytes from one picture row to
// the row below it (negative when rows are stored bottom first).
struct PixelRows {
  std::uint8_t* top = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t step = 0;
};

// Fills left <= x < right, top <= y < bottom (y counted from the top) of the
// screen's memory context, whose pixels are rows, with the brush, clipped to
// the picture. A null brush fills nothing.
void fill_rect(ScreenRecord& screen, const PixelRows& rows, std::int64_t left, std::int64_t top, std::int64_t right,
               std::int64_t bottom, TesseraHandle brush);

// Sends a message to a window; the result is ignored. Null windows ignore it.
void send_message(TesseraHandle window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

// Whether the Escape key is down at this moment.
bool escape_key_down();

// The window in front, or null.
TesseraHandle foreground_window();

// Lets other threads run.
void yield();

}  // namespace tessera::platform
