// Windows backend: the screen's memory device context is a real GDI context
// holding a DIB section, so fills and drawing are GDI calls on it (the pens,
// brushes, fill mode, background mode and current position live in the
// context itself), repaints copy from it to the window, the folder browser is
// the shell's, and the keyboard, foreground window, window messages and the
// yield are the system's own.
#include "platform/platform.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#define WIN32_LEAN_AND_MEAN
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/polygon_spans.hpp"
#include "platform/raster.hpp"

namespace tessera::platform {
namespace {

HDC dc_of(TesseraHandle h) { return static_cast<HDC>(h); }

LONG clamp_coordinate(std::int64_t v, int limit) { return static_cast<LONG>(std::clamp<std::int64_t>(v, 0, limit)); }

// A script's points are GDI's points.
static_assert(sizeof(Point) == sizeof(POINT) && offsetof(POINT, y) == offsetof(Point, y));
const POINT* points_of(const Point* points) { return reinterpret_cast<const POINT*>(points); }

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

TesseraHandle create_pen(std::int32_t style, std::int32_t width, std::uint32_t gdi_colour) {
  // Styles outside the pen-style list (user styles, geometric flags) would
  // need data a script cannot give: they draw solid.
  if (style < kPenSolid || style > kPenInsideFrame) style = kPenSolid;
  return CreatePen(style, width, gdi_colour);
}

TesseraHandle create_brush(std::int32_t style, std::uint32_t gdi_colour, std::int32_t hatch) {
  // Pattern and packed-picture brushes take a bitmap handle or a pointer in
  // the hatch, which a script's number is not; they, and hatches outside the
  // six, fill nothing, as a hollow brush.
  const bool known = style == kBrushSolid || style == kBrushHollow ||
                     (style == kBrushHatched && hatch >= kHatchHorizontal && hatch <= kHatchDiagonalCross);
  const LOGBRUSH brush{known ? static_cast<UINT>(style) : static_cast<UINT>(BS_HOLLOW), gdi_colour,
                       known && style == kBrushHatched ? static_cast<ULONG_PTR>(hatch) : 0};
  return CreateBrushIndirect(&brush);
}

TesseraHandle select_object(ScreenRecord& screen, TesseraHandle object) {
  if (object == nullptr) return nullptr;
  return SelectObject(dc_of(screen.memory_dc), static_cast<HGDIOBJ>(object));
}

std::int32_t set_fill_mode(ScreenRecord& screen, std::int32_t mode) {
  const HDC dc = dc_of(screen.memory_dc);
  if (mode != kAlternate && mode != kWinding) return GetPolyFillMode(dc);
  return SetPolyFillMode(dc, mode);
}

std::int32_t set_background_mode(ScreenRecord& screen, std::int32_t mode) {
  const HDC dc = dc_of(screen.memory_dc);
  if (mode != kTransparent && mode != kOpaque) return GetBkMode(dc);
  return SetBkMode(dc, mode);
}

std::uint32_t set_background_colour(ScreenRecord& screen, std::uint32_t gdi_colour) {
  return SetBkColor(dc_of(screen.memory_dc), gdi_colour);
}

void move_to(ScreenRecord& screen, std::int32_t x, std::int32_t y) { MoveToEx(dc_of(screen.memory_dc), x, y, nullptr); }

// After each drawing call GDI's batch is flushed: the buffer is read straight
// after the command.
void line_to(ScreenRecord& screen, const PixelRows&, std::int32_t x, std::int32_t y) {
  LineTo(dc_of(screen.memory_dc), x, y);
  GdiFlush();
}

namespace {

// Vertices farther than this beyond the picture make GDI walk every row of
// the polygon's extent (minutes for coordinates near 2^31).
constexpr std::int64_t kPolygonReach = 1 << 15;

bool reaches_far(const PixelRows& rows, const Point* points, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int64_t x = points[k].x, y = points[k].y;
    if (x < -kPolygonReach || y < -kPolygonReach || x > rows.width + kPolygonReach || y > rows.height + kPolygonReach)
      return true;
  }
  return false;
}

// The polygon's inside on the picture's rows, as the fill rule gives it, in
// one-row rectangles filled by GDI with the selected brush (so hatches and
// the background mode stay GDI's), the pen put aside meanwhile.
void fill_rows_of(HDC dc, const PixelRows& rows, const Point* points, std::int32_t count) {
  constexpr int kBatch = 256;
  POINT corners[4 * kBatch];
  INT sides[kBatch];
  int queued = 0;
  const auto flush = [&] {
    if (queued > 0) PolyPolygon(dc, corners, sides, queued);
    queued = 0;
  };
  const HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
  for_polygon_spans(points, static_cast<std::size_t>(count), GetPolyFillMode(dc), 0, rows.height,
                    [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
                      // Columns beyond the picture by one stand for all beyond it.
                      const LONG l = clamp_coordinate(x0 + 1, rows.width + 2) - 1;
                      const LONG r = clamp_coordinate(x1 + 1, rows.width + 2) - 1;
                      if (l >= r) return;
                      const LONG top = static_cast<LONG>(y);
                      POINT* c = corners + 4 * queued;
                      c[0] = {l, top};
                      c[1] = {r, top};
                      c[2] = {r, top + 1};
                      c[3] = {l, top + 1};
                      sides[queued++] = 4;
                      if (queued == kBatch) flush();
                    });
  flush();
  SelectObject(dc, pen);
}

}  // namespace

void polygon(ScreenRecord& screen, const PixelRows& rows, const Point* points, std::int32_t count) {
  if (points == nullptr || count < 2) return;
  const HDC dc = dc_of(screen.memory_dc);
  if (!reaches_far(rows, points, count)) {
    Polygon(dc, points_of(points), count);
    GdiFlush();
    return;
  }
  // A polygon reaching far beyond the picture: its fill on the picture's rows
  // in rectangles, then its outline as the closed path (GDI clips lines
  // without walking what lies outside). Without room for the closed path
  // nothing is drawn.
  const auto n = static_cast<std::size_t>(count);
  if (n + 1 > SIZE_MAX / sizeof(POINT) || count == INT_MAX) return;
  POINT* loop = static_cast<POINT*>(std::malloc((n + 1) * sizeof(POINT)));
  if (loop == nullptr) return;
  std::memcpy(loop, points, n * sizeof(POINT));
  loop[n] = loop[0];
  fill_rows_of(dc, rows, points, count);
  Polyline(dc, loop, count + 1);
  std::free(loop);
  GdiFlush();
}

void polyline(ScreenRecord& screen, const PixelRows&, const Point* points, std::int32_t count) {
  if (points == nullptr || count < 2) return;
  Polyline(dc_of(screen.memory_dc), points_of(points), count);
  GdiFlush();
}

void rectangle(ScreenRecord& screen, const PixelRows&, std::int32_t left, std::int32_t top, std::int32_t right,
               std::int32_t bottom) {
  Rectangle(dc_of(screen.memory_dc), left, top, right, bottom);
  GdiFlush();
}

namespace {

// The selected pen, brush and background of the context in the raster
// layer's terms. Pens come from CreatePen, whose object is a LOGPEN; a
// handle that reads as neither draws as the context's defaults.
raster::Pen selected_pen(HDC dc) {
  LOGPEN pen{};
  if (GetObjectA(GetCurrentObject(dc, OBJ_PEN), sizeof pen, &pen) != sizeof pen) return {kPenSolid, 0, {}};
  const std::int32_t style = static_cast<std::int32_t>(pen.lopnStyle);
  return {style >= kPenSolid && style <= kPenInsideFrame ? style : kPenSolid,
          static_cast<std::int32_t>(pen.lopnWidth.x), raster::colour_of(pen.lopnColor)};
}

raster::Brush selected_brush(HDC dc) {
  LOGBRUSH brush{};
  if (GetObjectA(GetCurrentObject(dc, OBJ_BRUSH), sizeof brush, &brush) != sizeof brush)
    return {kBrushSolid, 0, {255, 255, 255}};
  const bool known = brush.lbStyle == BS_SOLID || brush.lbStyle == BS_HOLLOW || brush.lbStyle == BS_HATCHED;
  return {known ? static_cast<std::int32_t>(brush.lbStyle) : kBrushHollow, static_cast<std::int32_t>(brush.lbHatch),
          raster::colour_of(brush.lbColor)};
}

// Ellipse boxes reaching farther than this beyond the picture are drawn by
// the raster layer: the system's layer walks the whole curve (a box of a
// million pixels does not finish in minutes).
constexpr std::int64_t kEllipseReach = 1 << 15;

bool box_reaches_far(const PixelRows& rows, std::int64_t left, std::int64_t top, std::int64_t right,
                     std::int64_t bottom) {
  return left < -kEllipseReach || top < -kEllipseReach || right > rows.width + kEllipseReach ||
         bottom > rows.height + kEllipseReach;
}

}  // namespace

void ellipse(ScreenRecord& screen, const PixelRows& rows, std::int32_t left, std::int32_t top, std::int32_t right,
             std::int32_t bottom) {
  const HDC dc = dc_of(screen.memory_dc);
  const std::int64_t l = std::min(left, right), r = std::max(left, right);
  const std::int64_t t = std::min(top, bottom), b = std::max(top, bottom);
  if (!box_reaches_far(rows, l, t, r, b)) {
    Ellipse(dc, left, top, right, bottom);
    GdiFlush();
    return;
  }
  // The raster layer writes the DIB section's pixels itself, after what GDI
  // has still queued; inside the picture they are what the portable layer
  // draws for the same box, pen and brush.
  GdiFlush();
  if (rows.top == nullptr) return;
  const raster::Canvas canvas{rows, GetBkMode(dc) == OPAQUE, raster::colour_of(GetBkColor(dc))};
  raster::ellipse(canvas, selected_pen(dc), selected_brush(dc), l, t, r, b);
}

void set_pixel(ScreenRecord& screen, const PixelRows& rows, std::int32_t x, std::int32_t y, std::uint32_t gdi_colour) {
  if (x < 0 || y < 0 || x >= rows.width || y >= rows.height) return;
  SetPixel(dc_of(screen.memory_dc), x, y, gdi_colour);
  GdiFlush();
}

namespace {

// Opens the browser on the initial folder once it is up.
int CALLBACK open_on_initial(HWND dialog, UINT message, LPARAM, LPARAM initial) {
  if (message == BFFM_INITIALIZED) SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, initial);
  return 0;
}

}  // namespace

