/*
 * Turns test cases into text and back, and runs one case to a single comparable result line.
 * write_cases and read_cases are counterparts and must change together, since each directive
 * written by one is parsed by the other. run_case sets up screens, arrays and arguments in a new
 * Runtime, marks the windows, makes the call, and then digests buffers, windows and arrays.
 * Whatever differs between two sides by nature, above all window handles, is kept out of the line.
 * The one state that outlives a case is the count of brushes and pens checked.
 */
#include "replay.hpp"

#include <cstdio>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>

#include <tessera/runtime.hpp>

#include "host/pixels.hpp"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace tessera::winrun {
namespace {

// The progress-bar step message the library sends once a row.
constexpr std::uint32_t kProgressStep = 0x405;

// Script lines are split at white space, so strings travel as hex: "A b" becomes 412062. The
// unsigned char keeps bytes from 0x80 up from giving a negative index into digits.
std::string to_hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char ch : s) {
    out += digits[ch >> 4];
    out += digits[ch & 15];
  }
  return out;
}

std::string from_hex(const std::string& s) {
  std::string out;
  // Two digits make one byte, and an odd digit at the end is ignored. An empty text gives an empty
  // string, so a bare "str:" argument survives the round trip.
  for (std::size_t k = 0; k + 1 < s.size(); k += 2) out += static_cast<char>(std::stoi(s.substr(k, 2), nullptr, 16));
  return out;
}

// FNV-1a, 64 bits.
std::uint64_t digest(const std::uint8_t* p, std::size_t n) {
  // Empty input returns this starting value, so an array of no elements still gets a well-defined
  // digest.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 0x100000001b3ull;
  return h;
}

