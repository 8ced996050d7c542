/*
 * Plays the host that library commands expect to run inside: it owns pixel screens and named
 * variables, and lends them to a command for the length of a call. A call looks up the entry
 * point, then run builds a HostInfo whose function pointers lead back into CallState, where
 * fetches take the caller's arguments in order, log themselves and keep the first error. What a
 * command does to windows comes back through callbacks set up in the constructor, which append to
 * lists on the Runtime and then call optional handlers. The current call and the callbacks are
 * process-wide state, so the most recently constructed Runtime is the one that receives events.
 * Screens and variables sit behind unique_ptr in maps, which keeps the addresses lent out stable
 * while other entries come and go.
 */
#include <tessera/runtime.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

#include "host/pixels.hpp"

// On Windows the screens are real device contexts and windows, and the
// commands are tessera.dll's exports (runtime/win32.hpp); elsewhere the library
// is linked in and reports the window side through its hooks.
#ifdef _WIN32
#include "runtime/win32.hpp"
#else
#include <sys/mman.h>
#include <unistd.h>

#include <tessera/hooks.h>

#include "exports/command_table.hpp"
#endif

namespace tessera {

// The address of record identifies a screen: the hooks get a record pointer back and compare it
// with the ones held here. A Screen must therefore stay where it was allocated for as long as it
// is in use.
struct Runtime::Screen {
  ScreenRecord record{};
  // As a colour set leaves a memory context: transparent, alternate fill.
  TesseraDrawState draw{1, 1, 0xFFFFFFu, 0u, 0, 0, nullptr, nullptr};
  // Sized once in add_screen, after which record.pixels points into it. Resizing it later would
  // leave that pointer dangling.
  std::vector<std::uint8_t> pixels;
#ifdef _WIN32
  runtime_win32::ScreenSurface surface;  // holds the pixels instead
#endif
  int id = 0;
};

// The bytes of a variable. They are left as the allocator hands them out
// until the variable's maker fills them: a variable that a command writes
// whole costs no clearing pass. A large variable is asked for in huge pages,
// so that its first writes take a fault every 2 MB rather than every 4 KB.
struct VariableBytes {
  // Memory from malloc and from posix_memalign is released with free, so one deleter serves both
  // branches of the constructor.
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  std::unique_ptr<std::uint8_t[], Free> bytes;
  std::size_t count = 0;

  explicit VariableBytes(std::size_t n) : count(n) {
    void* p = nullptr;
#ifndef _WIN32
    // The huge-page path starts at four pages, 8 MiB; a variable one byte smaller goes to malloc.
    if (n >= 4 * kHugePage) {
      if (posix_memalign(&p, kHugePage, n + 1) != 0) throw std::bad_alloc();
      // The length is rounded up to whole huge pages: for n of exactly 8 MiB, n + 1 bytes round up
      // to 10 MiB. The result is ignored because the advice affects speed and not contents; if it
      // is refused, ordinary pages serve.
      madvise(p, (n + 1 + kHugePage - 1) / kHugePage * kHugePage, MADV_HUGEPAGE);
    } else
#endif
    {
      p = std::malloc(n + 1);  // an empty variable still has an address
      if (p == nullptr) throw std::bad_alloc();
    }
    bytes.reset(static_cast<std::uint8_t*>(p));
  }
  std::uint8_t* data() const { return bytes.get(); }
  std::size_t size() const { return count; }
  // Lets Runtime::bytes return a variable's data directly as a span. The span has count bytes and
  // leaves out the extra one that was allocated.
  operator std::span<std::uint8_t>() const { return {data(), count}; }
};

// record.data points at the buffer owned by data, so the two must be replaced together. A command
// may hold the address of record through CallState::last, which is why a Variable is moved between
// map entries by its pointer and not by value.
struct Runtime::Variable {
  VariableRecord record{};
  VariableBytes data{0};
  // When false, the capacity query answers -1 for this variable, as it does for an address it does
  // not know.
  bool capacity_known = true;
};

// The state of the call in progress: the runtime's fetch functions take no
// arguments, so they find it here.
struct Runtime::CallState {
  Runtime* rt = nullptr;
  const std::vector<Arg>* args = nullptr;
  // Index of the next argument. take advances it even past the end, so it counts attempts and not
  // just successful fetches.
  std::size_t next = 0;
  std::int32_t error = 0;
  VariableRecord* last = nullptr;
  // A copy of active_ that the command reaches through active_screen_id. run does not write it
  // back, so a change lasts for this call.
  std::int32_t active = 0;
  HostInfo host{};

