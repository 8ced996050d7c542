// `tessera table-art`: a picture to a complete HTML page of table art.
#pragma once

#include <string>

namespace tessera::cli {

struct TableArtOptions {
  std::string input;    // empty: the sample picture
  std::string output;   // "-": standard output
  int cell = 1;         // cell size in CSS pixels
  int filler = 0;       // 0 nothing, 1 line break, 2 non-breaking space, 3 nested table
  bool border = false;  // nested table with border="0"
};

// Runs the conversion; returns the process exit code.
int run_table_art(const TableArtOptions& options);

}  // namespace tessera::cli