std::string hex64(std::uint64_t v) {
  // 16 digits and the terminating null; leading zeros are kept so that the width is constant.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// A small generator with the same sequence on every target.
struct Lcg {
  std::uint32_t state;
  // Unsigned arithmetic wraps modulo 2^32 everywhere, which makes the sequence portable. The low 8
  // bits, the least random ones of such a generator, are dropped, so results lie in 0 to 0xFFFFFF.
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// What a screen's window shows, 0xRRGGBB, top row first: before the call
// every window is painted kMarker, so the picture tells which repaints came.
constexpr std::uint32_t kMarker = 0xFF00FF;

struct WindowImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

#ifdef _WIN32

// The real window: painted with the marker through its own device context,
// and read back from it.
void paint_marker(Runtime& rt, int id) {
  const ScreenRecord& r = *rt.screen(id);
  const HWND window = static_cast<HWND>(r.window);
  const HDC dc = GetDC(window);
  const HBRUSH brush = CreateSolidBrush(RGB(0xFF, 0x00, 0xFF));
  // FillRect leaves out the right and bottom edges, so these bounds cover exactly the window's
  // width and height. The brush colour reads the same in either channel order and thus equals
  // kMarker.
  const RECT all{0, 0, r.window_width, r.window_height};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // GDI may batch drawing calls; the flush has the marker in place before the library draws over
  // it.
  GdiFlush();
  ReleaseDC(window, dc);
}

// Copies the window into a top-down 32-bit DIB section, whose memory can be read directly. The
// bits belong to the bitmap, so they are copied out before it is deleted.
WindowImage window_image(Runtime& rt, int id) {
  const ScreenRecord& r = *rt.screen(id);
  WindowImage image{r.window_width, r.window_height, {}};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HDC memory = CreateCompatibleDC(nullptr);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  const HWND window = static_cast<HWND>(r.window);
  const HDC dc = GetDC(window);
  BitBlt(memory, 0, 0, image.width, image.height, dc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
  // The blit may still be waiting in GDI's batch, and the bitmap's memory must not be read before
  // it is done.
  GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  // Rows of 32-bit pixels need no padding, so the picture is one unbroken run of width times
  // height values.
  image.pixels.assign(p, p + static_cast<std::size_t>(image.width) * image.height);
  // The fourth byte of a BI_RGB pixel carries no colour; clearing it lets equal pictures have
  // equal digests.
  for (std::uint32_t& v : image.pixels) v &= 0xFFFFFF;
  // The bitmap has to be out of the device context before DeleteObject can free it.
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return image;
}

int g_brushes_checked = 0;

// Whether the brush and pen the library stored in the record are real GDI
// objects: a solid brush and a solid pen of width 0, both of the current
// colour.
bool real_brush_and_pen(const ScreenRecord& r) {
  // A screen with neither object has nothing to check and is not counted. If just one is null, the
  // checks below run and fail on it.
  if (r.brush == nullptr && r.pen == nullptr) return true;
  ++g_brushes_checked;
  const auto brush = static_cast<HGDIOBJ>(r.brush), pen = static_cast<HGDIOBJ>(r.pen);
  LOGBRUSH b{};
  LOGPEN p{};
  // The object type is tested before GetObjectA, so the structure filled in is the one that fits.
  // The colours are compared as stored, without swapping channels.
  return GetObjectType(brush) == OBJ_BRUSH && GetObjectA(brush, sizeof b, &b) == sizeof b && b.lbStyle == BS_SOLID &&
         b.lbColor == r.current_color && GetObjectType(pen) == OBJ_PEN && GetObjectA(pen, sizeof p, &p) == sizeof p &&
         p.lopnStyle == PS_SOLID && p.lopnWidth.x == 0 && p.lopnColor == r.current_color;
}

#endif

}  // namespace

int brushes_checked() {
#ifdef _WIN32
  return g_brushes_checked;
#else
  return 0;
#endif
}

// Labels, names and commands are written as plain words, so they must not contain white space.
// Windows are written as screen ids, because a handle means nothing in another process.
void write_cases(std::ostream& out, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    out << "case " << c.label << '\n';
    for (const CaseScreen& s : c.screens) out << "screen " << s.id << ' ' << s.side << ' ' << s.seed << '\n';
    out << "active " << c.active << '\n';
    // A negative id means no Escape key and leaves the line out; 0 is a real screen id and is
    // written.
    if (c.escape_front >= 0) out << "escape " << c.escape_front << '\n';
    for (const CaseArray& a : c.arrays) {
      // The elements follow their array at once, since read_cases accepts a set line only for the
      // array made last.
      out << "ints " << a.name << ' ' << a.count << '\n';
      for (const auto& [index, v] : a.set)
        out << (v.kind == Value::Kind::Window ? "setwin " : "set ") << a.name << ' ' << index << ' ' << v.value << '\n';
    }
    out << "call " << c.command;
    for (const CaseArg& a : c.args) {
      switch (a.kind) {
        case CaseArg::Kind::Value: out << " v:" << a.value; break;
        case CaseArg::Kind::Window: out << " win:" << a.value; break;
        case CaseArg::Kind::Variable: out << " var:" << a.text; break;
        case CaseArg::Kind::String: out << " str:" << to_hex(a.text); break;
        case CaseArg::Kind::Omitted: out << " omit"; break;
      }
    }
    out << '\n';
  }
}

// Cases are appended as they are read, so after a failure the vector still holds those parsed so
// far, the last perhaps incomplete.
bool read_cases(std::istream& in, std::vector<Case>& cases, std::string& error) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // With Windows line ends a blank line arrives as a lone '\r'; left in place, it would not
    // count as empty and would be rejected.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "case") {
      cases.emplace_back();
      words >> cases.back().label;
      continue;
    }
    if (cases.empty()) {
      error = "line " + std::to_string(number) + ": no case started";
      return false;
    }
    Case& c = cases.back();
    if (word == "screen") {
      CaseScreen s;
      words >> s.id >> s.side >> s.seed;
      c.screens.push_back(s);
    } else if (word == "active") {
      words >> c.active;
    } else if (word == "escape") {
      words >> c.escape_front;
    } else if (word == "ints") {
      CaseArray a;
      words >> a.name >> a.count;
      c.arrays.push_back(a);
    } else if (word == "set" || word == "setwin") {
      std::string name;
      std::size_t index = 0;
      Value v;
      words >> name >> index >> v.value;
      v.kind = word == "setwin" ? Value::Kind::Window : Value::Kind::Plain;
      if (c.arrays.empty() || c.arrays.back().name != name) {
        error = "line " + std::to_string(number) + ": set of an array not just made";
        return false;
      }
      c.arrays.back().set.emplace_back(index, v);
    } else if (word == "call") {
      words >> c.command;
      std::string a;
      // Prefixes are matched at the start of the word only. "var:" cannot be taken for "v:", as
      // its second character differs, so the order of these tests is free.
      while (words >> a) {
        CaseArg arg;
        if (a == "omit") {
          arg.kind = CaseArg::Kind::Omitted;
        } else if (a.rfind("v:", 0) == 0) {
          arg.kind = CaseArg::Kind::Value;
          arg.value = static_cast<std::int32_t>(std::stol(a.substr(2)));
        } else if (a.rfind("win:", 0) == 0) {
          arg.kind = CaseArg::Kind::Window;
          arg.value = std::stoi(a.substr(4));
        } else if (a.rfind("var:", 0) == 0) {
          arg.kind = CaseArg::Kind::Variable;
          arg.text = a.substr(4);
        } else if (a.rfind("str:", 0) == 0) {
          arg.kind = CaseArg::Kind::String;
          arg.text = from_hex(a.substr(4));
        } else {
          error = "line " + std::to_string(number) + ": unknown argument " + a;
          return false;
        }
        c.args.push_back(arg);
      }
    } else {
      error = "line " + std::to_string(number) + ": unknown directive " + word;
      return false;
    }
    // The argument loop of a call ends by failing at the end of the line, so failure together with
    // eof is normal. A failure before the end, as in "screen 1 x 5", means a word that is not a
    // number.
    if (words.fail() && !words.eof()) {
      error = "line " + std::to_string(number) + ": malformed";
      return false;
    }
  }
  return true;
}