  const Arg* take() {
    if (next >= args->size()) {
      ++next;
      return nullptr;
    }
    return &(*args)[next++];
  }
  // Keeps the first failure. If a missing parameter is followed by a wrong kind, the command still
  // sees the missing parameter through error_location.
  void fail(std::int32_t code) {
    if (error == 0) error = code;
  }

  static CallState* current;

  // The fetch is logged before anything is checked, so failed fetches show up in fetches_ too. An
  // argument's own fail_code wins over a check of its kind. An omitted argument counts as the
  // wrong kind here, not as missing.
  static void* TESSERA_HOSTCALL get_variable() {
    CallState& c = *current;
    c.rt->fetches_.push_back({FetchRecord::Kind::Variable, 0});
    const Arg* a = c.take();
    if (a == nullptr) return c.fail(kMissingParameter), nullptr;
    if (a->fail_code != 0) return c.fail(a->fail_code), nullptr;
    // has_variable is asked first because variable throws for an unknown name, and an exception
    // would have to pass through the command that called this function.
    if (a->kind != Arg::Kind::Variable || !c.rt->has_variable(a->text)) return c.fail(kWrongKind), nullptr;
    Variable& v = c.rt->variable(a->text);
    c.last = &v.record;
    return v.data.data();
  }
  // Running out of arguments and an explicitly omitted one are the same error here. The 0 returned
  // on failure looks like a real value, so the error field is what tells them apart.
  static std::int32_t TESSERA_HOSTCALL get_int() {
    CallState& c = *current;
    c.rt->fetches_.push_back({FetchRecord::Kind::Int, 0});
    const Arg* a = c.take();
    if (a == nullptr || a->kind == Arg::Kind::Omitted) return c.fail(kMissingParameter), 0;
    if (a->fail_code != 0) return c.fail(a->fail_code), 0;
    if (a->kind != Arg::Kind::Value) return c.fail(kWrongKind), 0;
    return a->value;
  }
  // A missing or omitted argument yields the fallback without an error. A fail_code or a wrong
  // kind also yields the fallback, but records the error.
  static std::int32_t TESSERA_HOSTCALL get_int_or(std::int32_t fallback) {
    CallState& c = *current;
    c.rt->fetches_.push_back({FetchRecord::Kind::IntOr, fallback});
    const Arg* a = c.take();
    if (a == nullptr || a->kind == Arg::Kind::Omitted) return fallback;
    if (a->fail_code != 0) return c.fail(a->fail_code), fallback;
    if (a->kind != Arg::Kind::Value) return c.fail(kWrongKind), fallback;
    return a->value;
  }
  static char* TESSERA_HOSTCALL get_string() {
    CallState& c = *current;
    c.rt->fetches_.push_back({FetchRecord::Kind::String, 0});
    static std::string text;  // replaced by the next string fetch, as a runtime's would be
    const Arg* a = c.take();
    if (a == nullptr) return c.fail(kMissingParameter), nullptr;
    if (a->fail_code != 0) return c.fail(a->fail_code), nullptr;
    if (a->kind != Arg::Kind::String) return c.fail(kWrongKind), nullptr;
    // The command gets a writable pointer to this copy, so writing through it leaves the caller's
    // Arg unchanged.
    text = a->text;
    return text.data();
  }
  // The id comes from the command and not from the argument list, so no argument is consumed. An
  // unknown id gives null and records no error.
  static ScreenRecord* TESSERA_HOSTCALL get_screen(std::int32_t id) {
    CallState& c = *current;
    c.rt->fetches_.push_back({FetchRecord::Kind::Screen, id});
    auto it = c.rt->screens_.find(id);
    if (it == c.rt->screens_.end()) return nullptr;
    // Tested after the lookup, so an unknown id still gives null while an existing screen gives a
    // pointer that faults as soon as it is read.
    if (c.rt->trap_screen_records) return trap_record();
    return &it->second->record;
  }

