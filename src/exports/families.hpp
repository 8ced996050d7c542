// The command families, as `tessera list` and the reference group commands.
// A row of commands.def names one of these constants, so a misspelt family
// fails to compile instead of making a new one.
#pragma once

namespace tessera {

// Wraps the display text in a type of its own. A row of commands.def gives only the constant's
// identifier; the command table puts it after family:: and stores its name member, so
// CommandInfo::family is a plain pointer to the text held here. That text is a literal which lasts
// for the whole program, so nothing has to copy or free it.
struct Family {
  const char* name;
};

namespace family {
// The identifier is what the rows of commands.def refer to, the string is what the table stores.
// Editing a string changes the family text of all its rows at once, while renaming a constant
// means changing each row that uses it. inline lets the source files that include this header
// share one definition of each constant.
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
inline constexpr Family kSobelLaplacianEdges{"Sobel and Laplacian edges"};
inline constexpr Family kCannyEdges{"Canny edges"};
inline constexpr Family kLogEdges{"Laplacian of Gaussian edges"};
inline constexpr Family kDifferenceEdges{"Neighbour difference edges"};
inline constexpr Family kLocalMeanEdges{"Local mean and unsharp edges"};
inline constexpr Family kOilPaint{"Oil paint"};
inline constexpr Family kGlowHalo{"Glow and halo"};
inline constexpr Family kFocusBlur{"Focus blur"};
inline constexpr Family kMosaicMotion{"Mosaic and motion blur"};
inline constexpr Family kPartialGrayArtistic{"Partial grayscale and artistic view"};
inline constexpr Family kMeanFilters{"Mean filters"};
inline constexpr Family kGaussMedianRank{"Gaussian, median and rank filters"};
inline constexpr Family kEdgeKeepSoftFocus{"Edge-keeping and soft focus"};
inline constexpr Family kLinePreserving{"Line-preserving smoothing"};
inline constexpr Family kSharpening{"Sharpening"};
inline constexpr Family kDifferenceFilters{"Difference filters"};
inline constexpr Family kJpegNoise{"JPEG noise smoothing"};
inline constexpr Family kBrightSide{"Bright-side sharpening"};
inline constexpr Family kShapes{"Shapes"};
inline constexpr Family kFrames{"Dotted frames"};
}  // namespace family

}  // namespace tessera
