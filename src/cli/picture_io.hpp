// Pictures in and out: PNG (libpng), JPEG (libjpeg-turbo) and uncompressed
// BMP read into a screen's buffer layout; PNG and BMP written from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

namespace tessera::io {

// A picture in screen-buffer layout: 3 bytes a pixel (blue, green, red),
// rows padded to a multiple of 4 bytes, the bottom row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Largest picture any file or screen may have, in pixels (and each side at
// most kMaxSide).
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
inline constexpr int kMaxSide = 1 << 16;

// Largest picture read, in pixels: files whose header declares more are
// refused before anything is decoded (the tool's --max-pixels). Values above
// kMaxPixels act as kMaxPixels.
inline constexpr std::int64_t kDefaultMaxPixels = 100'000'000;
void set_max_pixels(std::int64_t pixels);
std::int64_t max_pixels();

// A further check of every declared size within max_pixels(), made before
// anything is decoded (the tool's memory estimate): returns why the picture
// is refused, the message after the file's name, or an empty text. None by
// default.
using SizeCheck = std::function<std::string(int width, int height)>;
void set_size_check(SizeCheck check);

// Reads a PNG, JPEG or BMP file, told apart by its first bytes. On failure
// returns nullopt and sets error to a message naming the file and the fault
// ("photo.png: truncated PNG data", "x.gif: not a PNG, JPEG or BMP picture").
// Corrupt data is refused, never patched over; a size past max_pixels(), and
// chunk lengths or pixel counts the file's bytes cannot hold, are refused
// before the decoder allocates for them.
// Pictures come out as a browser shows them on a white page: PNG alpha
// composited over white in sRGB, 16-bit samples by their high byte, JPEGs
// turned as their EXIF orientation says.
std::optional<Picture> read_picture(const std::filesystem::path& path, std::string& error);

// Decodes a picture held in memory; name is used in messages.
std::optional<Picture> decode_picture(const std::uint8_t* data, std::size_t size, const std::string& name,
                                      std::string& error);

// Writes PNG or BMP, chosen by the extension (.png, .bmp; any case). The file
// appears whole or not at all: it is written beside the target and renamed.
bool write_picture(const std::filesystem::path& path, const Picture& picture, std::string& error);

// Turns the picture upside down. The direct writers emit the first row in
// memory (a screen's bottom row) as the first line of the page, which a browser
// draws at the top: the tool loads pictures for them turned over, so that the
// page shows them the right way up.
void flip_rows(Picture& picture);

// Screen <-> picture.
void load_into_screen(Runtime& rt, int id, const Picture& picture);  // adds or replaces screen id
Picture picture_of_screen(Runtime& rt, int id);

}  // namespace tessera::io