  // A record on a page that faults when read.
  static ScreenRecord* trap_record() {
#ifdef _WIN32
    return runtime_win32::trap_record();
#else
    // Mapped once, on first use, and shared by later calls. PROT_NONE forbids writes as well as
    // reads.
    static void* page = [] {
      const long size = sysconf(_SC_PAGESIZE);
      return mmap(nullptr, static_cast<std::size_t>(size), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }();
    return static_cast<ScreenRecord*>(page);
#endif
  }
};

// Null while no call is running. The fetch functions dereference it unchecked, so they may be
// called only from inside run.
Runtime::CallState* Runtime::CallState::current = nullptr;

namespace {

Runtime* g_runtime = nullptr;

#ifndef _WIN32
// Finds the screen by the address of its record, not by its contents, and gives -1 for a record
// that belongs to none of the screens.
int screen_id_of(Runtime& rt, const ScreenRecord* record, const std::map<int, std::unique_ptr<Runtime::Screen>>& s) {
  (void)rt;
  for (const auto& [id, screen] : s)
    if (&screen->record == record) return id;
  return -1;
}
#endif

}  // namespace

// The callbacks keep a raw pointer to this object, so it must not change address while they are
// installed. Constructing a second Runtime redirects them to the new one.
Runtime::Runtime() : scratch_(4096, '\0') {
  g_runtime = this;
#ifdef _WIN32
  runtime_win32::set_message_log(
      [this](TesseraHandle window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
        messages.push_back({window, message, wparam, lparam});
        if (on_message) on_message(messages.back());
      });
#else
  TesseraPlatformHooks hooks{};
  hooks.context = this;
  hooks.repaint = [](void* ctx, const TesseraRepaintEvent* e) {
    Runtime& rt = *static_cast<Runtime*>(ctx);
    // The event is stored with the screen's id in place of the record pointer, so the entry still
    // makes sense after the screen is removed.
    rt.repaints.push_back({screen_id_of(rt, e->screen, rt.screens_), e->whole != 0, e->copied != 0, e->src_x, e->src_y,
                           e->width, e->height, e->dst_x, e->dst_y});
    if (rt.on_repaint) rt.on_repaint(rt.repaints.back());
  };
  hooks.message = [](void* ctx, TesseraHandle window, std::uint32_t message, std::uintptr_t wparam,
                     std::intptr_t lparam) {
    Runtime& rt = *static_cast<Runtime*>(ctx);
    rt.messages.push_back({window, message, wparam, lparam});
    if (rt.on_message) rt.on_message(rt.messages.back());
  };
  hooks.escape_down = [](void* ctx) {
    const Runtime& rt = *static_cast<Runtime*>(ctx);
    // escape_source, when set, replaces the escape_down field, so the answer can change from one
    // poll to the next within a call.
    return (rt.escape_source ? rt.escape_source() : rt.escape_down) ? 1 : 0;
  };
  hooks.foreground_window = [](void* ctx) -> TesseraHandle {
    return reinterpret_cast<TesseraHandle>(static_cast<std::intptr_t>(static_cast<Runtime*>(ctx)->foreground_window));
  };
  hooks.yield = [](void* ctx) { ++static_cast<Runtime*>(ctx)->yields; };
  hooks.draw_state = [](void* ctx, const ScreenRecord* record) -> TesseraDrawState* {
    Runtime& rt = *static_cast<Runtime*>(ctx);
    for (auto& [id, screen] : rt.screens_)
      if (&screen->record == record) return &screen->draw;
    return nullptr;
  };
  hooks.choose_folder = [](void* ctx, const TesseraFolderRequest* request) -> std::int32_t {
    Runtime& rt = *static_cast<Runtime*>(ctx);
    FolderRequest asked{static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(request->owner)), request->title,
                        request->initial};
    // The request is recorded before the handler is consulted, so a request that ends as cancelled
    // for lack of a handler is still listed.
    rt.folder_requests.push_back(asked);
    if (!rt.folder_dialog) return TESSERA_FOLDER_CANCELLED;
    const std::optional<std::string> path = rt.folder_dialog(asked);
    if (!path) return TESSERA_FOLDER_CANCELLED;
    // The path needs room for its terminating NUL: with path_size 260, 259 characters fit and 260
    // do not. A NUL inside the path is refused too, since a C string would end there.
    if (path->size() >= request->path_size || path->find('\0') != std::string::npos) return TESSERA_FOLDER_NO_PATH;
    std::memcpy(request->path, path->c_str(), path->size() + 1);
    return TESSERA_FOLDER_CHOSEN;
  };
  tessera_set_platform_hooks(&hooks);
  // Tells the library how many bytes lie behind a pointer. Only the start address of the scratch
  // text or of a variable matches; a pointer into the middle of one gives -1.
  tessera_set_capacity_query(
      [](void* ctx, const void* data) -> std::int64_t {
        Runtime& rt = *static_cast<Runtime*>(ctx);
        if (data == rt.scratch_.data()) return static_cast<std::int64_t>(rt.scratch_.size());
        for (const auto& [name, v] : rt.variables_)
          if (v->data.data() == data) return v->capacity_known ? static_cast<std::int64_t>(v->data.size()) : -1;
        return -1;
      },
      this);
#endif
}

Runtime::~Runtime() {
  // A Runtime that has been superseded by a newer one leaves the callbacks alone, since they no
  // longer point to it. Destroying the current one clears them and does not hand them back to an
  // older Runtime.
  if (g_runtime == this) {
#ifdef _WIN32
    runtime_win32::set_message_log(nullptr);
#else
    tessera_set_platform_hooks(nullptr);
    tessera_set_capacity_query(nullptr, nullptr);
#endif
    g_runtime = nullptr;
  }
}

// Builds the screen completely before putting it in the map, so an exception on the way leaves the
// existing screens as they were. Adding an id that is already present destroys the earlier screen,
// and pointers to its record go with it.
ScreenRecord& Runtime::add_screen(int id, int width, int height, std::uint32_t fill) {
  if (width < 1 || height < 1) throw std::invalid_argument("screen size below 1");
  auto s = std::make_unique<Screen>();
  s->id = id;
  const std::ptrdiff_t stride = row_stride(width);
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  // buffer_size is a 32-bit signed field, so a larger size could not be stored in it.
  if (size > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("screen too large");
  ScreenRecord& r = s->record;
  r.width = width;
  r.height = height;
  r.palette_mode = 0;
#ifdef _WIN32
  // Fills in the pixels, window and memory_dc fields of r and keeps the address of r. That works
  // because r already lives on the heap and does not move when s goes into the map.
  if (!runtime_win32::make_surface(s->surface, r, width, height, id)) throw std::runtime_error("no screen surface");
#else
  s->pixels.assign(size, 0);
  r.pixels = s->pixels.data();
  // Invented handle values that are never null for small non-negative ids and differ between
  // screens: id 2 gets window 0x10020 and memory_dc 0x20020.
  r.window = reinterpret_cast<TesseraHandle>(static_cast<std::intptr_t>(0x10000 + 16 * id));
  r.memory_dc = reinterpret_cast<TesseraHandle>(static_cast<std::intptr_t>(0x20000 + 16 * id));
#endif
  r.buffer_size = static_cast<std::int32_t>(size);
  r.update_flag = 1;
  r.window_width = width;
  r.window_height = height;
  // Every row is the first one: the fill colour, then the zero padding.
  const PixelView view{r.pixels, width, height, stride};
  for (int x = 0; x < width; ++x) put_pixel_rgb(view.at(x, 0), fill);
  for (int y = 1; y < height; ++y) std::memcpy(view.at(0, y), view.at(0, 0), static_cast<std::size_t>(stride));
  screens_[id] = std::move(s);
  // The first screen added becomes the active one; later ones do not change that.
  if (!have_active_) {
    active_ = id;
    have_active_ = true;
  }
  return r;
}

// Removing an unknown id does nothing. active_ keeps its value even if it names the removed
// screen, and a command asking for that id then gets null.
void Runtime::remove_screen(int id) { screens_.erase(id); }

TesseraDrawState& Runtime::draw_state(int id) { return screen_state(id).draw; }

ScreenRecord* Runtime::screen(int id) {
  auto it = screens_.find(id);
  return it == screens_.end() ? nullptr : &it->second->record;
}

// The throwing counterpart of screen, for the accessors below that cannot go on without a screen.
Runtime::Screen& Runtime::screen_state(int id) {
  auto it = screens_.find(id);
  if (it == screens_.end()) throw std::out_of_range("no screen " + std::to_string(id));
  return *it->second;
}

// Narrows the handle to 32 bits. Window handles on Windows carry no more significant bits than
// that, and the invented ones used elsewhere are small.
std::int32_t Runtime::window_of(int id) {
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(screen_state(id).record.window));
}

// y counts from the top of the picture, whatever the row order in memory. A pixel takes 3 bytes,
// so x = 5 starts at byte 15 of its row. x and y are not checked here and must lie inside the
// screen.
std::uint32_t Runtime::pixel(int id, int x, int y) {
  const ScreenRecord& r = screen_state(id).record;
  const ConstPixelView v{r.pixels, r.width, r.height, row_stride(r.width)};
  return pixel_rgb(v.row_from_top(y) + 3 * x);
}

void Runtime::set_pixel(int id, int x, int y, std::uint32_t rgb) {
  const ScreenRecord& r = screen_state(id).record;
  const PixelView v{r.pixels, r.width, r.height, row_stride(r.width)};
  put_pixel_rgb(v.row_from_top(y) + 3 * x, rgb);
}

// Rows run from top to bottom and pixels from left to right, the same order that set_picture
// takes. On a screen 4 wide, the pixel at x = 1, y = 2 is entry 9.
std::vector<std::uint32_t> Runtime::picture(int id) {
  const ScreenRecord& r = screen_state(id).record;
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) out.push_back(pixel(id, x, y));
  return out;
}

