// Portable backend: fills and drawing go straight into the pixel buffer
// (raster.hpp has the rules); repaints, messages, the Escape key, the
// foreground window, the yield, each screen's drawing state and the folder
// dialog come from the hooks the runtime installs.
#include "platform/platform.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include <tessera/hooks.h>

#include "platform/raster.hpp"

namespace tessera::platform {
namespace {

TesseraPlatformHooks g_hooks{};

// The solid brush and the solid width-0 pen of a colour carry it in the
// handle itself, so they need no memory and deleting one is free: bit 0 set
// (never so in an object's address), bit 1 tells a pen from a brush, the
// colour above. Other pens and brushes are small objects.
constexpr std::uintptr_t kPlainTag = 1u, kPlainPen = 2u;

TesseraHandle make_plain(std::uint32_t colour, bool pen) {
  return reinterpret_cast<TesseraHandle>(static_cast<std::uintptr_t>(colour & 0x01FFFFFFu) << 2 |
                                         (pen ? kPlainPen : 0u) | kPlainTag);
}

bool is_plain(TesseraHandle object) { return (reinterpret_cast<std::uintptr_t>(object) & kPlainTag) != 0; }

std::uint32_t plain_colour(TesseraHandle object) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object) >> 2) & 0x01FFFFFFu;
}

enum class Kind : std::uint32_t { Pen = 0x50454e31u, Brush = 0x42525331u };

struct Object {
  Kind kind;
  std::int32_t style;
  std::int32_t size;  // pen width, brush hatch
  std::uint32_t colour;
};

bool is_pen(TesseraHandle object) {
  if (is_plain(object)) return (reinterpret_cast<std::uintptr_t>(object) & kPlainPen) != 0;
  return static_cast<const Object*>(object)->kind == Kind::Pen;
}

// The pen a handle stands for; null is the context's own black pen.
raster::Pen pen_of(TesseraHandle object) {
  if (object == nullptr) return {kPenSolid, 0, {}};
  if (is_plain(object)) return {kPenSolid, 0, raster::colour_of(plain_colour(object))};
  const Object& o = *static_cast<const Object*>(object);
  // Styles the platform does not know draw solid.
  const std::int32_t style = o.style >= kPenSolid && o.style <= kPenInsideFrame ? o.style : kPenSolid;
  return {style, o.size, raster::colour_of(o.colour)};
}

// The brush a handle stands for; null is the context's own white brush.
raster::Brush brush_of(TesseraHandle object) {
  if (object == nullptr) return {kBrushSolid, 0, {255, 255, 255}};
  if (is_plain(object)) return {kBrushSolid, 0, raster::colour_of(plain_colour(object))};
  const Object& o = *static_cast<const Object*>(object);
  return {o.style, o.size, raster::colour_of(o.colour)};
}

// Without a draw_state hook every screen shares this state.
TesseraDrawState g_shared_state{kAlternate, kTransparent, 0xFFFFFFu, 0u, 0, 0, nullptr, nullptr};

TesseraDrawState& state_of(const ScreenRecord& screen) {
  if (g_hooks.draw_state != nullptr) {
    if (TesseraDrawState* s = g_hooks.draw_state(g_hooks.context, &screen)) return *s;
  }
  return g_shared_state;
}

raster::Canvas canvas_of(const ScreenRecord& screen, const PixelRows& rows) {
  const TesseraDrawState& s = state_of(screen);
  return {rows, s.background_mode == kOpaque, raster::colour_of(s.background_color)};
}

// A solid colour over left <= x < right, top <= y < bottom, clipped: the
// first row's span is filled by doubling copies of its first pixel, every
// other row's span copied from it. The same bytes as pixel by pixel.
void fill_solid(const PixelRows& rows, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                raster::Colour c) {
  const std::int64_t x0 = std::max<std::int64_t>(left, 0), x1 = std::min<std::int64_t>(right, rows.width);
  const std::int64_t y0 = std::max<std::int64_t>(top, 0), y1 = std::min<std::int64_t>(bottom, rows.height);
  if (x0 >= x1 || y0 >= y1) return;
  const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 3;
  std::uint8_t* first = rows.top + static_cast<std::ptrdiff_t>(y0) * rows.step + static_cast<std::ptrdiff_t>(x0) * 3;
  first[0] = c.blue;
  first[1] = c.green;
  first[2] = c.red;
  for (std::size_t filled = 3; filled < bytes; filled *= 2)
    std::memcpy(first + filled, first, std::min(filled, bytes - filled));
  std::uint8_t* row = first;
  for (std::int64_t y = y0 + 1; y < y1; ++y) {
    row += rows.step;
    std::memcpy(row, first, bytes);
  }
}

}  // namespace

