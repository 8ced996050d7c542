// Writing the tool's output: a file that appears whole or not at all, or
// standard output for "-".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessera::cli {

// Writes bytes to path through a temporary file beside it and a rename; on
// failure nothing is left behind and error names the file. "-" is standard
// output. Ctrl-C during the write removes the temporary file.
bool write_output(const std::filesystem::path& path, std::string_view bytes, std::string& error);

}  // namespace tessera::cli
