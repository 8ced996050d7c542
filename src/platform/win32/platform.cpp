// Windows backend: the screen's memory device context is a real GDI context
// holding a DIB section, so fills are GDI calls on it, repaints copy from it
// to the window, and the keyboard, foreground window, window messages and the
// yield are the system's own.
#include "platform/platform.hpp"

#include <algorithm>
#include <climits>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tessera::platform {
namespace {

HDC dc_of(TesseraHandle h) { return static_cast<HDC>(h); }

LONG clamp_coordinate(std::int64_t v, int limit) { return static_cast<LONG>(std::clamp<std::int64_t>(v, 0, limit)); }

}  // namespace

void copy_to_window(const ScreenRecord& screen, bool, bool copy, int src_x, int src_y, int w, int h, int dst_x,
                    int dst_y) {
  const HWND window = static_cast<HWND>(screen.window);
  const HDC dc = GetDC(window);
  if (dc == nullptr) return;
  HPALETTE previous = nullptr;
  if (screen.palette != nullptr) {
    previous = SelectPalette(dc, static_cast<HPALETTE>(screen.palette), FALSE);
    RealizePalette(dc);
  }
  if (copy) BitBlt(dc, dst_x, dst_y, w, h, dc_of(screen.memory_dc), src_x, src_y, SRCCOPY);
  if (previous != nullptr) SelectPalette(dc, previous, FALSE);
  ReleaseDC(window, dc);
}

void set_text_colour(ScreenRecord& screen, std::uint32_t gdi_colour) {
  SetBkMode(dc_of(screen.memory_dc), TRANSPARENT);
  SetTextColor(dc_of(screen.memory_dc), gdi_colour);
}

TesseraHandle create_solid_brush(std::uint32_t gdi_colour) { return CreateSolidBrush(gdi_colour); }
TesseraHandle create_solid_pen(std::uint32_t gdi_colour) { return CreatePen(PS_SOLID, 0, gdi_colour); }
void delete_object(TesseraHandle object) { DeleteObject(static_cast<HGDIOBJ>(object)); }

void fill_rect(ScreenRecord& screen, const PixelRows& rows, std::int64_t left, std::int64_t top, std::int64_t right,
               std::int64_t bottom, TesseraHandle brush) {
  if (brush == nullptr) return;
  // The context clips to its bitmap; the corners are taken into the picture
  // first only so that they fit GDI's 32-bit coordinates.
  const RECT r{clamp_coordinate(left, rows.width), clamp_coordinate(top, rows.height),
               clamp_coordinate(right, rows.width), clamp_coordinate(bottom, rows.height)};
  FillRect(dc_of(screen.memory_dc), &r, static_cast<HBRUSH>(brush));
  // The command reads the buffer straight after: GDI's batch must be done.
  GdiFlush();
}

void send_message(TesseraHandle window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (window == nullptr) return;
  SendMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
}

bool escape_key_down() { return (static_cast<unsigned>(GetAsyncKeyState(VK_ESCAPE)) & 0x8000u) != 0; }

TesseraHandle foreground_window() { return GetForegroundWindow(); }

void yield() { Sleep(0); }

}  // namespace tessera::platform