std::vector<std::uint32_t> seeded_picture(int side, std::uint32_t seed) {
  // The multiplication spreads neighbouring seeds far apart, and the 1 gives seed 0 a nonzero
  // start.
  Lcg rng{seed * 2654435761u + 1};
  // A few flat discs over a diagonal shading, with a little noise: runs for
  // the converters, edges for the edge filters, texture for the smoothing.
  struct Disc {
    int x, y, r;
    std::uint32_t colour;
  };
  Disc discs[3];
  // A braced list is evaluated left to right, which fixes the order of the draws: x, y, radius,
  // colour. With side 8 the centre lies in 0 to 7 and the radius in 1 to 5. The side must be at
  // least 1.
  for (Disc& d : discs)
    d = {static_cast<int>(rng.next() % side), static_cast<int>(rng.next() % side),
         1 + static_cast<int>(rng.next() % (side / 2 + 1)), rng.next() & 0xFFFFFF};
  // From 1 to 24; the noise added is below this, so a seed divisible by 24 gives a picture without
  // noise.
  const int noise = 1 + static_cast<int>(seed % 24);
  std::vector<std::uint32_t> out;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint32_t rgb = 0;
      for (int ch = 0; ch < 3; ++ch) {
        // The sum can pass 255 and then wraps in the mask: with side 100, x = y = 99 and channel
        // 0, 99 * 260 / 100 is 257, which becomes 1 before noise. Such wraps add sharp edges.
        int v = (x * (60 + 40 * ch) + y * (200 - 50 * ch)) / side + static_cast<int>(rng.next() % noise);
        rgb |= static_cast<std::uint32_t>(v & 0xFF) << (8 * ch);
      }
      // There is no early exit, so where discs overlap the last one wins.
      for (const Disc& d : discs)
        if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r) rgb = d.colour;
      out.push_back(rgb);
    }
  }
  return out;
}

