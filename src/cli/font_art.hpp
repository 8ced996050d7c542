// `tessera font-art`: a picture to a complete HTML page of font art.
//
// By default the page is made the way a script makes it, command by command
// through the runtime: Get_Color, Span_Check (its horizontal run map is the
// character count map, so every run of a colour is one tag), Most_Color,
// sort_val and Class_Count_DA, Nesting_Check, Convert_FontArt and, with
// classes, Convert_Selector_FA for the style sheet. --direct writes the page
// with Convert_FontArt_Direct instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/pipeline.hpp"

namespace tessera::cli {

struct FontArtOptions {
  std::string input;    // empty: the sample picture
  std::string output;   // "-": standard output
  bool direct = false;  // Convert_FontArt_Direct: one "W" per pixel
  Reduction reduction;  // for --direct, its reduction and spread modes
  int names = 0;        // colour names: 0 none, 2 the full table, other the basic table
  bool no_hash = false;
  int classes = 0;  // 0 none, 1 class names in base 37, 2 in base 101
  int class_threshold = 4;
  std::string quote = "\"";
  bool solid = false;              // every tag colours its characters' background too
  bool characters = false;         // the characters coloured, not their cells
  std::string character = "W";     // the text of one character cell
  int font_size = 12;              // pixels
  std::optional<int> line_height;  // pixels; default: square cells
  std::string background;          // the page's colour (parse_css_colour); empty: the browser's
  bool one_line = false;           // "<br>" without a line end, style rules on one line
};

// The parameter array of Convert_FontArt.
std::vector<std::int32_t> font_art_params(const FontArtOptions& o, int w, int h, std::int32_t page_colour);

// The parameter array of Convert_FontArt_Direct.
std::vector<std::int32_t> direct_font_art_params(const FontArtOptions& o, int w, int h);

// Runs the conversion; returns the process exit code.
int run_font_art(const FontArtOptions& options);

}  // namespace tessera::cli
