/*
 * Lets the user pick a folder and copies its path into a script variable. The title passes through
 * the runtime's scratch buffer between two fetches, and the path through a local buffer, so the
 * variable changes only once the path is known to fit.
 */
#include "host/folder.hpp"

#include <cstring>

#include "host/frame.hpp"
#include "platform/platform.hpp"

namespace tessera {
namespace {

// Bytes 0xA1 to 0xDF, between the two ranges, are single-byte katakana.
bool shift_jis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

std::size_t copy_shift_jis(const char* text, char* out, std::size_t size) {
  if (size == 0) return 0;
  std::size_t n = 0;
  while (text[n] != '\0') {
    const std::size_t len = shift_jis_lead(static_cast<unsigned char>(text[n])) ? 2 : 1;
    // Copying a pair here would take the NUL as a trail byte and carry the scan past the end.
    if (len == 2 && text[n + 1] == '\0') break;
    // One byte stays reserved for the NUL: with size 4, a second two-byte character would need 4
    // of 3 bytes and is dropped whole.
    if (n + len > size - 1) break;
    std::memcpy(out + n, text + n, len);
    n += len;
  }
  out[n] = '\0';
  return n;
}

std::int32_t Select_Folder_Dialog(HostInfo* host) {
  // The path variable and the title; the title is copied before the third
  // fetch replaces its text.
  const std::span<const ParamDesc> rows{kSelectFolderDialogParams};
  Args<kSelectFolderDialogParams> a{fetch_values(host, rows.first(2))};
  char* title = host->scratch_text;
  std::int64_t scratch_size = title != nullptr ? variable_capacity(title) : -1;
  if (scratch_size < 0) scratch_size = static_cast<std::int64_t>(kScratchFallbackSize);
  const char* given = a.values.strings[1];
  if (title != nullptr && given != nullptr && scratch_size > 0)
    copy_shift_jis(given, title, static_cast<std::size_t>(scratch_size));
  // This fetch holds one row, so its string 0 is the command's third parameter and is moved to
  // index 2.
  const FetchedValues last = fetch_values(host, rows.subspan(2));
  a.values.strings[2] = last.strings[0];
  a.values.count = rows.size();
  // Checked after both fetches, so it precedes any use of the path variable and the dialog.
  if (const std::int32_t error = fetch_error(host); error != 0) return error;

  if (title != nullptr && title[0] == '\0' && scratch_size > 0)
    copy_shift_jis(kDefaultFolderTitle, title, static_cast<std::size_t>(scratch_size));
  ScreenRecord* screen = host->GetScreen(active_screen_id(host));
  const TesseraHandle owner = screen != nullptr ? screen->window : nullptr;
  const Var& path = a.v<"path">();
  if (path.data == nullptr) return kUnsuitable;
  const char* initial = a.s<"initial">();

  char chosen[kFolderPathLimit] = {};
  switch (platform::browse_for_folder(owner, title != nullptr ? title : kDefaultFolderTitle,
                                      initial != nullptr ? initial : "", chosen, sizeof chosen)) {
    case platform::FolderAnswer::Cancelled: return kUnsuitable;
    case platform::FolderAnswer::NoPath: return kSizeMismatch;
    case platform::FolderAnswer::Chosen: break;
  }
  const std::size_t length = std::strlen(chosen);
  if (!path.holds_bytes(static_cast<std::int64_t>(length) + 1)) return kSizeMismatch;
  std::memcpy(path.data, chosen, length + 1);
  return kDone;
}

}  // namespace tessera
