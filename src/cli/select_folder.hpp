// tessera select-folder: the folder dialog a script opens with
// Select_Folder_Dialog, run through the tool's runtime (the prompt on the
// terminal, cli/folder_prompt.hpp), the chosen folder's path printed.
#pragma once

#include <cstdint>
#include <string>

#include <tessera/runtime.hpp>

namespace tessera::cli {

struct SelectFolderOptions {
  std::string initial;  // where the dialog opens; empty for its default place
  std::string title;    // in the terminal's encoding; empty for the default title
};

// Calls Select_Folder_Dialog on rt, whose folder dialog the caller has set,
// with the title in code page 932 (as given when it does not convert) and a
// path variable of the dialog's path limit. Returns the command's status;
// path is the chosen folder on 0.
std::int32_t select_folder(Runtime& rt, const SelectFolderOptions& o, std::string& path);

// The subcommand: asks on the terminal (cancelled at once when standard
// input is not one) and prints the path on standard output. Exit code 0 when
// a folder was chosen, 1 when cancelled or when the path does not fit.
int run_select_folder(const SelectFolderOptions& o);

}  // namespace tessera::cli