FolderAnswer browse_for_folder(TesseraHandle owner, const char* title, const char* initial, char* path,
                               std::size_t path_size) {
  if (path == nullptr || path_size == 0) return FolderAnswer::Cancelled;
  path[0] = '\0';
  // The shell's browser runs in a single-threaded apartment; a thread that
  // has one already keeps it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = static_cast<HWND>(owner);
  info.pszDisplayName = display;
  info.lpszTitle = title != nullptr ? title : "";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  if (initial != nullptr && initial[0] != '\0') {
    info.lpfn = &open_on_initial;
    info.lParam = reinterpret_cast<LPARAM>(initial);
  }
  FolderAnswer answer = FolderAnswer::Cancelled;
  if (LPITEMIDLIST item = SHBrowseForFolderA(&info)) {
    char chosen[MAX_PATH] = {};
    answer = FolderAnswer::NoPath;
    if (SHGetPathFromIDListA(item, chosen)) {
      const std::size_t length = strnlen(chosen, sizeof chosen);
      if (length < sizeof chosen && length < path_size) {
        std::memcpy(path, chosen, length + 1);
        answer = FolderAnswer::Chosen;
      }
    }
    CoTaskMemFree(item);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return answer;
}

void send_message(TesseraHandle window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (window == nullptr) return;
  SendMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
}

bool escape_key_down() { return (static_cast<unsigned>(GetAsyncKeyState(VK_ESCAPE)) & 0x8000u) != 0; }

TesseraHandle foreground_window() { return GetForegroundWindow(); }

void yield() { Sleep(0); }

}  // namespace tessera::platform