void Runtime::set_picture(int id, std::span<const std::uint32_t> rgb) {
  const ScreenRecord& r = screen_state(id).record;
  if (rgb.size() != static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height))
    throw std::invalid_argument("picture size");
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) set_pixel(id, x, y, rgb[static_cast<std::size_t>(y) * r.width + x]);
}

// Gives the rows in memory order with their padding, unlike picture, which leaves the padding out.
std::span<std::uint8_t> Runtime::buffer(int id) {
  const ScreenRecord& r = screen_state(id).record;
  return {r.pixels, static_cast<std::size_t>(r.buffer_size)};
}

void Runtime::copy_screen(int from, int to) {
  Screen& a = screen_state(from);
  Screen& b = screen_state(to);
  if (a.record.width != b.record.width || a.record.height != b.record.height)
    throw std::invalid_argument("screen sizes differ");
  // Equal width and height give equal strides, so the two buffers have the same length and one
  // copy covers rows and padding.
  std::memcpy(b.record.pixels, a.record.pixels, static_cast<std::size_t>(a.record.buffer_size));
}

namespace {

// A variable of count bytes whose bytes are not yet set. The old variable of
// that name, if any, is released first, so that replacing a large variable
// never holds both.
std::unique_ptr<Runtime::Variable> new_variable(
    std::map<std::string, std::unique_ptr<Runtime::Variable>, std::less<>>& vars, const std::string& name,
    std::size_t count) {
  // This ends the life of the old bytes and record, so pointers to them that were obtained earlier
  // must not be used again.
  if (auto it = vars.find(name); it != vars.end()) vars.erase(it);
  auto v = std::make_unique<Runtime::Variable>();
  v->data = VariableBytes(count);
  return v;
}

}  // namespace