void copy_to_window(const ScreenRecord& screen, bool whole, bool copy, int src_x, int src_y, int w, int h, int dst_x,
                    int dst_y) {
  if (g_hooks.repaint == nullptr) return;
  const TesseraRepaintEvent event{&screen, whole ? 1 : 0, copy ? 1 : 0, src_x, src_y, w, h, dst_x, dst_y};
  g_hooks.repaint(g_hooks.context, &event);
}

void set_text_colour(ScreenRecord& screen, std::uint32_t gdi_colour) {
  TesseraDrawState& s = state_of(screen);
  s.background_mode = kTransparent;
  s.text_color = gdi_colour;
}

TesseraHandle create_solid_brush(std::uint32_t gdi_colour) { return make_plain(gdi_colour, false); }
TesseraHandle create_solid_pen(std::uint32_t gdi_colour) { return make_plain(gdi_colour, true); }

TesseraHandle create_pen(std::int32_t style, std::int32_t width, std::uint32_t gdi_colour) {
  return new (std::nothrow) Object{Kind::Pen, style, width, gdi_colour};
}

TesseraHandle create_brush(std::int32_t style, std::uint32_t gdi_colour, std::int32_t hatch) {
  return new (std::nothrow) Object{Kind::Brush, style, hatch, gdi_colour};
}

void delete_object(TesseraHandle object) {
  if (object == nullptr || is_plain(object)) return;
  delete static_cast<Object*>(object);
}

TesseraHandle select_object(ScreenRecord& screen, TesseraHandle object) {
  if (object == nullptr) return nullptr;
  TesseraDrawState& s = state_of(screen);
  const bool pen = is_pen(object);
  TesseraHandle& slot = pen ? s.pen : s.brush;
  // Nothing selected yet is the context's own black pen or white brush,
  // handed back as a handle so that selecting it back restores it.
  TesseraHandle previous = slot != nullptr ? slot : pen ? make_plain(0, true) : make_plain(0xFFFFFFu, false);
  slot = object;
  return previous;
}

std::int32_t set_fill_mode(ScreenRecord& screen, std::int32_t mode) {
  TesseraDrawState& s = state_of(screen);
  const std::int32_t previous = s.fill_mode;
  if (mode == kAlternate || mode == kWinding) s.fill_mode = mode;
  return previous;
}

std::int32_t set_background_mode(ScreenRecord& screen, std::int32_t mode) {
  TesseraDrawState& s = state_of(screen);
  const std::int32_t previous = s.background_mode;
  if (mode == kTransparent || mode == kOpaque) s.background_mode = mode;
  return previous;
}

std::uint32_t set_background_colour(ScreenRecord& screen, std::uint32_t gdi_colour) {
  TesseraDrawState& s = state_of(screen);
  const std::uint32_t previous = s.background_color;
  s.background_color = gdi_colour;
  return previous;
}

void move_to(ScreenRecord& screen, std::int32_t x, std::int32_t y) {
  TesseraDrawState& s = state_of(screen);
  s.x = x;
  s.y = y;
}

void line_to(ScreenRecord& screen, const PixelRows& rows, std::int32_t x, std::int32_t y) {
  TesseraDrawState& s = state_of(screen);
  const raster::Point64 path[2] = {{s.x, s.y}, {x, y}};
  raster::stroke(canvas_of(screen, rows), pen_of(s.pen), path, 2, false);
  s.x = x;
  s.y = y;
}