std::string run_case(const Case& c) {
  Runtime rt;
  std::vector<int> screens;
  for (const CaseScreen& s : c.screens) {
    rt.add_screen(s.id, s.side, s.side);
    rt.set_picture(s.id, seeded_picture(s.side, s.seed));
    screens.push_back(s.id);
  }
  // The screens exist by now, so both this id and the window handles looked up below can refer to
  // them.
  rt.set_active(c.active);
  const auto window = [&rt](std::int32_t id) { return rt.window_of(id); };
  for (const CaseArray& a : c.arrays) {
    std::vector<std::int32_t> values(a.count, 0);
    // An index beyond the array's count is skipped, and if an index is given twice the later value
    // stays.
    for (const auto& [index, v] : a.set)
      if (index < values.size()) values[index] = v.kind == Value::Kind::Window ? window(v.value) : v.value;
    rt.int_array(a.name, std::move(values));
    // The library is told no variable's size: a runtime that loads the DLL
    // has no way to tell it, so the native side runs the same way.
    rt.set_capacity_known(a.name, false);
  }
  std::vector<Arg> args;
  for (const CaseArg& a : c.args) {
    switch (a.kind) {
      case CaseArg::Kind::Value: args.push_back(Arg::val(a.value)); break;
      case CaseArg::Kind::Window: args.push_back(Arg::val(window(a.value))); break;
      case CaseArg::Kind::Variable: args.push_back(Arg::var(a.text)); break;
      case CaseArg::Kind::String: args.push_back(Arg::str(a.text)); break;
      case CaseArg::Kind::Omitted: args.push_back(Arg::omit()); break;
    }
  }
  if (c.escape_front >= 0) {
    rt.escape_down = true;
    rt.foreground_window = window(c.escape_front);
  }
  // The windows: painted with the marker, then (natively, where the window is
  // the runtime's log) every copy the library asks for is made from the
  // buffer as it stands at that moment.
  std::map<int, WindowImage> windows;
  for (int id : screens) {
    const ScreenRecord& r = *rt.screen(id);
    windows[id] = {r.window_width, r.window_height,
                   std::vector<std::uint32_t>(static_cast<std::size_t>(r.window_width) * r.window_height, kMarker)};
#ifdef _WIN32
    paint_marker(rt, id);
#endif
  }
  rt.on_repaint = [&rt, &windows](const RepaintRecord& e) {
    // The lookup with count keeps operator[] below from creating an empty image for a screen
    // outside the case.
    if (!e.copied || windows.count(e.screen) == 0) return;
    WindowImage& image = windows[e.screen];
    const ScreenRecord& r = *rt.screen(e.screen);
    const ConstPixelView view{r.pixels, r.width, r.height, row_stride(r.width)};
    for (int y = 0; y < e.height; ++y) {
      for (int x = 0; x < e.width; ++x) {
        const int sx = e.src_x + x, sy = e.src_y + y, dx = e.dst_x + x, dy = e.dst_y + y;
        // Source and destination are clipped pixel by pixel, so the rest keeps its place: with
        // src_x = -2 the first two columns are skipped and the next lands at dst_x + 2.
        if (sx < 0 || sy < 0 || sx >= r.width || sy >= r.height) continue;
        if (dx < 0 || dy < 0 || dx >= image.width || dy >= image.height) continue;
        image.pixels[static_cast<std::size_t>(dy) * image.width + dx] = pixel_rgb(view.row_from_top(sy) + 3 * sx);
      }
    }
  };
  const std::int32_t status = rt.call(c.command, args);
  // The callback refers to local variables and is meant for the call alone, so it is removed
  // before the results are gathered.
  rt.on_repaint = nullptr;
#ifdef _WIN32
  // The picture read from the real window replaces the one built by the callback, so here the
  // digest covers what GDI really showed.
  for (int id : screens) windows[id] = window_image(rt, id);
#endif

  int steps = 0;
  // Only messages with both parameters zero count as steps; each adds 1.
  for (const MessageRecord& m : rt.messages) steps += m.message == kProgressStep && m.wparam == 0 && m.lparam == 0;
  std::ostringstream line;
  line << c.label << " status=" << status << " steps=" << steps;
  for (int id : screens) {
    const std::span<std::uint8_t> bytes = rt.buffer(id);
    char colour[9];
    std::snprintf(colour, sizeof colour, "%08x", static_cast<unsigned>(rt.screen(id)->current_color));
    line << " screen" << id << '=' << hex64(digest(bytes.data(), bytes.size())) << '/' << colour;
#ifdef _WIN32
    // The added text makes the line unequal to a result without it, so a bad brush or pen fails
    // the case even when the pixels agree.
    if (!real_brush_and_pen(*rt.screen(id))) line << " (brush or pen not a solid GDI object of the colour)";
#endif
    // Four bytes a pixel go into the digest, including the top one, which is zero on both paths.
    const WindowImage& image = windows[id];
    line << " window" << id << '='
         << hex64(digest(reinterpret_cast<const std::uint8_t*>(image.pixels.data()), image.pixels.size() * 4));
  }
  for (const CaseArray& a : c.arrays) {
    // A window handle the case put in an array differs between the two sides:
    // where it still stands, it counts as its screen id.
    std::vector<std::int32_t> values(rt.ints(a.name).begin(), rt.ints(a.name).end());
    // Only elements the case set to a window are translated. If the library has overwritten one,
    // its new value is digested as it is.
    for (const auto& [index, v] : a.set)
      if (v.kind == Value::Kind::Window && index < values.size() && values[index] == window(v.value))
        values[index] = v.value;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
    line << ' ' << a.name << '=' << hex64(digest(bytes, values.size() * 4));
  }
  return line.str();
}

}  // namespace tessera::winrun