// The caller must write the elements before anything reads them. Ten elements take 40 bytes. The
// returned pointer stays good after the variable goes into the map, because moving the unique_ptr
// does not move the buffer.
std::int32_t* Runtime::unfilled_int_array(const std::string& name, std::size_t count) {
  auto v = new_variable(variables_, name, count * 4);
  v->record.type = TESSERA_INT_ARRAY_TYPE;
  v->record.count = static_cast<std::int32_t>(count);
  v->record.data = v->data.data();
  auto* data = reinterpret_cast<std::int32_t*>(v->data.data());
  variables_[name] = std::move(v);
  return data;
}

void Runtime::int_array(const std::string& name, std::vector<std::int32_t> values) {
  std::int32_t* data = unfilled_int_array(name, values.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!values.empty()) std::memcpy(data, values.data(), values.size() * 4);
}

void Runtime::int_array(const std::string& name, std::size_t count, std::int32_t fill) {
  std::int32_t* data = unfilled_int_array(name, count);
  if (fill == 0)
    std::memset(data, 0, count * 4);
  else
    std::fill_n(data, count, fill);
}

// capacity includes the terminating NUL, so initial may have at most capacity - 1 characters and a
// capacity of 0 is refused. That check comes before the old variable is released, so a refusal
// leaves it intact. initial must not point into the variable being replaced, whose bytes are gone
// by the time of the copy. Bytes after the NUL stay unset.
char* Runtime::unfilled_text(const std::string& name, std::size_t capacity, std::string_view initial) {
  if (initial.size() >= capacity) throw std::invalid_argument("text does not fit its variable");
  auto v = new_variable(variables_, name, capacity);
  if (!initial.empty()) std::memcpy(v->data.data(), initial.data(), initial.size());
  v->data.data()[initial.size()] = 0;
  v->record.type = 1;  // a string variable
  v->record.count = static_cast<std::int32_t>(capacity);
  v->record.data = v->data.data();
  auto* data = reinterpret_cast<char*>(v->data.data());
  variables_[name] = std::move(v);
  return data;
}

