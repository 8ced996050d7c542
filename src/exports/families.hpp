// The command families, as `tessera list` and the reference group commands.
// A row of commands.def names one of these constants, so a misspelt family
// fails to compile instead of making a new one.
#pragma once

namespace tessera {

struct Family {
  const char* name;
};

namespace family {
inline constexpr Family kSort{"Sort utilities"};
inline constexpr Family kFolderDialog{"Folder dialog"};
inline constexpr Family kColourText{"Colour text"};
inline constexpr Family kColourCodes{"Colour codes"};
inline constexpr Family kTableArt{"Table art"};
inline constexpr Family kTableArtPreparation{"Table-art preparation"};
inline constexpr Family kColourCensus{"Colour census"};
inline constexpr Family kFontArt{"Font art"};
inline constexpr Family kStyleSheets{"Style sheets"};
inline constexpr Family kColourReduction{"Colour reduction"};
inline constexpr Family kHlsHsv{"HLS and HSV"};
inline constexpr Family kColourMixing{"Colour mixing"};
inline constexpr Family kGrayscale{"Grayscale"};
inline constexpr Family kTwoTone{"Two-tone"};
inline constexpr Family kDithering{"Dithering"};
inline constexpr Family kToneCurves{"Tone curves"};
inline constexpr Family kOutline{"Outline"};
inline constexpr Family kThinning{"Thinning"};
inline constexpr Family kShapes{"Shapes"};
inline constexpr Family kFrames{"Dotted frames"};
inline constexpr Family kEdges{"Edges"};
inline constexpr Family kEffects{"Effects"};
inline constexpr Family kSmoothing{"Smoothing"};
inline constexpr Family kSharpening{"Sharpening"};
}  // namespace family

}  // namespace tessera
