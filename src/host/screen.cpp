/*
 * Draws on a screen record through the platform layer and brings the result to its window. A clear
 * sets the colour, fills the pixel buffer, then repaints the filled block. Fills use the brush
 * stored in the record, so the colour has to be set before them.
 */
#include "host/screen.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/platform.hpp"

namespace tessera {

void Screen_Repaint(const ScreenRecord& s) {
  if (s.update_flag == 0) return;
  platform::copy_to_window(s, true, s.screen_type != 2, s.view_x, s.view_y, s.window_width, s.window_height, 0, 0);
}

void Screen_Repaint_Rect(const ScreenRecord& s, int x, int y, int w, int h) {
  if (s.update_flag == 0) return;
  // The block is clipped to the picture, as the memory context clips it.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  // Summed in 64 bits, since x + w can exceed the int range. With x = -5 and w = 20 the block
  // becomes columns 0 to 14.
  const int64_t right = std::min<int64_t>(int64_t{x} + w, s.width),
                bottom = std::min<int64_t>(int64_t{y} + h, s.height);
  if (left >= right || top >= bottom) return;
  // The target is the picture position less the view offset: left 100 with view_x 40 lands at
  // window column 60.
  platform::copy_to_window(s, false, true, static_cast<int>(left), static_cast<int>(top),
                           static_cast<int>(right - left), static_cast<int>(bottom - top),
                           static_cast<int>(left - s.view_x), static_cast<int>(top - s.view_y));
}

void Screen_Set_Color(ScreenRecord& s, int32_t r, int32_t g, int32_t b) {
  // Red sits in the low byte, so (255, 128, 0) gives 0x000080FF; the palette form keeps 16 bits of
  // g and sets bit 24.
  const uint32_t colour = r == -1 ? ((static_cast<uint32_t>(g) & 0xFFFFu) | 0x01000000u)
                                  : ((static_cast<uint32_t>(r) & 0xFFu) | (static_cast<uint32_t>(g) & 0xFFu) << 8 |
                                     (static_cast<uint32_t>(b) & 0xFFu) << 16);
  s.current_color = colour;
  platform::set_text_colour(s, colour);
  // The record owns its brush and pen, so each old one is deleted before its handle is
  // overwritten.
  if (s.brush != nullptr) platform::delete_object(s.brush);
  s.brush = platform::create_solid_brush(colour);
  if (s.pen != nullptr) platform::delete_object(s.pen);
  s.pen = platform::create_solid_pen(colour);
}

namespace {

// The pixel buffer as the platform layer takes it: its top picture row and
// the step down from it, which is minus the stride since rows are stored
// bottom first.
platform::PixelRows rows_of(const ScreenRecord& s) {
  if (s.pixels == nullptr || s.width <= 0 || s.height <= 0) return {};
  const PixelView view = pixels_of(s);
  return {view.row_from_top(0), view.width, view.height, -view.stride};
}

}  // namespace

void Screen_Fill_Rect(ScreenRecord& s, int x1, int y1, int x2, int y2) {
  // The + 1 turns inclusive corners into exclusive ends, in 64 bits so that INT32_MAX does not
  // overflow.
  platform::fill_rect(s, rows_of(s), x1, y1, int64_t{x2} + 1, int64_t{y2} + 1, s.brush);
  const int64_t w = int64_t{x2} - x1 + 1, h = int64_t{y2} - y1 + 1;
  if (w <= 0 || h <= 0) return;
  Screen_Repaint_Rect(s, x1, y1, static_cast<int>(std::min<int64_t>(w, INT32_MAX)),
                      static_cast<int>(std::min<int64_t>(h, INT32_MAX)));
}

void Screen_Clear(ScreenRecord& s, uint32_t rgb) {
  Screen_Set_Color(s, static_cast<int32_t>(rgb >> 16 & 0xFF), static_cast<int32_t>(rgb >> 8 & 0xFF),
                   static_cast<int32_t>(rgb & 0xFF));
  // These corners are inclusive, so a width of 640 asks for 641 columns; the repaint clips back to
  // 640.
  Screen_Fill_Rect(s, 0, 0, s.width, s.height);
}

void progress_step(TesseraHandle window) { platform::send_message(window, kProgressStepMessage, 0, 0); }

bool escape_pressed() { return platform::escape_key_down(); }

bool escape_pressed_in(TesseraHandle window) {
  // Without the null test, a null window would match a null foreground window.
  return platform::escape_key_down() && window != nullptr && platform::foreground_window() == window;
}

void yield_row() { platform::yield(); }

}  // namespace tessera
