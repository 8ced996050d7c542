// The parts of an HTML page the tool writes around the commands' output.
#pragma once

#include <string>
#include <string_view>

namespace tessera::cli {

// Text with &, <, > and " escaped.
std::string html_escape(std::string_view text);

// Doctype, head with the given style rules, and the opening body tag.
std::string page_head(std::string_view title, std::string_view style);

}  // namespace tessera::cli
