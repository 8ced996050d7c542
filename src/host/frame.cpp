/*
 * Reads a command's parameters through the host in table order and resolves the screens a filter
 * works on. fetch_values() covers a whole table, while fetch_rows() covers part of one, so that a
 * caller can look a screen up between two parts and let later defaults follow its size. Both the
 * fetch and filter_prologue() detect failure by reading the host's error location after their
 * calls. The capacity query is process-wide state, consulted for each variable fetched with
 * non-null data.
 */
#include "host/frame.hpp"

#include <tessera/hooks.h>

namespace tessera {
namespace {
// While this is null, variable_capacity() answers -1, and Var::holds_bytes() then accepts any
// size.
TesseraCapacityQuery g_capacity_query = nullptr;
void* g_capacity_context = nullptr;
}  // namespace

std::int32_t screen_default(const ParamDesc& row, const ScreenRecord* s) {
  if (s == nullptr) return row.fallback;
  switch (row.size_default) {
    case SizeDefault::None: break;
    case SizeDefault::Width: return s->width;
    case SizeDefault::Height: return s->height;
    // Columns count from 0: a width of 640 gives 639.
    case SizeDefault::LastColumn: return s->width - 1;
    case SizeDefault::LastRow: return s->height - 1;
    // Integer division drops the remainder: a width of 641 gives 320.
    case SizeDefault::HalfWidth: return s->width / 2;
    case SizeDefault::HalfHeight: return s->height / 2;
  }
  return row.fallback;
}

void fetch_rows(HostInfo* host, std::span<const ParamDesc> descs, std::size_t from, std::size_t to,
                const ScreenRecord* sized_by, FetchedValues& a) {
  // Limits the rows to the length of the arrays in FetchedValues, so a longer table cannot write
  // past them.
  const std::size_t count = descs.size() < kMaxParams ? descs.size() : kMaxParams;
  // Only the part starting at row 0 resets the result. A later part must keep a failure already
  // recorded; first_failed == count means none so far.
  if (from == 0) {
    a.count = count;
    a.first_failed = count;
  }
  // The host calls carry no parameter position, so the table order alone decides which value lands
  // in which slot.
  for (std::size_t k = from; k < to && k < count; ++k) {
    switch (descs[k].fetch) {
      case Fetch::Variable: {
        Var& v = a.vars[k];
        v.data = host->GetVariable();
        v.record = host->last_variable != nullptr ? *host->last_variable : nullptr;
        v.capacity = v.data != nullptr ? variable_capacity(v.data) : -1;
        break;
      }
      case Fetch::Int: a.int_values[k] = host->GetInt(); break;
      case Fetch::IntOr: a.int_values[k] = host->GetIntOr(screen_default(descs[k], sized_by)); break;
      case Fetch::String: a.strings[k] = host->GetString(); break;
    }
    // Keeps the first failure only: with 5 rows and an error after row 2, first_failed goes from 5
    // to 2 and later rows leave it alone. The remaining rows are still fetched.
    if (a.first_failed == count && fetch_error(host) != 0) a.first_failed = k;
  }
}

FetchedValues fetch_values(HostInfo* host, std::span<const ParamDesc> descs, const ScreenRecord* sized_by) {
  FetchedValues a;
  fetch_rows(host, descs, 0, descs.size(), sized_by, a);
  return a;
}

std::size_t role_index(std::span<const ParamDesc> table, Role role) {
  for (std::size_t k = 0; k < table.size(); ++k)
    if (table[k].role == role) return k;
  return table.size();
}

const char* role_name(Role role) {
  switch (role) {
    case Role::Option: return "option";
    case Role::SourceScreen: return "source screen";
    case Role::SourceNotActive: return "source screen, not the active one";
    case Role::Screen: return "screen";
    case Role::AbortScreen: return "abort screen";
    case Role::Progress: return "progress window";
    case Role::Colour: return "colour";
    case Role::GrayMode: return "gray mode";
    case Role::Level: return "level";
    case Role::Radius: return "radius";
    case Role::Size: return "size";
    case Role::Count: return "count";
    case Role::Amount: return "amount";
    case Role::Position: return "position";
    case Role::ParamArray: return "parameter array";
    case Role::MapInput: return "array read";
    case Role::MapOutput: return "array written";
    case Role::TextInput: return "text read";
    case Role::TextOutput: return "text written";
    case Role::Scratch: return "scratch text";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

std::int32_t fetch_error(const HostInfo* host) { return *host->error_location; }

std::int32_t active_screen_id(const HostInfo* host) { return *host->active_screen_id; }

std::int64_t variable_capacity(const void* data) {
  return g_capacity_query != nullptr ? g_capacity_query(g_capacity_context, data) : -1;
}

// Returns at the first check that fails, possibly with some screens already filled in. Callers
// test status before src() or dst(), which dereference the pointers.
Frame filter_prologue(HostInfo* host, const Prologue& request) {
  Frame f;
  const std::int32_t active = active_screen_id(host);
  if (request.source) f.source = request.source_record ? *request.source_record : host->GetScreen(*request.source);
  f.target = request.target_record ? *request.target_record : host->GetScreen(active);
  ScreenRecord* abort_screen = nullptr;
  if (request.abort_screen) abort_screen = host->GetScreen(*request.abort_screen);

  // Tested before the null records, so a failed look-up reports the runtime's own code instead of
  // kUnsuitable.
  if (const std::int32_t error = fetch_error(host); error != 0) {
    f.status = error;
    return f;
  }
  // For an id of -1 a null record is accepted and abort_window stays null.
  const bool abort_named = request.abort_screen && *request.abort_screen != -1;
  if ((request.source && f.source == nullptr) || f.target == nullptr || (abort_named && abort_screen == nullptr)) {
    f.status = kUnsuitable;
    return f;
  }
  if (abort_named) f.abort_window = abort_screen->window;
  if (request.checks & kCheckPalette) {
    if ((f.source != nullptr && f.source->palette_mode == 1) || f.target->palette_mode == 1) {
      f.status = kUnsuitable;
      return f;
    }
  }
  if ((request.checks & kCheckSize) && f.source != nullptr) {
    if (f.source->width != f.target->width || f.source->height != f.target->height) {
      f.status = kSizeMismatch;
      return f;
    }
  }
  // Compares ids, not records, and comes last, so a palette or size refusal takes precedence.
  if ((request.checks & kCheckNotActive) && request.source && *request.source == active) {
    f.status = kSourceIsActive;
    return f;
  }
  return f;
}

const char* status_meaning(std::int32_t status) {
  switch (status) {
    case kDone: return "done";
    case kUnsuitable: return "unsuitable screen or variable";
    case kSizeMismatch: return "sizes do not fit";
    case kNoMemory: return "working memory not available";
    case kSourceIsActive: return "the source is the active screen";
    case kSizeBelowOne: return "a size parameter below 1";
    case kEscaped: return "stopped by Escape";
    default: return status > 0 ? "a parameter fetch failed" : "refused";
  }
}

}  // namespace tessera

extern "C" __attribute__((visibility("default"))) void tessera_set_capacity_query(TesseraCapacityQuery query,
                                                                                  void* context) {
  // A null query makes capacities unknown again. The context is passed back with every query, so
  // what it points to must live as long as the query is installed.
  tessera::g_capacity_query = query;
  tessera::g_capacity_context = context;
}
