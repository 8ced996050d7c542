// Font-art commands.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/frame.hpp"

namespace tessera {

inline constexpr FieldDesc kConvertFontArtFields[] = {
    {"width", "W, columns of the maps"},
    {"height", "H, rows of the maps; <= 0 writes nothing"},
    {"page_colour", "cells of exactly this colour value get no tag"},
    {"name_mode", "colour names: 0 none; 2 the full short-name table; other the basic table"},
    {"no_hash", "non-zero writes colour digits without \"#\" where the form allows it"},
    {"class_mode", "0 colour tags only; 1 class names in base 37; other class names in base 101"},
    {"class_threshold", "a colour gets a class only if its count is at least this"},
    {"line_break", "1 \"<br>\"; other \"<br>\" and CR LF"},
    {"abort_screen", "screen whose window must be in front for the Escape abort; -1 none"},
    {"progress", "progress window handle, stepped after each row"},
    {"style", "0 colours the characters; other colours characters and background alike"},
};

inline constexpr ParamDesc kConvertFontArtParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of 11 integers", {}, kConvertFontArtFields},
    {Fetch::Variable, Role::MapInput, 0, "colours",
     "colour map (read): W x H colour values, column by column, row 0 on top"},
    {Fetch::Variable, Role::MapInput, 0, "characters",
     "character count map: copies of the character text per cell; 0 none"},
    {Fetch::Variable, Role::MapInput, 0, "indexes", "colour index map (read in class mode)"},
    {Fetch::Variable, Role::MapInput, 0, "ranks", "class rank per colour index"},
    {Fetch::Variable, Role::MapInput, 0, "counts", "cell count per colour index"},
    {Fetch::Variable, Role::MapInput, 0, "marks", "nesting marks per cell: 0, 1 or 2 (from Nesting_Check)"},
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; holds the last tag or line end formatted"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the font art is appended to it"},
    {Fetch::Variable, Role::MapInput, 0, "character", "the text written for one character position"},
    {Fetch::Variable, Role::MapInput, 0, "quote", "text on both sides of attribute values"},
    {Fetch::Variable, Role::MapInput, 0, "digits", "class digit alphabet (37 or 101 characters)"},
    {Fetch::Variable, Role::MapInput, 0, "letters", "class first-letter alphabet (27 or 90 characters)"},
};

inline constexpr ParamDesc kNestingCheckParams[] = {
    {Fetch::Int, Role::Size, 0, "width", "W, columns of the maps"},
    {Fetch::Int, Role::Size, 0, "height", "H, rows of the maps"},
    {Fetch::Int, Role::Colour, 0, "page_colour", "colour value of the page"},
    {Fetch::Variable, Role::MapInput, 0, "colours", "colour map (read)"},
    {Fetch::Variable, Role::MapInput, 0, "marks",
     "nesting marks (written only where a mark is set; the script clears it first)"},
};

std::int32_t Convert_FontArt(HostInfo* host);
// Returns minus the number of 2-marks set; 0 when there are none or it refuses.
std::int32_t Nesting_Check(HostInfo* host);

inline constexpr FieldDesc kConvertFontArtDirectFields[] = {
    {"source", "source screen id"},
    {"columns", "pixels of each row written, from the left edge; at most the width, <= 1 writes one"},
    {"rows", "pixel rows written, from the bottom; at most the height, <= 1 writes one"},
    {"reduction", "0 exact colours, otherwise a colour mode of Get_Color; any other value writes nothing"},
    {"spread", "1 ordered dither, 2 error diffusion, other plain"},
    {"name_mode", "colour names: 0 none; 2 the full short-name table; other the basic table"},
    {"no_hash", "non-zero writes the colour digits without \"#\""},
    {"progress", "progress window handle, stepped once per further row and once at the end"},
};

inline constexpr ParamDesc kConvertFontArtDirectParams[] = {
    {Fetch::Variable,
     Role::ParamArray,
     0,
     "params",
     "parameter array of eight integers",
     {},
     kConvertFontArtDirectFields},
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; must hold the longest tag"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the font art is appended to it"},
    {Fetch::Variable, Role::MapInput, 0, "quote", "quote text written on both sides of attribute values"},
};

inline constexpr FieldDesc kConvertSelectorFields[] = {
    {"count", "rules are written for class ranks 1..count"},
    {"name_mode", "colour names: 0 none; 2 the full short-name table; other the basic table"},
    {"class_mode", "1 class names in base 37; other values base 101"},
    {"layout", "1 no separator and no line end; 2 a tab before the brace and CR LF; other a space and CR LF"},
    {"no_separator", "non-zero removes the separator before the brace"},
};

inline constexpr FieldDesc kConvertSelectorFAFields[] = {
    {"count", "rules are written for class ranks 1..count"},
    {"name_mode", "colour names: 0 none; 2 the full short-name table; other the basic table"},
    {"class_mode", "1 class names in base 37; other values base 101"},
    {"line_end", "1 none; other CR LF after each rule"},
    {"compact", "non-zero removes the spaces and the ';' of the colour-only rule"},
    {"background", "non-zero writes the background colour too"},
};

inline constexpr ParamDesc kConvertSelectorParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of five integers", {}, kConvertSelectorFields},
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; holds the last rule afterwards"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the rules are appended to it"},
    {Fetch::Variable, Role::MapInput, 0, "table", "colour table: the colour text of rank i in bytes 8i..8i+7"},
    {Fetch::Variable, Role::MapInput, 0, "class_name", "receives each class name; holds the last one afterwards"},
    {Fetch::Variable, Role::MapInput, 0, "digits", "class digit alphabet (37 or 101 characters)"},
    {Fetch::Variable, Role::MapInput, 0, "letters", "class first-letter alphabet (27 or 90 characters)"},
};

inline constexpr ParamDesc kConvertSelectorFAParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of six integers", {}, kConvertSelectorFAFields},
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; holds the last rule afterwards"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the rules are appended to it"},
    {Fetch::Variable, Role::MapInput, 0, "table", "colour table: the colour text of rank i in bytes 8i..8i+7"},
    {Fetch::Variable, Role::MapInput, 0, "class_name", "receives each class name; holds the last one afterwards"},
    {Fetch::Variable, Role::MapInput, 0, "digits", "class digit alphabet (37 or 101 characters)"},
    {Fetch::Variable, Role::MapInput, 0, "letters", "class first-letter alphabet (27 or 90 characters)"},
};

// Returns minus the number of distinct colours written; 0 when it refuses.
std::int32_t Convert_FontArt_Direct(HostInfo* host);
std::int32_t Convert_Selector(HostInfo* host);
std::int32_t Convert_Selector_FA(HostInfo* host);

}  // namespace tessera
