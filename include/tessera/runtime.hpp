// tessera's own script runtime: it owns numbered screens and script
// variables, builds the HostInfo record, and calls the library's commands by
// name with a parameter list, as a script would. The CLI and the tests use it.
//
//   tessera::Runtime rt;
//   rt.add_screen(3, 64, 48);            // a white 64 x 48 screen
//   rt.int_array("p", {3, 64, 48, 0, 0, 0});
//   rt.text("tmp", 256);
//   rt.text("out", 1 << 20, "<table>\r\n");
//   int32_t status = rt.call("Convert_TableArt_Direct", {Arg::var("p"), Arg::var("tmp"), Arg::var("out")});
//
// Only one Runtime is live at a time: it installs the library's hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tessera/abi.h>
#include <tessera/hooks.h>

namespace tessera {

// One parameter of a call: a value, a variable (by name), a string, or
// omitted (GetIntOr then returns its default). fail(code) makes the fetch of
// this parameter set the error location to code.
struct Arg {
  enum class Kind { Value, Variable, String, Omitted };
  Kind kind = Kind::Omitted;
  std::int32_t value = 0;
  std::string text;  // variable name or string value
  std::int32_t fail_code = 0;

  static Arg val(std::int32_t v) { return {Kind::Value, v, {}, 0}; }
  static Arg var(std::string name) { return {Kind::Variable, 0, std::move(name), 0}; }
  static Arg str(std::string s) { return {Kind::String, 0, std::move(s), 0}; }
  static Arg omit() { return {}; }
  Arg fail(std::int32_t code) const {
    Arg a = *this;
    a.fail_code = code;
    return a;
  }
};

// What a command asked of the runtime, in order.
struct FetchRecord {
  enum class Kind { Variable, Int, IntOr, String, Screen };
  Kind kind;
  std::int32_t value;  // GetIntOr's default, GetScreen's id; 0 otherwise
  bool operator==(const FetchRecord&) const = default;
};

// One repaint as the window would see it.
struct RepaintRecord {
  int screen;   // screen id
  bool whole;   // Screen_Repaint (true) or Screen_Repaint_Rect
  bool copied;  // false: the window context was taken, nothing copied
  int src_x, src_y, width, height, dst_x, dst_y;
  bool operator==(const RepaintRecord&) const = default;
};

// One window message (the progress-bar step is 0x405, 0, 0).
struct MessageRecord {
  TesseraHandle window;
  std::uint32_t message;
  std::uintptr_t wparam;
  std::intptr_t lparam;
  bool operator==(const MessageRecord&) const = default;
};

// One folder dialog as the runtime is asked for it: the owner window, and
// the title and initial folder as the script's bytes (code page 932; the
// initial folder empty for none).
struct FolderRequest {
  std::int32_t owner;  // a window handle as a script integer
  std::string title;
  std::string initial;
};

class Runtime {
 public:
  // Error codes this runtime puts in the error location.
  static constexpr std::int32_t kMissingParameter = 1;  // the script gave no such parameter
  static constexpr std::int32_t kWrongKind = 2;         // e.g. a value where a variable is fetched

  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Screens. A new screen is filled with fill (0xRRGGBB), shows its whole
  // picture in a window of the same size, updates automatically (update flag
  // 1) and is of screen type 0. The first screen added becomes active.
  ScreenRecord& add_screen(int id, int width, int height, std::uint32_t fill = 0xFFFFFF);
  void remove_screen(int id);
  ScreenRecord* screen(int id);
  void set_active(int id) { active_ = id; }
  int active() const { return active_; }
  // The window handle of a screen, as a script integer.
  std::int32_t window_of(int id);
  // Pixels as colour values (0xRRGGBB); y counts from the top.
  std::uint32_t pixel(int id, int x, int y);
  void set_pixel(int id, int x, int y, std::uint32_t rgb);
  std::vector<std::uint32_t> picture(int id);  // row-major, top row first
  void set_picture(int id, std::span<const std::uint32_t> rgb);
  std::span<std::uint8_t> buffer(int id);
  void copy_screen(int from, int to);  // pixels; sizes must match

  // Variables. Capacity is the data's size in bytes; the library is told it
  // unless set_capacity_known(name, false).
  void int_array(const std::string& name, std::vector<std::int32_t> values);
  void int_array(const std::string& name, std::size_t count, std::int32_t fill);
  void text(const std::string& name, std::size_t capacity, std::string_view initial = {});
  // The same variables with their bytes left unset, for a command that
  // writes them whole (an array) or after the initial text and its NUL (a
  // text): no clearing pass over a large variable. They return the bytes.
  std::int32_t* unfilled_int_array(const std::string& name, std::size_t count);
  char* unfilled_text(const std::string& name, std::size_t capacity, std::string_view initial = {});
  // Gives variable from the name to (replacing a variable of that name) with
  // its bytes as they are, so that a large block can serve again.
  void rename_variable(const std::string& from, const std::string& to);
  std::span<std::int32_t> ints(const std::string& name);
  std::string text(const std::string& name) const;  // up to the first NUL
  std::span<std::uint8_t> bytes(const std::string& name);
  VariableRecord& record(const std::string& name);
  void set_capacity_known(const std::string& name, bool known);
  bool has_variable(const std::string& name) const;

  // Calls a command by name. Unknown commands return kMissingParameter.
  std::int32_t call(std::string_view command, const std::vector<Arg>& args);
  bool has_command(std::string_view command) const;
  // Runs body as if it were a command called with args: the way tests reach
  // the command frame's helpers directly.
  std::int32_t run(const std::vector<Arg>& args, const std::function<std::int32_t(HostInfo*)>& body);
  const std::vector<FetchRecord>& fetches() const { return fetches_; }

  // Platform side, as the hooks see it. The Windows build has real windows
  // instead: call() holds the system's Escape key down while escape_down and
  // brings foreground_window to the front; only messages are logged there.
  std::vector<RepaintRecord> repaints;
  std::vector<MessageRecord> messages;
  bool escape_down = false;
  std::function<bool()> escape_source;  // when set, the Escape state is read from it instead
  std::int32_t foreground_window = 0;   // a window handle as a script integer
  int yields = 0;
  std::function<void(const MessageRecord&)> on_message;  // runs after a message is logged
  std::function<void(const RepaintRecord&)> on_repaint;  // runs after a repaint is logged
  // The folder dialog: the chosen folder's path, or nothing for a cancel.
  // Unset, every dialog is cancelled. A path longer than the library's buffer
  // (its NUL included) is answered as no path.
  std::function<std::optional<std::string>(const FolderRequest&)> folder_dialog;
  std::vector<FolderRequest> folder_requests;  // every dialog asked for, in order
  // The drawing state of a screen's memory context (fill and background
  // modes, colours, position, selected objects), as the library keeps it.
  TesseraDrawState& draw_state(int id);
  // While set, GetScreen hands out a record that faults on any access: proves
  // that a call reads no screen member.
  bool trap_screen_records = false;

  // The scratch text buffer of the record (HostInfo +12).
  std::span<char> scratch() { return scratch_; }

  struct Screen;
  struct Variable;

 private:
  struct CallState;
  friend struct CallState;

  Screen& screen_state(int id);
  Variable& variable(const std::string& name);
  const Variable& variable(const std::string& name) const;

  std::map<int, std::unique_ptr<Screen>> screens_;
  std::map<std::string, std::unique_ptr<Variable>, std::less<>> variables_;
  std::vector<FetchRecord> fetches_;
  std::vector<char> scratch_;
  int active_ = 0;
  bool have_active_ = false;
};

}  // namespace tessera
