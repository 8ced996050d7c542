// The shared screen operations and the per-row steps of long commands.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/pixels.hpp"

namespace tessera {

// The pixel buffer of a screen as a view.
inline PixelView pixels_of(const ScreenRecord& s) { return {s.pixels, s.width, s.height, row_stride(s.width)}; }

// Refreshes the whole visible area: nothing when the update flag is 0; with
// screen type 2 the window context is taken but nothing is copied.
void Screen_Repaint(const ScreenRecord& screen);

// Refreshes the w x h block at (x, y): nothing when the update flag is 0.
void Screen_Repaint_Rect(const ScreenRecord& screen, int x, int y, int w, int h);

// Makes (r, g, b) the current colour, or palette index g when r is -1, and
// replaces the stored brush and pen with solid ones of that colour.
void Screen_Set_Color(ScreenRecord& screen, int32_t r, int32_t g, int32_t b);

// Fills the inclusive rectangle (x1, y1)-(x2, y2) with the stored brush and
// repaints it.
void Screen_Fill_Rect(ScreenRecord& screen, int x1, int y1, int x2, int y2);

// Sets the current colour to a colour value (0xRRGGBB) and fills the whole
// screen, as filters do before drawing: corners (0, 0) and (width, height).
void Screen_Clear(ScreenRecord& screen, uint32_t rgb);

// The progress-bar step message.
inline constexpr uint32_t kProgressStepMessage = 0x405;
void progress_step(TesseraHandle progress_window);

// Escape abort tests. The plain form tests the key alone; the foreground form
// also needs the named window in front (a null window never is).
bool escape_pressed();
bool escape_pressed_in(TesseraHandle window);

// The per-row yield.
void yield_row();

}  // namespace tessera
