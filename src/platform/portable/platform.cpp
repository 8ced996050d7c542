// Portable backend: fills go straight into the pixel buffer; repaints,
// messages, the Escape key, the foreground window and the yield come from the
// hooks the runtime installs.
#include "platform/platform.hpp"

#include <algorithm>
#include <thread>

#include <tessera/hooks.h>

namespace tessera::platform {
namespace {

TesseraPlatformHooks g_hooks{};

// Brushes and pens carry their colour in the handle itself, so they need no
// memory and deleting one is free. The tag bit keeps every handle non-null.
constexpr std::uintptr_t kObjectTag = 0x40000000u;

TesseraHandle make_object(std::uint32_t colour) {
  return reinterpret_cast<TesseraHandle>(kObjectTag | (colour & 0x01FFFFFFu));
}

std::uint32_t object_colour(TesseraHandle object) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object) & 0x01FFFFFFu);
}

}  // namespace

void copy_to_window(const ScreenRecord& screen, bool whole, bool copy, int src_x, int src_y, int w, int h, int dst_x,
                    int dst_y) {
  if (g_hooks.repaint == nullptr) return;
  const TesseraRepaintEvent event{&screen, whole ? 1 : 0, copy ? 1 : 0, src_x, src_y, w, h, dst_x, dst_y};
  g_hooks.repaint(g_hooks.context, &event);
}

void set_text_colour(ScreenRecord&, std::uint32_t) {
  // The portable memory context draws no text; nothing to keep.
}

TesseraHandle create_solid_brush(std::uint32_t gdi_colour) { return make_object(gdi_colour); }
TesseraHandle create_solid_pen(std::uint32_t gdi_colour) { return make_object(gdi_colour); }
void delete_object(TesseraHandle) {}

void fill_rect(ScreenRecord&, const PixelRows& rows, std::int64_t left64, std::int64_t top64, std::int64_t right64,
               std::int64_t bottom64, TesseraHandle brush) {
  if (brush == nullptr || rows.top == nullptr) return;
  const int left = static_cast<int>(std::max<std::int64_t>(left64, 0));
  const int top = static_cast<int>(std::max<std::int64_t>(top64, 0));
  const int right = static_cast<int>(std::min<std::int64_t>(right64, rows.width));
  const int bottom = static_cast<int>(std::min<std::int64_t>(bottom64, rows.height));
  if (left >= right || top >= bottom) return;
  // The brush holds a GDI colour (0x00BBGGRR). A palette-index colour has no
  // palette to resolve it here: it fills black.
  const std::uint32_t colour = (object_colour(brush) & 0x01000000u) ? 0u : object_colour(brush);
  const auto red = static_cast<std::uint8_t>(colour), green = static_cast<std::uint8_t>(colour >> 8),
             blue = static_cast<std::uint8_t>(colour >> 16);
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* p = rows.top + static_cast<std::ptrdiff_t>(y) * rows.step + static_cast<std::ptrdiff_t>(left) * 3;
    for (int x = left; x < right; ++x, p += 3) {
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    }
  }
}

void send_message(TesseraHandle window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (window == nullptr || g_hooks.message == nullptr) return;
  g_hooks.message(g_hooks.context, window, message, wparam, lparam);
}

bool escape_key_down() { return g_hooks.escape_down != nullptr && g_hooks.escape_down(g_hooks.context) != 0; }

TesseraHandle foreground_window() {
  return g_hooks.foreground_window != nullptr ? g_hooks.foreground_window(g_hooks.context) : nullptr;
}

void yield() {
  if (g_hooks.yield != nullptr)
    g_hooks.yield(g_hooks.context);
  else
    std::this_thread::yield();
}

}  // namespace tessera::platform

extern "C" __attribute__((visibility("default"))) void tessera_set_platform_hooks(const TesseraPlatformHooks* hooks) {
  tessera::platform::g_hooks = hooks != nullptr ? *hooks : TesseraPlatformHooks{};
}
