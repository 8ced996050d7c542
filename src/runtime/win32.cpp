#include "runtime/win32.hpp"

#include <cstdio>
#include <map>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tessera::runtime_win32 {
namespace {

constexpr const char* kWindowClass = "TesseraScreen";

std::function<void(TesseraHandle, std::uint32_t, std::uintptr_t, std::intptr_t)> g_log;

LRESULT CALLBACK screen_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WM_USER && g_log) {
    g_log(window, message, wparam, lparam);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

bool register_class() {
  static const bool registered = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = &screen_window_proc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.lpszClassName = kWindowClass;
    return RegisterClassA(&c) != 0;
  }();
  return registered;
}

// A shown window for a screen id, made on first use and kept for the
// process: mapping a window on the display takes the system a while, and a
// program makes many runtimes with the same screen ids.
HWND window_for(int id, int width, int height) {
  static std::map<int, HWND> windows;
  const DWORD style = WS_POPUP;
  RECT frame{0, 0, width, height};
  AdjustWindowRect(&frame, style, FALSE);
  const int outer_w = frame.right - frame.left, outer_h = frame.bottom - frame.top;
  auto it = windows.find(id);
  if (it != windows.end()) {
    RECT client{};
    GetClientRect(it->second, &client);
    if (client.right != width || client.bottom != height)
      SetWindowPos(it->second, nullptr, 0, 0, outer_w, outer_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return it->second;
  }
  char title[32];
  std::snprintf(title, sizeof title, "tessera screen %d", id);
  // Side by side, so that no window hides part of another.
  static int next_x = 16;
  const int x = next_x, y = 16;
  next_x += outer_w + 16;
  HWND window = CreateWindowExA(0, kWindowClass, title, style, x, y, outer_w, outer_h, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) return nullptr;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  windows[id] = window;
  return window;
}

}  // namespace

ScreenSurface::~ScreenSurface() {
  if (record != nullptr) {
    if (record->brush != nullptr) DeleteObject(static_cast<HGDIOBJ>(record->brush));
    if (record->pen != nullptr) DeleteObject(static_cast<HGDIOBJ>(record->pen));
  }
  if (dc != nullptr) {
    if (previous_bitmap != nullptr) SelectObject(static_cast<HDC>(dc), static_cast<HGDIOBJ>(previous_bitmap));
    DeleteDC(static_cast<HDC>(dc));
  }
  if (bitmap != nullptr) DeleteObject(static_cast<HGDIOBJ>(bitmap));
}

bool make_surface(ScreenSurface& surface, ScreenRecord& record, int width, int height, int id) {
  if (!register_class()) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: the bottom row comes first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return false;
  surface.bitmap = bitmap;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return false;
  surface.dc = dc;
  surface.previous_bitmap = SelectObject(dc, bitmap);
  // As a colour set leaves the context: transparent background, text colour
  // black (alternate fill, white background colour and the stock pen and
  // brush are the context's own).
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));

  // A window whose client area shows the whole picture.
  HWND window = window_for(id, width, height);
  if (window == nullptr) return false;
  surface.window = window;

  surface.record = &record;
  record.memory_dc = dc;
  record.pixels = static_cast<std::uint8_t*>(bits);
  record.window = window;
  return true;
}

void set_message_log(std::function<void(TesseraHandle, std::uint32_t, std::uintptr_t, std::intptr_t)> log) {
  g_log = std::move(log);
}

TesseraCommandFn find_export(std::string_view command) {
  static const HMODULE library = LoadLibraryA("tessera.dll");
  if (library == nullptr) return nullptr;
  std::string name(1, '_');
  name.append(command);
  name.append("@16");
  return reinterpret_cast<TesseraCommandFn>(reinterpret_cast<void*>(GetProcAddress(library, name.c_str())));
}

namespace {

void send_escape(bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_ESCAPE;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(VK_ESCAPE, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

// Brings a window to the front and waits (up to two seconds, handling the
// messages that come meanwhile) until the system says it is there: the
// display may take its time.
void handle_messages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void bring_to_front(HWND window) {
  for (int tries = 0; tries < 200 && GetForegroundWindow() != window; ++tries) {
    SetForegroundWindow(window);
    handle_messages();
    if (GetForegroundWindow() != window) Sleep(10);
  }
  // A window that takes the focus gets the display's own key state with it
  // (all keys up): let that arrive before a key is pressed.
  for (int k = 0; k < 5; ++k) {
    Sleep(10);
    handle_messages();
  }
}

bool escape_down() { return (static_cast<unsigned>(GetAsyncKeyState(VK_ESCAPE)) & 0x8000u) != 0; }

}  // namespace

HeldKeyboard::HeldKeyboard(bool escape_down_, TesseraHandle window) : escape(escape_down_) {
  if (window != nullptr) bring_to_front(static_cast<HWND>(window));
  for (int tries = 0; escape && tries < 100 && !escape_down(); ++tries) {
    send_escape(true);
    handle_messages();
    if (!escape_down()) Sleep(10);
  }
}

HeldKeyboard::~HeldKeyboard() {
  if (escape) send_escape(false);
}

ScreenRecord* trap_record() {
  static void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  return static_cast<ScreenRecord*>(page);
}

}  // namespace tessera::runtime_win32
