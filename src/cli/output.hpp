// Writing the tool's output: a file that appears whole or not at all, or
// standard output for "-".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessera::cli {

// Writes bytes to path; on failure nothing is left behind and error names the
// file. "-" is standard output.
// - A regular file (new or existing) is written through a temporary file in
//   its folder and a rename, so it appears whole or not at all; Ctrl-C during
//   the write removes the temporary file. An existing file keeps its
//   permissions; one that is read-only (no write permission for anyone, or
//   none for this user) is refused unless set_force(true) (--force).
// - A symbolic link is followed to its target, which is then written so.
// - A FIFO or a character device is opened and written directly.
// - Anything else (a directory, a block device, a socket) is refused, and so
//   is a new file in a folder that does not exist (named as such).
// After a Ctrl-C that stopped a command, nothing is written unless
// set_keep_partial(true) (--keep-partial).
bool write_output(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Whether the folder that path (followed through its links) goes into
// exists; if not, error says "PATH: output folder FOLDER does not exist" (or
// "is not a folder"), as write_output would. For a check before the work.
bool check_output_folder(const std::filesystem::path& path, std::string& error);

// --force and --keep-partial.
void set_force(bool force);
void set_keep_partial(bool keep);
bool keep_partial();

// The end of a command that Ctrl-C stopped. With --keep-partial, writes text
// followed by tail (a page's closing tags, so that the page renders) and says
// that the output is partial; otherwise writes nothing and says so. Returns
// the exit code: 1 when the partial output was written, 130 (the shell's code
// for Ctrl-C) when nothing was, 1 when the write failed.
int write_stopped_output(const std::filesystem::path& path, std::string text, std::string_view tail,
                         const char* command);

// Says what became of a stopped command's output (kept or not) and returns
// the exit code as write_stopped_output does; for outputs written otherwise
// (a picture).
int report_stopped(const char* command, bool kept);

}  // namespace tessera::cli
