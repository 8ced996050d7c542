// Parameter rows: how each parameter of a command is fetched, what it is for
// (its role), its default and its range, and the fetch that reads them in
// table order. A command's table is the one place its parameters are listed:
// the front reads them by name through it, the tool and the reference take
// their roles, defaults and ranges from it, and the standard tests drive every
// command from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include <tessera/abi.h>

namespace tessera {

// How a parameter is fetched through the runtime's record.
enum class Fetch : std::uint8_t { Variable, Int, IntOr, String };

// What a parameter is for. The tool, the reference and the standard tests act
// on roles, never on names.
enum class Role : std::uint8_t {
  Option,           // a switch or a mode number
  SourceScreen,     // screen id the command reads; may be the active screen
  SourceNotActive,  // screen id the command reads; -4 when it is the active screen
  Screen,           // another screen id the command reads (a mask, a depth map)
  AbortScreen,      // screen id whose window must be in front for the Escape abort; -1 none
  Progress,         // window handle stepped once a row
  Colour,           // colour value 0xRRGGBB
  GrayMode,         // gray conversion 0..7
  Level,            // a gray level or threshold
  Radius,           // a window radius in pixels
  Size,             // a width, height or block size in pixels
  Count,            // a count of things: passes, blocks, colours
  Amount,           // a strength, angle or σ, usually in thousandths
  Position,         // a coordinate, counted from the top left
  ParamArray,       // integer array of options, one element per field
  MapInput,         // integer array read (a cell map, a table)
  MapOutput,        // integer array written or updated
  TextInput,        // text read
  TextOutput,       // text appended to
  Scratch,          // text used as formatting room
};

// The values a parameter takes after the checks: a value outside is taken as
// the nearest end (clamped()). Parameters whose rule is not a plain clamp
// have the full range and state the rule in their meaning.
struct Range {
  std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  std::int32_t hi = std::numeric_limits<std::int32_t>::max();

