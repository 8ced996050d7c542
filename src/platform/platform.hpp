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
// the picture; a reversed side covers its first edge and leaves out its
// second (right < left covers right < x <= left). A null brush fills nothing.
void fill_rect(ScreenRecord& screen, const PixelRows& rows, std::int64_t left, std::int64_t top, std::int64_t right,
               std::int64_t bottom, TesseraHandle brush);

// ---------------------------------------------------------------------------
// Drawing on a screen's memory context. Coordinates are picture coordinates
// (x to the right, y down from the top-left pixel); the pixel (x, y) is the
// point (x, y). Everything is clipped to the picture: whatever the
// coordinates, nothing is written outside rows.

// A vertex: two 32-bit integers, as a script's point array holds them.
struct Point {
  std::int32_t x;
  std::int32_t y;
};

// Pen styles, brush styles, hatches, fill and background modes.
inline constexpr std::int32_t kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3, kPenDashDotDot = 4,
                              kPenNull = 5, kPenInsideFrame = 6;
inline constexpr std::int32_t kBrushSolid = 0, kBrushHollow = 1, kBrushHatched = 2;
inline constexpr std::int32_t kHatchHorizontal = 0, kHatchVertical = 1, kHatchForwardDiagonal = 2,
                              kHatchBackwardDiagonal = 3, kHatchCross = 4, kHatchDiagonalCross = 5;
inline constexpr std::int32_t kAlternate = 1, kWinding = 2;
inline constexpr std::int32_t kTransparent = 1, kOpaque = 2;

// A pen of a style, width and GDI colour; widths up to 1 draw one-pixel
// lines, wider pens are geometric with round ends and joins (drawn solid
// whatever their style). A brush of a style, GDI colour and hatch. Null when
// no memory is left. Release both with delete_object.
TesseraHandle create_pen(std::int32_t style, std::int32_t width, std::uint32_t gdi_colour);
TesseraHandle create_brush(std::int32_t style, std::uint32_t gdi_colour, std::int32_t hatch);

// Selects a pen or brush into the screen's memory context and returns the one
// it replaces (the context's own black pen or white brush when none was
// selected), to be selected back. A null object selects nothing and returns
// null.
TesseraHandle select_object(ScreenRecord& screen, TesseraHandle object);

// Set a state of the memory context and return the previous one.
std::int32_t set_fill_mode(ScreenRecord& screen, std::int32_t mode);
std::int32_t set_background_mode(ScreenRecord& screen, std::int32_t mode);
std::uint32_t set_background_colour(ScreenRecord& screen, std::uint32_t gdi_colour);

// The current position, and a line from it to (x, y) with the selected pen,
// the end point left out; (x, y) becomes the current position.
void move_to(ScreenRecord& screen, std::int32_t x, std::int32_t y);
void line_to(ScreenRecord& screen, const PixelRows& rows, std::int32_t x, std::int32_t y);

// A closed polygon, filled with the selected brush by the fill mode and
// outlined with the selected pen; a polyline (the last point left out with a
// one-pixel pen).
void polygon(ScreenRecord& screen, const PixelRows& rows, const Point* points, std::int32_t count);
void polyline(ScreenRecord& screen, const PixelRows& rows, const Point* points, std::int32_t count);

// A rectangle and an ellipse in the box left <= x < right, top <= y < bottom
// (corners in either order), outlined with the pen and filled with the brush.
void rectangle(ScreenRecord& screen, const PixelRows& rows, std::int32_t left, std::int32_t top, std::int32_t right,
               std::int32_t bottom);
void ellipse(ScreenRecord& screen, const PixelRows& rows, std::int32_t left, std::int32_t top, std::int32_t right,
             std::int32_t bottom);

// One pixel in a GDI colour.
void set_pixel(ScreenRecord& screen, const PixelRows& rows, std::int32_t x, std::int32_t y, std::uint32_t gdi_colour);

// ---------------------------------------------------------------------------
// The folder dialog, owned by a window: title and initial folder as the
// script gave them (initial empty for the default place); the chosen
// folder's path is written into path, NUL-terminated, within path_size bytes.
enum class FolderAnswer { Chosen, Cancelled, NoPath };
FolderAnswer browse_for_folder(TesseraHandle owner, const char* title, const char* initial, char* path,
                               std::size_t path_size);

// Sends a message to a window; the result is ignored. Null windows ignore it.
void send_message(TesseraHandle window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

// Whether the Escape key is down at this moment.
bool escape_key_down();

// The window in front, or null.
TesseraHandle foreground_window();

// Lets other threads run.
void yield();

}  // namespace tessera::platform