// Moves ownership without copying, so the addresses of the bytes and the record stay the same. A
// variable already named to is destroyed. The entry is taken out before it is put back, which
// makes renaming to the same name harmless.
void Runtime::rename_variable(const std::string& from, const std::string& to) {
  auto it = variables_.find(from);
  if (it == variables_.end()) throw std::out_of_range("no variable " + from);
  std::unique_ptr<Variable> v = std::move(it->second);
  variables_.erase(it);
  variables_[to] = std::move(v);
}

void Runtime::text(const std::string& name, std::size_t capacity, std::string_view initial) {
  char* data = unfilled_text(name, capacity, initial);
  // Clears from the NUL to the end: with capacity 8 and "abc", 3 characters are kept and 5 bytes
  // are zeroed.
  std::memset(data + initial.size(), 0, capacity - initial.size());
}

Runtime::Variable& Runtime::variable(const std::string& name) {
  auto it = variables_.find(name);
  if (it == variables_.end()) throw std::out_of_range("no variable " + name);
  return *it->second;
}

const Runtime::Variable& Runtime::variable(const std::string& name) const {
  auto it = variables_.find(name);
  if (it == variables_.end()) throw std::out_of_range("no variable " + name);
  return *it->second;
}

bool Runtime::has_variable(const std::string& name) const { return variables_.count(name) != 0; }

