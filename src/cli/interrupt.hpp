// Ctrl-C handling for the command line.
//
// While a command that tests the Escape key runs, the first Ctrl-C becomes the
// Escape state: the command stops with -27 and the tool keeps its partial
// output. A second Ctrl-C, or Ctrl-C while anything else runs, ends the
// program at once and removes the output file being written, if any.
#pragma once

namespace tessera::cli {

void install_interrupt_handler();

// Whether the command now running tests the Escape key.
void set_escape_capable(bool capable);

// Whether Ctrl-C asked the running command to stop.
bool escape_requested();

// The file removed when Ctrl-C ends the program (null: none). The text must
// outlive its registration.
void set_cleanup_path(const char* path);

}  // namespace tessera::cli