namespace {

// The points widened to 64 bits, in blocks, for a stroke along them.
void stroke_points(const raster::Canvas& canvas, const raster::Pen& pen, const Point* points, std::int32_t count,
                   bool closed) {
  if (count <= 0 || pen.style == kPenNull) return;
  const std::size_t n = static_cast<std::size_t>(count);
  auto* path = static_cast<raster::Point64*>(std::malloc(n * sizeof(raster::Point64)));
  if (path == nullptr) return;
  for (std::size_t k = 0; k < n; ++k) path[k] = {points[k].x, points[k].y};
  raster::stroke(canvas, pen, path, n, closed);
  std::free(path);
}

// Box corners in order.
void order(std::int32_t& a, std::int32_t& b) {
  if (b < a) std::swap(a, b);
}

}  // namespace

void polygon(ScreenRecord& screen, const PixelRows& rows, const Point* points, std::int32_t count) {
  if (points == nullptr || count < 2) return;
  const TesseraDrawState& s = state_of(screen);
  const raster::Canvas canvas = canvas_of(screen, rows);
  raster::fill_polygon(canvas, brush_of(s.brush), points, static_cast<std::size_t>(count), s.fill_mode);
  stroke_points(canvas, pen_of(s.pen), points, count, true);
}

void polyline(ScreenRecord& screen, const PixelRows& rows, const Point* points, std::int32_t count) {
  if (points == nullptr || count < 2) return;
  stroke_points(canvas_of(screen, rows), pen_of(state_of(screen).pen), points, count, false);
}

void rectangle(ScreenRecord& screen, const PixelRows& rows, std::int32_t left, std::int32_t top, std::int32_t right,
               std::int32_t bottom) {
  order(left, right);
  order(top, bottom);
  const TesseraDrawState& s = state_of(screen);
  raster::rectangle(canvas_of(screen, rows), pen_of(s.pen), brush_of(s.brush), left, top, right, bottom);
}

void ellipse(ScreenRecord& screen, const PixelRows& rows, std::int32_t left, std::int32_t top, std::int32_t right,
             std::int32_t bottom) {
  order(left, right);
  order(top, bottom);
  const TesseraDrawState& s = state_of(screen);
  raster::ellipse(canvas_of(screen, rows), pen_of(s.pen), brush_of(s.brush), left, top, right, bottom);
}

void set_pixel(ScreenRecord&, const PixelRows& rows, std::int32_t x, std::int32_t y, std::uint32_t gdi_colour) {
  if (rows.top == nullptr) return;
  raster::pixel({rows, false, {}}, x, y, raster::colour_of(gdi_colour));
}

FolderAnswer browse_for_folder(TesseraHandle owner, const char* title, const char* initial, char* path,
                               std::size_t path_size) {
  if (g_hooks.choose_folder == nullptr || path == nullptr || path_size == 0) return FolderAnswer::Cancelled;
  path[0] = '\0';
  const TesseraFolderRequest request{owner, title != nullptr ? title : "", initial != nullptr ? initial : "", path,
                                     static_cast<std::uint32_t>(std::min<std::size_t>(path_size, UINT32_MAX))};
  switch (g_hooks.choose_folder(g_hooks.context, &request)) {
    case TESSERA_FOLDER_CHOSEN:
      // A path the hook did not end within the buffer is no path.
      return std::memchr(path, 0, path_size) != nullptr ? FolderAnswer::Chosen : FolderAnswer::NoPath;
    case TESSERA_FOLDER_NO_PATH: return FolderAnswer::NoPath;
    default: return FolderAnswer::Cancelled;
  }
}

void fill_rect(ScreenRecord& screen, const PixelRows& rows, std::int64_t left, std::int64_t top, std::int64_t right,
               std::int64_t bottom, TesseraHandle brush) {
  if (brush == nullptr || rows.top == nullptr) return;
  // A reversed side still covers its first edge and leaves out its second:
  // right < left covers right < x <= left.
  if (right < left) {
    std::swap(left, right);
    ++left;
    ++right;
  }
  if (bottom < top) {
    std::swap(top, bottom);
    ++top;
    ++bottom;
  }
  // The brush's colour is a GDI colour (0x00BBGGRR); a palette-index colour
  // has no palette to resolve it here and fills black.
  const raster::Brush b = brush_of(brush);
  if (b.style == kBrushSolid) {
    fill_solid(rows, left, top, right, bottom, b.colour);
    return;
  }
  raster::fill_box(canvas_of(screen, rows), b, left, top, right, bottom);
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
