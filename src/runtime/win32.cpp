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
  const DWORD style = WS_OVERLAPPED | WS_CAPTION;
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
  HWND window = CreateWindowExA(0, kWindowClass, title, style, CW_USEDEFAULT, CW_USEDEFAULT, outer_w, outer_h, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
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

}  // namespace

HeldKeyboard::HeldKeyboard(bool escape_down, TesseraHandle window) : escape(escape_down) {
  if (window != nullptr) SetForegroundWindow(static_cast<HWND>(window));
  if (escape) send_escape(true);
}

HeldKeyboard::~HeldKeyboard() {
  if (escape) send_escape(false);
}

ScreenRecord* trap_record() {
  static void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  return static_cast<ScreenRecord*>(page);
}

}  // namespace tessera::runtime_win32
