// The folder dialog: the user chooses a folder, whose full path is written
// into a script variable.
//
// Select_Folder_Dialog fetches the path variable, then the title, which it
// copies into the runtime's scratch text buffer (bounded by the buffer's
// size, cut on a whole Shift-JIS character) before it fetches the initial
// folder, since the next string fetch replaces the title's text. An empty
// title is replaced there by the default title. The dialog, owned by the
// active screen's window and opened on the initial folder when one is given,
// writes into the command's own buffer of kFolderPathLimit bytes; the path is
// copied into the variable only when it fits there with its NUL.
// Status: the runtime's error code; -1 cancelled (or no variable); -2 the
// chosen item has no file-system path within the limit, or the path does not
// fit the variable; 0 done. On -1 and -2 the variable is untouched.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tessera/abi.h>

#include "host/params.hpp"

namespace tessera {

// The shell's path limit, NUL included.
inline constexpr std::size_t kFolderPathLimit = 260;

// "フォルダを選択してください" in code page 932.
inline constexpr char kDefaultFolderTitle[] =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xf0\x91\x49\x91\xf0\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";

// The scratch buffer's size when the runtime cannot tell it.
inline constexpr std::size_t kScratchFallbackSize = 260;

// Copies text into out (size bytes, NUL included) up to the last whole
// Shift-JIS character that fits; a lead byte without its trail byte is left
// out. Returns the bytes copied.
std::size_t copy_shift_jis(const char* text, char* out, std::size_t size);

inline constexpr ParamDesc kSelectFolderDialogParams[] = {
    {Fetch::Variable, Role::TextOutput, 0, "path",
     "text variable of at least 260 bytes: receives the chosen folder's full path"},
    {Fetch::String, Role::TextInput, 0, "title", "title shown above the folders; empty for the default title"},
    {Fetch::String, Role::TextInput, 0, "initial", "folder the dialog opens at; empty for its default place"},
};

std::int32_t Select_Folder_Dialog(HostInfo* host);

}  // namespace tessera
