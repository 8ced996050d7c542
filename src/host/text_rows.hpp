// Rows the text commands share (table art, font art, style sheets, colour
// text), with one wording each: the cell maps and their census, colour names,
// class names and the texts written around them.
#pragma once

#include "host/params.hpp"

namespace tessera {

// Colour names, as every writer of colour text chooses them.
inline constexpr const char* kNameModeMeaning =
    "colour names: 0 none; 2 the full short-name table; other the basic table";

// ---------------------------------------------------------------------------
// Parameters

// W and H of the cell maps, fetched plainly or with the defaults 640 x 480.
inline constexpr ParamDesc kMapWidthParam{Fetch::Int, Role::Size, 0, "width", "W, columns of the maps"};
inline constexpr ParamDesc kMapHeightParam{Fetch::Int, Role::Size, 0, "height", "H, rows of the maps"};
inline constexpr ParamDesc kMapWidthOrParam{Fetch::IntOr, Role::Size, 640, "width", "W, columns of the maps"};
inline constexpr ParamDesc kMapHeightOrParam{Fetch::IntOr, Role::Size, 480, "height", "H, rows of the maps"};

inline constexpr ParamDesc kColourMapParam{Fetch::Variable, Role::MapInput, 0, "colours",
                                           "colour map (read): W x H colour values, column by column, row 0 on top"};

// The colour census a writer of classes reads.
inline constexpr ParamDesc kClassIndexesParam{Fetch::Variable, Role::MapInput, 0, "indexes",
                                              "colour index map (read in class mode)"};
inline constexpr ParamDesc kClassRanksParam{Fetch::Variable, Role::MapInput, 0, "ranks", "class rank per colour index"};
inline constexpr ParamDesc kClassCountsParam{Fetch::Variable, Role::MapInput, 0, "counts",
                                             "cell count per colour index"};

// The class-name alphabets.
inline constexpr ParamDesc kClassDigitsParam{Fetch::Variable, Role::TextInput, 0, "digits",
                                             "class digit alphabet (37 or 101 characters)"};
inline constexpr ParamDesc kClassLettersParam{Fetch::Variable, Role::TextInput, 0, "letters",
                                              "class first-letter alphabet (27 or 90 characters)"};

inline constexpr ParamDesc kQuoteParam{Fetch::Variable, Role::TextInput, 0, "quote",
                                       "text on both sides of every attribute value"};

// ---------------------------------------------------------------------------
// Fields of parameter arrays

inline constexpr FieldDesc kSourceScreenField{"source", "source screen id", Role::SourceScreen};
inline constexpr FieldDesc kMapWidthField{"width", "W, columns of the maps", Role::Size};
inline constexpr FieldDesc kNameModeField{"name_mode", kNameModeMeaning};
inline constexpr FieldDesc kNoHashField{"no_hash", "non-zero writes the colour digits without \"#\""};
inline constexpr FieldDesc kClassThresholdField{
    "class_threshold", "a colour gets a class only if its count is at least this", Role::Count};
inline constexpr FieldDesc kCellFillerField{
    "filler", "cell filler: 1 line break, 2 non-breaking space, 3 empty nested table, other nothing"};

}  // namespace tessera
