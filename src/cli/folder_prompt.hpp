// The folder dialog of the tool's runtime: a prompt on the terminal.
//
// The prompt shows the title (code page 932, converted to the terminal's
// encoding) and the initial folder, and reads one line: a path, taken
// relative to the initial folder when one is given (else to the current
// folder) and resolved to the absolute path of an existing directory. A path
// that names no directory is reported and asked for again; an empty line or
// the end of input cancels. No shell is involved.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include <tessera/runtime.hpp>

namespace tessera::cli {

enum class FolderCheck { Directory, NotADirectory, Missing };

// The absolute path of the directory that input names, relative paths taken
// from base (empty: the current folder).
FolderCheck resolve_folder(const std::string& input, const std::string& base, std::string& absolute);

// The title's bytes in the terminal's encoding (as they are when they do not
// convert).
std::string title_for_terminal(const std::string& cp932);

// One dialog: prompts on out, reads lines from in.
std::optional<std::string> prompt_for_folder(const FolderRequest& request, std::FILE* in, std::FILE* out);

// Makes the runtime's folder dialog the prompt when standard input is a
// terminal; otherwise every dialog is cancelled.
void install_folder_prompt(Runtime& rt);

}  // namespace tessera::cli
