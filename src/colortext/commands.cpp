// The fronts of the colour text commands. Their regular result is -1 or 0, so
// a refusal returns 0 with nothing written: a variable whose text has no end
// within its capacity, or one too small for what would be written.
#include "colortext/commands.hpp"

#include <optional>

#include "colortext/colortext.hpp"
#include "host/aliasing.hpp"
#include "host/text.hpp"

namespace tessera {
namespace {

// The status of a command that replaced a text.
constexpr std::int32_t kReplaced = -1;

}  // namespace

std::int32_t Color_Name(HostInfo* host) {
  const auto a = fetch_params<kColorNameParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  if (written_variable_overlaps(a)) return kDone;
  const std::int32_t name_mode = a.i<"name_mode">();
  const Var& colour = a.v<"colour">();
  const Var& prefix = a.v<"prefix">();

  const std::string_view chosen = a.i<"prefix_choice">() == 1 ? std::string_view("") : colortext::kHashPrefix;
  if (!prefix.holds_bytes(static_cast<std::int64_t>(chosen.size() + 1))) return kDone;
  // The colour text is read only for a lookup; a name, when found, fits in
  // the seven bytes the digits and their NUL occupy.
  if (name_mode != 0 && !text_length(colour)) return kDone;

  std::memcpy(prefix.text(), chosen.data(), chosen.size());
  prefix.text()[chosen.size()] = '\0';
  if (name_mode == 0) return kDone;
  return colortext::name_lookup(name_mode, colour.text(), prefix.text()) == 1 ? kReplaced : kDone;
}

std::int32_t RRGGBB_to_RGB(HostInfo* host) {
  const auto a = fetch_params<kRRGGBBToRGBParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const Var& colour = a.v<"colour">();
  if (!text_length(colour)) return kDone;
  // The shorthand rewrites four of the seven bytes it has read.
  return colortext::three_digit_shorthand(a.i<"name_mode">(), colour.text()) == 1 ? kReplaced : kDone;
}

std::int32_t Color_Code(HostInfo* host) {
  const auto a = fetch_params<kColorCodeParams>(host);
  if (const std::int32_t error = fetch_error(host); error != 0) return error;
  const Var& name = a.v<"name">();
  const std::optional<std::size_t> length = text_length(name);
  if (!length) return kDone;
  const std::string_view digits = colortext::colour_code_of_name(a.i<"mode">(), {name.text(), *length});
  if (digits.empty()) return kDone;
  // Seven bytes are written whatever the name's length ("tan" needs them too).
  if (!name.holds_bytes(static_cast<std::int64_t>(colortext::kColourTextBytes))) return kDone;
  std::memcpy(name.text(), digits.data(), digits.size());
  name.text()[digits.size()] = '\0';
  return kReplaced;
}

}  // namespace tessera
