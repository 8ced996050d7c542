// Ctrl-C handling for the command line.
//
// While a command that tests the Escape key runs, the first Ctrl-C becomes the
// Escape state: the command stops with -27 and the tool keeps its partial
// output. A second Ctrl-C, or Ctrl-C while anything else runs, ends the
// program at once and removes the output file being written, if any.
#pragma once

#include <functional>

namespace tessera::cli {

void install_interrupt_handler();

// Whether the command now running tests the Escape key.
void set_escape_capable(bool capable);

// Whether Ctrl-C asked the running command to stop.
bool escape_requested();

// The file removed when Ctrl-C ends the program (null: none). The text must
// outlive its registration.
void set_cleanup_path(const char* path);

// Puts an output file in place with Ctrl-C held back: commit runs with the
// signal blocked. When it succeeds the output stands whole and a Ctrl-C from
// then on is ignored (the command has done its work: it exits as done, never
// 130 beside a finished file); otherwise a held Ctrl-C ends the program as
// usual once it is let through.
bool commit_output(const std::function<bool()>& commit);

}  // namespace tessera::cli
