// One variable passed for two parameters. A command that writes a variable
// while it reads another one sharing its memory would read what it has just
// written, and the sizes it measured first would no longer hold. So, before
// anything is written, a front refuses a call in which a variable it writes
// (role MapOutput, TextOutput or Scratch) overlaps any other variable or text
// of the call. A parameter updated in place is one parameter, so it never
// conflicts with itself.
#pragma once

#include <span>

#include "host/params.hpp"

namespace tessera {

// Whether a written variable of the call shares memory with another variable
// or string parameter. A variable spans the capacity the runtime tells; one
// of unknown capacity, and every string (whose text is not read here: only
// the last string fetched stays valid), is taken as its first byte, so two of
// them conflict when they start at the same address. Parameters whose fetch
// failed (no data) are left out.
bool written_variable_overlaps(std::span<const ParamDesc> table, const FetchedValues& values);

template <const auto& kTable>
bool written_variable_overlaps(const Args<kTable>& a) {
  return written_variable_overlaps(Args<kTable>::kRows, a.values);
}

// Whether a role names a variable the command writes.
constexpr bool is_written_role(Role role) {
  return role == Role::MapOutput || role == Role::TextOutput || role == Role::Scratch;
}

}  // namespace tessera
