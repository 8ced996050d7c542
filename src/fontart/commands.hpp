// Font-art commands.
#pragma once

#include <cstdint>

#include <tessera/abi.h>

#include "host/frame.hpp"
#include "host/text_rows.hpp"

namespace tessera {

inline constexpr FieldDesc kConvertFontArtFields[] = {
    kMapWidthField,
    {"height", "H, rows of the maps; <= 0 writes nothing", Role::Size},
    {"page_colour", "cells of exactly this colour value get no tag", Role::Colour},
    kNameModeField,
    {"no_hash", "non-zero writes colour digits without \"#\" where the form allows it"},
    {"class_mode", "0 colour tags only; 1 class names in base 37; other class names in base 101"},
    kClassThresholdField,
    {"line_break", "1 \"<br>\"; other \"<br>\" and CR LF"},
    kAbortScreenField,
    kProgressField,
    {"style", "0 colours the characters; other colours characters and background alike"},
};

inline constexpr ParamDesc kConvertFontArtParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of 11 integers", {}, kConvertFontArtFields},
    kColourMapParam,
    {Fetch::Variable, Role::MapInput, 0, "characters",
     "character count map: copies of the character text per cell; 0 none"},
    kClassIndexesParam,
    kClassRanksParam,
    kClassCountsParam,
    {Fetch::Variable, Role::MapInput, 0, "marks", "nesting marks per cell: 0, 1 or 2 (from Nesting_Check)"},
    {Fetch::Variable, Role::Scratch, 0, "scratch", "scratch text; holds the last tag or line end formatted"},
    {Fetch::Variable, Role::TextOutput, 0, "output", "output text; the font art is appended to it"},
    {Fetch::Variable, Role::TextInput, 0, "character", "the text written for one character position"},
    kQuoteParam,
    kClassDigitsParam,
    kClassLettersParam,
};
static_assert(std::size(kConvertFontArtFields) == 11, "the count the meaning states");

inline constexpr ParamDesc kNestingCheckParams[] = {
    kMapWidthParam,
    kMapHeightParam,
    {Fetch::Int, Role::Colour, 0, "page_colour", "colour value of the page"},
    kColourMapParam,
    {Fetch::Variable, Role::MapOutput, 0, "marks",
     "nesting marks (written only where a mark is set; the script clears it first)"},
};

std::int32_t Convert_FontArt(HostInfo* host);
// Returns minus the number of 2-marks set; 0 when there are none or it refuses.
std::int32_t Nesting_Check(HostInfo* host);

inline constexpr FieldDesc kConvertFontArtDirectFields[] = {
    kSourceScreenField,
    {"columns", "pixels of each row written, from the left edge; at most the width, <= 1 writes one", Role::Size},
    {"rows", "pixel rows written, from the bottom; at most the height, <= 1 writes one", Role::Size},
    {"reduction", "0 exact colours, otherwise a colour mode of Get_Color; any other value writes nothing"},
    {"spread", "1 ordered dither, 2 error diffusion, other plain"},
    kNameModeField,
    kNoHashField,
    {"progress", "progress window handle, stepped once per further row and once at the end", Role::Progress},
};
static_assert(std::size(kConvertFontArtDirectFields) == 8, "the count the meaning states");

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
    kQuoteParam,
};

// The fields and the texts both style-sheet commands share.
inline constexpr FieldDesc kRuleCountField{"count", "rules are written for class ranks 1..count", Role::Count};
inline constexpr FieldDesc kRuleClassModeField{"class_mode", "1 class names in base 37; other values base 101"};
inline constexpr ParamDesc kRuleScratchParam{Fetch::Variable, Role::Scratch, 0, "scratch",
                                             "scratch text; holds the last rule afterwards"};
inline constexpr ParamDesc kRuleOutputParam{Fetch::Variable, Role::TextOutput, 0, "output",
                                            "output text; the rules are appended to it"};
inline constexpr ParamDesc kRuleTableParam{Fetch::Variable, Role::TextInput, 0, "table",
                                           "colour table: the colour text of rank i in bytes 8i..8i+7"};
inline constexpr ParamDesc kRuleClassNameParam{Fetch::Variable, Role::TextOutput, 0, "class_name",
                                               "receives each class name; holds the last one afterwards"};

inline constexpr FieldDesc kConvertSelectorFields[] = {
    kRuleCountField,
    kNameModeField,
    kRuleClassModeField,
    {"layout", "1 no separator and no line end; 2 a tab before the brace and CR LF; other a space and CR LF"},
    {"no_separator", "non-zero removes the separator before the brace"},
};

inline constexpr FieldDesc kConvertSelectorFAFields[] = {
    kRuleCountField,
    kNameModeField,
    kRuleClassModeField,
    {"line_end", "1 none; other CR LF after each rule"},
    {"compact", "non-zero removes the spaces and the ';' of the colour-only rule"},
    {"background", "non-zero writes the background colour too"},
};

inline constexpr ParamDesc kConvertSelectorParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of five integers", {}, kConvertSelectorFields},
    kRuleScratchParam,
    kRuleOutputParam,
    kRuleTableParam,
    kRuleClassNameParam,
    kClassDigitsParam,
    kClassLettersParam,
};

inline constexpr ParamDesc kConvertSelectorFAParams[] = {
    {Fetch::Variable, Role::ParamArray, 0, "params", "parameter array of six integers", {}, kConvertSelectorFAFields},
    kRuleScratchParam,
    kRuleOutputParam,
    kRuleTableParam,
    kRuleClassNameParam,
    kClassDigitsParam,
    kClassLettersParam,
};
static_assert(std::size(kConvertSelectorFields) == 5 && std::size(kConvertSelectorFAFields) == 6,
              "the counts the meanings state");

// Returns minus the number of distinct colours written; 0 when it refuses.
std::int32_t Convert_FontArt_Direct(HostInfo* host);
std::int32_t Convert_Selector(HostInfo* host);
std::int32_t Convert_Selector_FA(HostInfo* host);

}  // namespace tessera