std::span<std::int32_t> Runtime::ints(const std::string& name) {
  Variable& v = variable(name);
  // Works on any variable, whatever its type, and drops an incomplete last element: 10 bytes give
  // 2 integers.
  return {reinterpret_cast<std::int32_t*>(v.data.data()), v.data.size() / 4};
}

std::string Runtime::text(const std::string& name) const {
  const Variable& v = variable(name);
  const auto* begin = reinterpret_cast<const char*>(v.data.data());
  // The search is limited to the variable's size, so text that fills it without a NUL is returned
  // whole and nothing past the end is read.
  const void* nul = std::memchr(begin, 0, v.data.size());
  return std::string(begin, nul != nullptr ? static_cast<const char*>(nul) : begin + v.data.size());
}

std::span<std::uint8_t> Runtime::bytes(const std::string& name) { return variable(name).data; }

VariableRecord& Runtime::record(const std::string& name) { return variable(name).record; }

void Runtime::set_capacity_known(const std::string& name, bool known) { variable(name).capacity_known = known; }

#ifdef _WIN32
bool Runtime::has_command(std::string_view command) const { return runtime_win32::find_export(command) != nullptr; }

std::int32_t Runtime::call(std::string_view command, const std::vector<Arg>& args) {
  const TesseraCommandFn entry = runtime_win32::find_export(command);
  // An unknown command gives the same code that a fetch records for a missing parameter;
  // has_command tells the two cases apart.
  if (entry == nullptr) return kMissingParameter;
  // The system's keyboard and foreground window as the fields say.
  const runtime_win32::HeldKeyboard keyboard(
      escape_down, reinterpret_cast<TesseraHandle>(static_cast<std::intptr_t>(foreground_window)));
  return run(args, [entry](HostInfo* host) { return entry(host, 0, 0, 0); });
}
#else
bool Runtime::has_command(std::string_view command) const { return find_command(command) != nullptr; }

std::int32_t Runtime::call(std::string_view command, const std::vector<Arg>& args) {
  const CommandInfo* info = find_command(command);
  if (info == nullptr) return kMissingParameter;
  return run(args, [info](HostInfo* host) { return info->entry(host, 0, 0, 0); });
}
#endif

// Returns the command's own status. state.error is not merged into it; the command sees that error
// through error_location while it runs.
std::int32_t Runtime::run(const std::vector<Arg>& args, const std::function<std::int32_t(HostInfo*)>& body) {
  // The log describes the latest call. A nested call on the same Runtime clears what the outer one
  // had logged so far.
  fetches_.clear();
  CallState state;
  state.rt = this;
  state.args = &args;
  state.active = active_;
  HostInfo& h = state.host;
  h.error_location = &state.error;
  // The scratch text belongs to the Runtime and is not cleared here, so it carries over from one
  // call to the next.
  h.scratch_text = scratch_.data();
  h.last_variable = &state.last;
  h.active_screen_id = &state.active;
  h.GetVariable = &CallState::get_variable;
  h.GetInt = &CallState::get_int;
  h.GetIntOr = &CallState::get_int_or;
  h.GetString = &CallState::get_string;
  h.GetScreen = &CallState::get_screen;
  // A handler such as on_message may start another call while this one is running. Saving the
  // outer state lets the outer command go on fetching its own arguments once the inner body
  // returns.
  CallState* outer = CallState::current;
  CallState::current = &state;
  const std::int32_t status = body(&h);
  CallState::current = outer;
  return status;
}

}  // namespace tessera