  constexpr bool full() const {
    return lo == std::numeric_limits<std::int32_t>::min() && hi == std::numeric_limits<std::int32_t>::max();
  }
  constexpr std::int32_t clamp(std::int32_t v) const { return v < lo ? lo : v > hi ? hi : v; }
};
inline constexpr Range kAtLeastOne{1, std::numeric_limits<std::int32_t>::max()};
inline constexpr Range kNonNegative{0, std::numeric_limits<std::int32_t>::max()};

// One element of a parameter array (the HTML commands take their options so).
struct FieldDesc {
  const char* name;
  const char* meaning;
  Role role = Role::Option;
};

// The size of a screen an IntOr row's default follows instead of a constant:
// the picture's width or height, its last column or row (the size − 1), or
// half its width or height (integer halves).
enum class SizeDefault : std::uint8_t { None, Width, Height, LastColumn, LastRow, HalfWidth, HalfHeight };

// One parameter, in fetch order. fallback is the default of an IntOr fetch;
// with a size default, the fetch passes that size of the screen the command
// looked up for it instead, and fallback only when no screen was found (the
// call is refused then).
struct ParamDesc {
  Fetch fetch;
  Role role;
  std::int32_t fallback;
  const char* name;
  const char* meaning;
  Range range{};
  std::span<const FieldDesc> fields{};
  SizeDefault size_default = SizeDefault::None;
};

// A row whose default follows size d of the screen the command looks up for
// it: with_size_default({Fetch::IntOr, Role::Size, 0, "width", "..."},
// SizeDefault::Width).
constexpr ParamDesc with_size_default(ParamDesc row, SizeDefault d) {
  row.size_default = d;
  return row;
}

// ---------------------------------------------------------------------------
// Rows many commands share, with one wording each.

inline constexpr ParamDesc kSourceParam{Fetch::IntOr, Role::SourceScreen, 3, "source",
                                        "source screen id; may be the active screen"};
inline constexpr ParamDesc kSourceNotActiveParam{Fetch::IntOr, Role::SourceNotActive, 3, "source",
                                                 "source screen id; not the active screen"};
inline constexpr ParamDesc kLightParam{Fetch::IntOr, Role::Colour, 0xFFFFFF, "light",
                                       "colour of gray level 255, 0xRRGGBB"};
inline constexpr ParamDesc kDarkParam{Fetch::IntOr, Role::Colour, 0, "dark", "colour of gray level 0, 0xRRGGBB"};
inline constexpr ParamDesc kGrayModeParam{
    Fetch::IntOr, Role::GrayMode, 0, "mode",
    "gray conversion: 0 weighted, 1 red, 2 green, 3 blue, 4 max, 5 mean, 6 min, 7 root mean square; other values 0"};
inline constexpr ParamDesc kProgressParam{Fetch::Int, Role::Progress, 0, "progress",
                                          "progress window handle, stepped after each row; 0 none"};
inline constexpr ParamDesc kAbortParam{Fetch::IntOr, Role::AbortScreen, -1, "abort",
                                       "screen whose window must be in front for the Escape abort; -1 none"};

// Fields many parameter arrays share.
inline constexpr FieldDesc kProgressField{"progress", "progress window handle, stepped after each row", Role::Progress};
inline constexpr FieldDesc kAbortScreenField{
    "abort_screen", "screen whose window must be in front for the Escape abort; -1 none", Role::AbortScreen};

// ---------------------------------------------------------------------------
// Positions by name, resolved when the code compiles.

// Not defined and not constexpr: reaching it in a constant evaluation fails
// the compile with a name in the message.
void parameter_name_not_in_table();

consteval std::size_t param_index(std::span<const ParamDesc> table, std::string_view name) {
  for (std::size_t k = 0; k < table.size(); ++k)
    if (name == table[k].name) return k;
  parameter_name_not_in_table();
  return 0;
}
consteval std::size_t field_index(std::span<const FieldDesc> fields, std::string_view name) {
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (name == fields[k].name) return k;
  parameter_name_not_in_table();
  return 0;
}

// A parameter or field name as a template argument: a.i<"radius">().
template <std::size_t N>
struct Name {
  char text[N]{};
  consteval Name(const char (&s)[N]) {  // NOLINT: implicit on purpose
    for (std::size_t k = 0; k < N; ++k) text[k] = s[k];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// Position of the first parameter of a role, or the table's size; at run time
// (the tool and the tests look roles up).
std::size_t role_index(std::span<const ParamDesc> table, Role role);

// A role in words, for help and the reference: "source screen", "colour".
const char* role_name(Role role);

// ---------------------------------------------------------------------------
// The fetch

// A fetched script variable. capacity is its size in bytes when the runtime
// can tell it, -1 otherwise.
struct Var {
  void* data = nullptr;
  VariableRecord* record = nullptr;
  std::int64_t capacity = -1;

  std::int32_t* ints() const { return static_cast<std::int32_t*>(data); }
  char* text() const { return static_cast<char*>(data); }
  bool capacity_known() const { return capacity >= 0; }
  // Whether bytes bytes fit; true when the capacity is unknown.
  bool holds_bytes(std::int64_t bytes) const { return capacity < 0 || bytes <= capacity; }
  bool holds_ints(std::int64_t count) const { return count <= 0 || (count <= INT64_MAX / 4 && holds_bytes(count * 4)); }
  // Whether the runtime's record calls it an integer array; true without a record.
  bool is_int_array() const { return record == nullptr || record->type == TESSERA_INT_ARRAY_TYPE; }
};

// The most parameters one call fetches. A longer table fails to compile.
inline constexpr std::size_t kMaxParams = 32;

// The fetched values of one call, by position.
struct FetchedValues {
  std::int32_t int_values[kMaxParams]{};
  Var vars[kMaxParams]{};
  const char* strings[kMaxParams]{};
  std::size_t count = 0;
  // Position of the first fetch after which the error location was set, or
  // count when every fetch succeeded.
  std::size_t first_failed = 0;
};

// The default a size-default row passes for screen s: its width, height,
// width − 1, height − 1, width / 2 or height / 2; fallback for a row without
// one or when s is null.
std::int32_t screen_default(const ParamDesc& row, const ScreenRecord* s);

// Fetches every parameter in table order, one runtime call each. Only the last
// string fetched stays valid: the runtime may reuse its text. Size-default
// rows take their defaults from sized_by.
FetchedValues fetch_values(HostInfo* host, std::span<const ParamDesc> table, const ScreenRecord* sized_by = nullptr);

// Fetches rows from..to − 1 of table into values, in order, as fetch_values
// does; values.count is the table's size. For a command that looks a screen
// up between two of its fetches: the rows before it, then the rest.
void fetch_rows(HostInfo* host, std::span<const ParamDesc> table, std::size_t from, std::size_t to,
                const ScreenRecord* sized_by, FetchedValues& values);

// The fetched parameters of a command whose table is kTable, read by name:
// a.i<"radius">() (an integer fetch), a.v<"output">() (a variable),
// a.s<"title">() (a string), a.clamped<"radius">() (the integer taken into
// its row's range).
template <const auto& kTable>
struct Args {
  static constexpr std::span<const ParamDesc> kRows{kTable};
  FetchedValues values;

  template <Name N>
  static constexpr std::size_t index() {
    return param_index(kRows, N.view());
  }
  template <Name N>
  std::int32_t i() const {
    constexpr std::size_t k = index<N>();
    static_assert(kRows[k].fetch == Fetch::Int || kRows[k].fetch == Fetch::IntOr, "not an integer parameter");
    return values.int_values[k];
  }
  template <Name N>
  std::int32_t clamped() const {
    return kRows[index<N>()].range.clamp(i<N>());
  }
  template <Name N>
  const Var& v() const {
    constexpr std::size_t k = index<N>();
    static_assert(kRows[k].fetch == Fetch::Variable, "not a variable parameter");
    return values.vars[k];
  }
  template <Name N>
  const char* s() const {
    constexpr std::size_t k = index<N>();
    static_assert(kRows[k].fetch == Fetch::String, "not a string parameter");
    return values.strings[k];
  }
  std::size_t first_failed() const { return values.first_failed; }
};

// Every parameter; size-default rows follow sized_by (a screen looked up
// before the fetches).
template <const auto& kTable>
Args<kTable> fetch_params(HostInfo* host, const ScreenRecord* sized_by = nullptr) {
  static_assert(std::size(kTable) <= kMaxParams, "more parameters than one call can fetch");
  return Args<kTable>{fetch_values(host, kTable, sized_by)};
}

// A fetch in two steps around a screen look-up: the parameters up to and
// including N, then (fetch_params_after) the rest, whose size-default rows
// follow the screen looked up in between.
template <const auto& kTable, Name N>
Args<kTable> fetch_params_through(HostInfo* host) {
  static_assert(std::size(kTable) <= kMaxParams, "more parameters than one call can fetch");
  constexpr std::size_t k = Args<kTable>::template index<N>();
  static_assert(
      [] {
        for (std::size_t j = 0; j <= k; ++j)
          if (kTable[j].size_default != SizeDefault::None) return false;
        return true;
      }(),
      "a row fetched before the screen is looked up cannot follow its size");
  Args<kTable> a;
  fetch_rows(host, kTable, 0, k + 1, nullptr, a.values);
  return a;
}
template <Name N, const auto& kTable>
void fetch_params_after(HostInfo* host, Args<kTable>& a, const ScreenRecord* sized_by) {
  constexpr std::size_t k = Args<kTable>::template index<N>();
  fetch_rows(host, kTable, k + 1, std::size(kTable), sized_by, a.values);
}

// The elements of a parameter array whose fields are kFields, read by name:
// f.get<"plan">(). The array has been checked to hold every field.
template <const auto& kFields>
struct Fields {
  static constexpr std::span<const FieldDesc> kRows{kFields};
  const std::int32_t* p = nullptr;

  template <Name N>
  std::int32_t get() const {
    constexpr std::size_t k = field_index(kRows, N.view());
    return p[k];
  }
  static constexpr std::size_t size() { return std::size(kFields); }
};

}  // namespace tessera
