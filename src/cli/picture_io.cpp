// Pictures in and out of the command-line tool.
//
// Reading: the whole file is taken into memory and told apart by its first
// bytes. PNG goes through libpng's reader with its transformations to 8-bit
// blue, green, red (alpha composited over white here), JPEG through
// libjpeg's decompressor with an error manager that jumps back here instead
// of exiting, and BMP is parsed by hand. Every reader checks the declared
// size against kMaxSide and the pixel limit before it allocates the picture,
// and decodes straight into the screen-buffer layout (blue, green, red; rows
// padded to 4 bytes with zeros; bottom row first), except JPEG: its rows grow
// the picture as they are decoded, top row first, and are turned over at the
// end, so that a file that stops early costs only the rows it held.
//
// Hostile files: a PNG's chunks are walked before libpng sees them, so that a
// chunk declaring more bytes than the file holds (libpng would allocate its
// length first) and pixel data that the compressed bytes present cannot hold
// (deflate expands at most 1032 times) are refused at once. libjpeg's
// warnings about corrupt data are errors, its memory is bounded by the
// picture's size, and a progressive file has at most kMaxJpegScans scans.
//
// Writing: PNG through libpng's simplified interface, BMP by hand, both
// encoded in memory and written by the tool's output writer (a temporary file
// beside the target, renamed over it once complete, removed on any failure or
// on Ctrl-C).
#include "cli/picture_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include <png.h>
// After <cstdio>: jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "cli/output.hpp"
#include "host/pixels.hpp"

namespace tessera::io {
namespace {

// Larger files are refused before they are read whole into memory.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 31;

// Sets error to "name: what". refuse suits functions returning bool, fail
// those returning an optional.
bool refuse(std::string& error, const std::string& name, const std::string& what) {
  error = name + ": " + what;
  return false;
}

std::nullopt_t fail(std::string& error, const std::string& name, const std::string& what) {
  refuse(error, name, what);
  return std::nullopt;
}

std::string errno_text(int code) { return std::strerror(code); }

std::int64_t g_max_pixels = kDefaultMaxPixels;

// A declared size is acceptable when both sides are at least 1, neither
// exceeds kMaxSide and the pixel count stays within limit.
bool size_acceptable(std::int64_t width, std::int64_t height, std::int64_t limit, const std::string& name,
                     std::string& error) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1) return refuse(error, name, "invalid picture size " + size);
  if (width > kMaxSide || height > kMaxSide)
    return refuse(error, name,
                  "picture too large (" + size + "; at most " + std::to_string(kMaxSide) + " pixels a side)");
  if (width * height > limit)
    return refuse(error, name,
                  "picture too large (" + size + " = " + std::to_string(width * height) + " pixels; the limit is " +
                      std::to_string(limit) + " pixels, --max-pixels)");
  return true;
}

SizeCheck g_size_check;

// A size declared by a file: acceptable, and passing the size check.
bool declared_size_acceptable(std::int64_t width, std::int64_t height, std::int64_t limit, const std::string& name,
                              std::string& error) {
  if (!size_acceptable(width, height, limit, name, error)) return false;
  if (!g_size_check) return true;
  const std::string why = g_size_check(static_cast<int>(width), static_cast<int>(height));
  return why.empty() || refuse(error, name, why);
}

// The limit files are read with.
std::int64_t read_limit() { return std::min(g_max_pixels, kMaxPixels); }

std::size_t picture_bytes(int width, int height) {
  return static_cast<std::size_t>(row_stride(width)) * static_cast<std::size_t>(height);
}

// A zeroed picture of an accepted size (so the row padding is zero).
std::optional<Picture> blank_picture(int width, int height, const std::string& name, std::string& error) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  try {
    picture.pixels.assign(picture_bytes(width, height), 0);
  } catch (const std::bad_alloc&) {
    return fail(error, name,
                "not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) + " picture");
  }
  return picture;
}

// ---------------------------------------------------------------- PNG

std::uint32_t u32be(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// libpng's error and read callbacks. Errors keep their message and jump back
// to the setjmp in the calling function; warnings are dropped, so stderr stays
// quiet.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  int passes = 1;
  char message[256] = {};
  ~PngReader() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

void png_error_exit(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(r->message, sizeof r->message, "%s", message);
  png_longjmp(png, 1);
}

// Bytes of pixel data a PNG of this header decodes to without interlacing
// (interlaced data is a little larger): a filter byte and the packed samples
// of each row.
std::uint64_t png_raw_bytes(std::uint64_t width, std::uint64_t height, int depth, int colour_type) {
  int channels = 1;
  switch (colour_type) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
  }
  const std::uint64_t row_bits = width * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(depth);
  return height * (1 + (row_bits + 7) / 8);
}

// Deflate writes at most 258 bytes for a match of two codes of one bit each:
// no stream expands more than 1032 times.
constexpr std::uint64_t kMostDeflateExpansion = 1032;

// Walks the chunks up to the end of the image data, before libpng reads
// them: libpng allocates a chunk's declared length before it finds that the
// file ends sooner, and decodes into the whole picture before it finds the
// image data short. Both are refused here, at the cost of reading the chunk
// headers.
bool png_chunks_acceptable(const std::uint8_t* data, std::size_t size, const std::string& name, std::string& error) {
  std::size_t at = 8;
  std::uint64_t image_data = 0;
  bool in_image_data = false;
  while (size - at >= 8) {
    const std::uint32_t length = u32be(data + at);
    const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
    const std::size_t left = size - at - 8;
    const bool idat = type == "IDAT";
    if (in_image_data && !idat) break;  // libpng reads no further than the image data
    if (length > 0x7FFFFFFFu)
      return refuse(error, name,
                    "corrupt PNG data (the " + type + " chunk declares " + std::to_string(length) +
                        " bytes, more than a chunk may hold)");
    if (length > left)
      return refuse(error, name,
                    "truncated PNG data (the " + type + " chunk declares " + std::to_string(length) +
                        " bytes; the file holds " + std::to_string(left) + " more)");
    in_image_data = idat;
    if (idat) image_data += length;
    if (type == "IEND") break;
    at += 8 + static_cast<std::size_t>(length) + std::min<std::size_t>(4, size - at - 8 - length);
  }
  if (size >= 29 && std::memcmp(data + 12, "IHDR", 4) == 0 && image_data > 0) {
    const std::uint64_t raw = png_raw_bytes(u32be(data + 16), u32be(data + 20), data[24], data[25]);
    if (raw / kMostDeflateExpansion > image_data)
      return refuse(error, name,
                    "truncated PNG data (" + std::to_string(u32be(data + 16)) + " x " +
                        std::to_string(u32be(data + 20)) + " pixels need " + std::to_string(raw) +
                        " bytes of image data; " + std::to_string(image_data) + " compressed bytes hold at most " +
                        std::to_string(image_data * kMostDeflateExpansion) + ")");
  }
  return true;
}

void png_warning_dropped(png_structp, png_const_charp) {}

void png_read_memory(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (count > r->size - r->at) png_error(png, "read beyond end of data");
  std::memcpy(out, r->data + r->at, count);
  r->at += count;
}

// How the samples are taken to 8-bit sRGB: every depth and colour type is
// expanded to 8-bit blue, green, red (and alpha when the file has any),
// 16-bit samples keeping their high byte. Samples are sRGB values unless the
// file declares another gamma in gAMA with neither an sRGB nor an iCCP chunk
// (which take precedence over gAMA); then libpng converts them to sRGB's
// gamma. ICC profiles are not applied: their samples are taken as sRGB. An
// iCCP chunk that libpng drops (one under 92 bytes: it reads 81 for the name
// and then wants a whole zlib stream; or a profile failing its header checks)
// counts as none, and the file gets its gAMA.
bool png_start(PngReader& r) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &r, png_read_memory);
  png_set_benign_errors(r.png, 1);
  png_read_info(r.png, r.info);
  png_fixed_point file_gamma = 0;
  if (png_get_gAMA_fixed(r.png, r.info, &file_gamma) != 0 && file_gamma > 0 &&
      png_get_valid(r.png, r.info, PNG_INFO_sRGB | PNG_INFO_iCCP) == 0)
    png_set_gamma_fixed(r.png, PNG_GAMMA_sRGB, file_gamma);
  png_set_expand(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_strip_16(r.png);
  png_set_bgr(r.png);
  r.passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  return true;
}

// Reads the rows: straight into the picture without alpha; otherwise a row
// at a time (all rows at once when interlaced) into blue, green, red, alpha,
// each composited over white as a browser draws it on a white page, in sRGB:
// out = a * c + (1 - a) * 255, rounded.
void png_composite_row(const std::uint8_t* bgra, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    const unsigned a = bgra[3];
    for (int k = 0; k < 3; ++k) bgr[k] = static_cast<std::uint8_t>((a * bgra[k] + (255 - a) * 255 + 127) / 255);
  }
}

bool png_read_rows(PngReader& r, Picture& picture, std::vector<std::uint8_t>& with_alpha) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  const std::ptrdiff_t stride = row_stride(picture.width);
  auto memory_row = [&](int y) { return picture.pixels.data() + (picture.height - 1 - y) * stride; };
  const std::size_t alpha_row = static_cast<std::size_t>(picture.width) * 4;
  if (with_alpha.empty()) {
    for (int pass = 0; pass < r.passes; ++pass)
      for (int y = 0; y < picture.height; ++y) png_read_row(r.png, memory_row(y), nullptr);
  } else if (with_alpha.size() == alpha_row) {
    for (int y = 0; y < picture.height; ++y) {
      png_read_row(r.png, with_alpha.data(), nullptr);
      png_composite_row(with_alpha.data(), memory_row(y), picture.width);
    }
  } else {
    for (int pass = 0; pass < r.passes; ++pass)
      for (int y = 0; y < picture.height; ++y) png_read_row(r.png, with_alpha.data() + y * alpha_row, nullptr);
    for (int y = 0; y < picture.height; ++y)
      png_composite_row(with_alpha.data() + y * alpha_row, memory_row(y), picture.width);
  }
  return true;
}

std::optional<Picture> decode_png(const std::uint8_t* data, std::size_t size, std::int64_t limit,
                                  const std::string& name, std::string& error) {
  // The size is checked here as well as after libpng has read the header,
  // so that sizes past libpng's own limits get the same message as others.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    if (!declared_size_acceptable(u32be(data + 16), u32be(data + 20), limit, name, error)) return std::nullopt;
  }
  if (!png_chunks_acceptable(data, size, name, error)) return std::nullopt;
  PngReader r;
  r.data = data;
  r.size = size;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, png_error_exit, png_warning_dropped);
  if (r.png != nullptr) r.info = png_create_info_struct(r.png);
  if (r.info == nullptr) return fail(error, name, "not enough memory to read the PNG");
  auto failure = [&]() -> std::nullopt_t {
    const std::string message = r.message;
    if (message.find("beyond end of data") != std::string::npos) return fail(error, name, "truncated PNG data");
    return fail(error, name, "corrupt PNG data (" + message + ")");
  };
  if (!png_start(r)) return failure();
  const std::int64_t width = png_get_image_width(r.png, r.info);
  const std::int64_t height = png_get_image_height(r.png, r.info);
  if (!declared_size_acceptable(width, height, limit, name, error)) return std::nullopt;
  std::optional<Picture> picture = blank_picture(static_cast<int>(width), static_cast<int>(height), name, error);
  if (!picture) return std::nullopt;
  std::vector<std::uint8_t> with_alpha;
  if (png_get_channels(r.png, r.info) == 4) {
    const bool interlaced = png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE;
    try {
      with_alpha.resize(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(interlaced ? height : 1));
    } catch (const std::bad_alloc&) {
      return fail(error, name,
                  "not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) + " picture");
    }
  }
  if (!png_read_rows(r, *picture, with_alpha)) return failure();
  return picture;
}

// ---------------------------------------------------------------- JPEG

// A progressive file may repeat scans without end, each a pass over the
// whole picture; real files have a few dozen.
constexpr int kMaxJpegScans = 1000;

// libjpeg's error manager extended with a jump back to the caller. Fatal
// errors jump with their message, and so do warnings of corrupt data, which
// libjpeg would otherwise patch over (with grey, or skipping data) and carry
// on; running out of data jumps as a truncation. Trace messages and the
// warnings about metadata (an unknown JFIF revision or Adobe transform) are
// dropped.
struct JpegError {
  jpeg_error_mgr mgr;  // first, so libjpeg's pointer to it is a pointer to this
  std::jmp_buf jump;
  bool truncated;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void jpeg_emit_message(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
  if (code == JWRN_JPEG_EOF) err->truncated = true;
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void jpeg_watch_scans(j_common_ptr cinfo) {
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxJpegScans) return;
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxJpegScans);
  std::longjmp(err->jump, 1);
}

void jpeg_output_message(j_common_ptr) {}

struct JpegDecoder {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress;
  bool created;
};

// The libjpeg calls that may fail run in these two functions, which hold no
// objects with destructors, so the jump back is well defined.
bool jpeg_start(JpegDecoder& d, const std::uint8_t* data, std::size_t size) {
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF, for the orientation
  jpeg_read_header(&d.cinfo, TRUE);
  return true;
}

// Decodes every scanline, top first, each appended to pixels as a zeroed row
// (within the capacity reserved, so nothing is allocated here). The data
// after the last scanline is not read, so a file missing only its end marker
// still decodes.
// CMYK rows (libjpeg undoes an Adobe YCCK transform) arrive in cmyk, a row
// of four samples a pixel, and are turned into blue, green, red as a browser
// does: the samples are inverted as Adobe stores them (0 full ink), so red is
// C * K / 255, truncated, green from M and blue from Y.
bool jpeg_decode_rows(JpegDecoder& d, std::vector<std::uint8_t>& pixels, std::size_t stride, int width, int height,
                      std::uint8_t* cmyk) {
  if (setjmp(d.err.jump)) return false;
  jpeg_start_decompress(&d.cinfo);
  if (d.cinfo.output_width != static_cast<JDIMENSION>(width) ||
      d.cinfo.output_height != static_cast<JDIMENSION>(height) || d.cinfo.output_components != (cmyk ? 4 : 3)) {
    std::snprintf(d.err.message, sizeof d.err.message, "unexpected output format");
    return false;
  }
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    pixels.resize(pixels.size() + stride);
    JSAMPROW row = pixels.data() + pixels.size() - stride;
    if (cmyk == nullptr) {
      jpeg_read_scanlines(&d.cinfo, &row, 1);
      continue;
    }
    jpeg_read_scanlines(&d.cinfo, &cmyk, 1);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* s = cmyk + 4 * x;
      for (int k = 0; k < 3; ++k) row[3 * x + 2 - k] = static_cast<std::uint8_t>(s[k] * s[3] / 255);
    }
  }
  return true;
}

struct JpegDecoderGuard {
  JpegDecoder& d;
  ~JpegDecoderGuard() {
    if (d.created) jpeg_destroy_decompress(&d.cinfo);
  }
};

// The EXIF orientation (1 to 8) in the first APP1 segment that holds EXIF
// data, or 1 (as stored) when there is none or it is unreadable.
int exif_orientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    const std::uint8_t* tiff = m->data + 6;
    const std::size_t size = m->data_length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto u16 = [&](std::size_t at) {
      return static_cast<unsigned>(little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](std::size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42) return 1;
    const std::size_t ifd = u32(4);
    // Offsets and counts come from the file: every read is checked against
    // the segment's end by adding, so a short segment cannot wrap a bound.
    if (ifd + 2 > size) return 1;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
      const std::size_t entry = ifd + 2 + 12 * std::size_t{i};
      if (entry + 12 > size) return 1;
      constexpr unsigned kOrientationTag = 0x0112, kShort = 3;
      if (u16(entry) != kOrientationTag) continue;
      const unsigned value = u16(entry + 8);
      return u16(entry + 2) == kShort && u32(entry + 4) == 1 && value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
  }
  return 1;
}

// The picture as its EXIF orientation says it is displayed, which is what a
// browser shows: 2 mirrored, 3 turned half round, 4 flipped, 5 transposed,
// 6 turned a quarter clockwise, 7 transversed, 8 a quarter anticlockwise.
// Orientations 5 to 8 swap the sides.
std::optional<Picture> oriented(Picture stored, int orientation, const std::string& name, std::string& error) {
  if (orientation == 1) return stored;
  const bool swaps = orientation >= 5;
  const int w = stored.width, h = stored.height;
  std::optional<Picture> shown = blank_picture(swaps ? h : w, swaps ? w : h, name, error);
  if (!shown) return std::nullopt;
  const ConstPixelView from{stored.pixels.data(), w, h, row_stride(w)};
  const PixelView to{shown->pixels.data(), shown->width, shown->height, row_stride(shown->width)};
  for (int y = 0; y < to.height; ++y) {
    std::uint8_t* out = to.row_from_top(y);
    for (int x = 0; x < to.width; ++x, out += 3) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(out, from.row_from_top(sy) + 3 * static_cast<std::ptrdiff_t>(sx), 3);
    }
  }
  return shown;
}

std::optional<Picture> decode_jpeg(const std::uint8_t* data, std::size_t size, std::int64_t limit,
                                   const std::string& name, std::string& error) {
  JpegDecoder d;
  std::memset(&d, 0, sizeof d);
  d.cinfo.err = jpeg_std_error(&d.err.mgr);
  d.err.mgr.error_exit = jpeg_error_exit;
  d.err.mgr.emit_message = jpeg_emit_message;
  d.err.mgr.output_message = jpeg_output_message;
  d.progress.progress_monitor = jpeg_watch_scans;
  JpegDecoderGuard guard{d};

  auto failure = [&]() -> std::nullopt_t {
    if (d.err.truncated) return fail(error, name, "truncated JPEG data");
    std::string_view message = d.err.message;
    constexpr std::string_view kPrefix = "Corrupt JPEG data: ";
    if (message.starts_with(kPrefix)) message.remove_prefix(kPrefix.size());
    return fail(error, name, "corrupt JPEG data (" + std::string(message) + ")");
  };

  if (!jpeg_start(d, data, size)) return failure();
  d.cinfo.progress = &d.progress;
  switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: break;
    case JCS_CMYK:
    case JCS_YCCK: break;
    default: return fail(error, name, "unsupported JPEG colour space");
  }
  // libjpeg converts grey and colour alike to blue, green, red; CMYK is
  // converted here.
  const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
  d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  if (!declared_size_acceptable(d.cinfo.image_width, d.cinfo.image_height, limit, name, error)) return std::nullopt;
  const int width = static_cast<int>(d.cinfo.image_width);
  const int height = static_cast<int>(d.cinfo.image_height);
  // libjpeg's own blocks: the coefficients of a progressive file (up to 2
  // bytes a sample, three samples a pixel, the blocks rounded up) and row
  // buffers. Past the bound, libjpeg refuses rather than allocates.
  d.cinfo.mem->max_memory_to_use = static_cast<long>(8 * std::int64_t{width} * height + (std::int64_t{64} << 20));
  Picture picture{width, height, {}};
  try {
    picture.pixels.reserve(picture_bytes(width, height));
  } catch (const std::bad_alloc&) {
    return fail(error, name,
                "not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) + " picture");
  }
  std::vector<std::uint8_t> cmyk_row;
  try {
    if (cmyk) cmyk_row.resize(4 * static_cast<std::size_t>(width));
  } catch (const std::bad_alloc&) {
    return fail(error, name, "not enough memory for a " + std::to_string(width) + " pixel row");
  }
  if (!jpeg_decode_rows(d, picture.pixels, static_cast<std::size_t>(row_stride(width)), width, height,
                        cmyk ? cmyk_row.data() : nullptr))
    return failure();
  flip_rows(picture);  // bottom row first
  return oriented(std::move(picture), exif_orientation(d.cinfo), name, error);
}

// ---------------------------------------------------------------- BMP

std::uint16_t u16le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t s32le(const std::uint8_t* p) { return static_cast<std::int32_t>(u32le(p)); }

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

// One colour channel of a 16- or 32-bit pixel: a contiguous bit mask.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

bool make_channel(std::uint32_t mask, Channel& c) {
  if (mask == 0) return false;
  c.mask = mask;
  c.shift = std::countr_zero(mask);
  const std::uint32_t m = mask >> c.shift;
  if ((m & (m + 1)) != 0) return false;  // not contiguous
  c.bits = std::popcount(m);
  return true;
}

// The channel's value scaled to 8 bits: wider channels keep their top 8 bits,
// narrower ones are scaled to 0..255 with rounding.
std::uint8_t channel_value(std::uint32_t pixel, const Channel& c) {
  const std::uint32_t v = (pixel & c.mask) >> c.shift;
  if (c.bits >= 8) return static_cast<std::uint8_t>(v >> (c.bits - 8));
  const std::uint32_t max = (std::uint32_t{1} << c.bits) - 1;
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

struct BmpLayout {
  int width = 0;
  int height = 0;
  bool top_down = false;
  int bits = 0;
  Channel red, green, blue;               // 16 and 32 bits
  Channel alpha;                          // mask 0: opaque
  std::span<const std::uint8_t> palette;  // 4 bytes an entry (blue, green, red, unused)
  const std::uint8_t* rows = nullptr;     // first row in the file
  std::size_t row_bytes = 0;
};

// Converts one row of the file to blue, green, red.
void bmp_row(const BmpLayout& b, const std::uint8_t* src, std::uint8_t* dst) {
  const std::size_t entries = b.palette.size() / 4;
  for (int x = 0; x < b.width; ++x, dst += 3) {
    switch (b.bits) {
      case 1:
      case 4:
      case 8: {
        const int per_byte = 8 / b.bits;
        const int shift = 8 - b.bits * (x % per_byte + 1);
        const std::size_t index = (src[x / per_byte] >> shift) & ((1u << b.bits) - 1);
        // An index past the palette shows black.
        if (index < entries) std::memcpy(dst, &b.palette[index * 4], 3);
        break;
      }
      case 24: std::memcpy(dst, src + 3 * static_cast<std::ptrdiff_t>(x), 3); break;
      case 16:
      case 32: {
        const std::uint8_t* p = src + static_cast<std::ptrdiff_t>(x) * (b.bits / 8);
        const std::uint32_t v = b.bits == 16 ? u16le(p) : u32le(p);
        dst[0] = channel_value(v, b.blue);
        dst[1] = channel_value(v, b.green);
        dst[2] = channel_value(v, b.red);
        if (b.alpha.mask != 0) {
          // Over white, as a PNG's alpha (a mask past the pixel's bits reads 0)
          const unsigned a = channel_value(v, b.alpha);
          for (int k = 0; k < 3; ++k) dst[k] = static_cast<std::uint8_t>((a * dst[k] + (255 - a) * 255 + 127) / 255);
        }
        break;
      }
    }
  }
}

// Uncompressed BMP with a BITMAPINFOHEADER or a later header: 1, 4 and 8 bits
// with a palette, 16 and 32 bits with the default or given bit masks, 24
// bits; rows bottom-up or top-down (negative height).
//
// Alpha, as a browser shows it: a 40-byte header has an alpha mask only with
// BI_ALPHABITFIELDS (a fourth mask after the header); a 56-byte or longer
// header holds one at offset 52, used with bit fields and, at 32 bits, with
// BI_RGB too (whose colour masks are the defaults whatever the header says).
// Otherwise the fourth byte of a 32-bit pixel is ignored. Pixels with alpha
// are composited over white in sRGB, as PNG pixels are; a picture whose alpha
// is zero everywhere shows white.
std::optional<Picture> decode_bmp(const std::uint8_t* data, std::size_t size, std::int64_t limit,
                                  const std::string& name, std::string& error) {
  if (size < kFileHeaderBytes + 4) return fail(error, name, "truncated BMP data");
  const std::uint32_t header_bytes = u32le(data + kFileHeaderBytes);
  if (header_bytes < kInfoHeaderBytes)
    return fail(error, name, "unsupported BMP header size " + std::to_string(header_bytes));
  if (size < kFileHeaderBytes + kInfoHeaderBytes) return fail(error, name, "truncated BMP data");
  const std::uint8_t* info = data + kFileHeaderBytes;
  const std::int64_t width = s32le(info + 4);
  const std::int64_t declared_height = s32le(info + 8);
  const int bits = u16le(info + 14);
  const std::uint32_t compression = u32le(info + 16);
  const std::uint32_t colours_used = u32le(info + 32);

  if (!declared_size_acceptable(width, declared_height < 0 ? -declared_height : declared_height, limit, name, error))
    return std::nullopt;

  BmpLayout b;
  b.width = static_cast<int>(width);
  b.height = static_cast<int>(declared_height < 0 ? -declared_height : declared_height);
  b.top_down = declared_height < 0;
  b.bits = bits;

  const bool masked = compression == kBiBitfields || compression == kBiAlphaBitfields;
  if (compression != kBiRgb && !masked)
    return fail(error, name, "unsupported BMP compression " + std::to_string(compression));
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return fail(error, name, "unsupported BMP bit depth " + std::to_string(bits));
  if (masked && bits != 16 && bits != 32)
    return fail(
        error, name,
        "unsupported BMP compression " + std::to_string(compression) + " at " + std::to_string(bits) + " bits a pixel");

  const std::uint64_t palette_at = std::uint64_t{kFileHeaderBytes} + header_bytes;
  if (bits == 16 || bits == 32) {
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // 16 bits: 5 bits a channel
    if (bits == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0x00FF00;
      masks[2] = 0x0000FF;
    }
    if (masked) {
      // The red, green and blue masks follow a 40-byte header, and are its
      // next members in the longer headers: at the same place either way.
      if (size < kFileHeaderBytes + kInfoHeaderBytes + 12) return fail(error, name, "truncated BMP data");
      for (int i = 0; i < 3; ++i) masks[i] = u32le(info + kInfoHeaderBytes + 4 * i);
    }
    // The alpha mask follows the colour masks, after a 40-byte header only
    // for BI_ALPHABITFIELDS.
    constexpr std::size_t kAlphaMaskAt = kInfoHeaderBytes + 12;
    const bool alpha_in_file =
        header_bytes >= kAlphaMaskAt + 4 ? masked || bits == 32 : compression == kBiAlphaBitfields;
    std::uint32_t alpha_mask = 0;
    if (alpha_in_file) {
      if (size < kFileHeaderBytes + kAlphaMaskAt + 4) return fail(error, name, "truncated BMP data");
      alpha_mask = u32le(info + kAlphaMaskAt);
    }
    if (!make_channel(masks[0], b.red) || !make_channel(masks[1], b.green) || !make_channel(masks[2], b.blue) ||
        (alpha_mask != 0 && !make_channel(alpha_mask, b.alpha)))
      return fail(error, name, "unsupported BMP bit masks");
  } else if (bits <= 8) {
    const std::uint64_t most = std::uint64_t{1} << bits;
    const std::uint64_t entries = colours_used == 0 ? most : std::min<std::uint64_t>(colours_used, most);
    if (palette_at + entries * 4 > size) return fail(error, name, "truncated BMP data");
    b.palette = {data + palette_at, static_cast<std::size_t>(entries * 4)};
  }

  const std::uint64_t rows_at = u32le(data + 10);
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
  if (rows_at > size || (size - rows_at) / row_bytes < static_cast<std::uint64_t>(b.height))
    return fail(error, name, "truncated BMP data");
  b.rows = data + rows_at;
  b.row_bytes = static_cast<std::size_t>(row_bytes);

  std::optional<Picture> picture = blank_picture(b.width, b.height, name, error);
  if (!picture) return std::nullopt;
  const std::ptrdiff_t stride = row_stride(b.width);
  for (int r = 0; r < b.height; ++r) {
    const int memory_row = b.top_down ? b.height - 1 - r : r;
    bmp_row(b, b.rows + static_cast<std::size_t>(r) * b.row_bytes, picture->pixels.data() + memory_row * stride);
  }
  return picture;
}

// ---------------------------------------------------------------- files

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool read_file(const std::filesystem::path& path, const std::string& name, std::vector<std::uint8_t>& out,
               std::string& error) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return refuse(error, name, "cannot open: " + errno_text(errno));
  struct stat st {};
  std::uint64_t expected = 1 << 16;
  if (::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes)
      return refuse(error, name, "file too large (more than " + std::to_string(kMaxFileBytes) + " bytes)");
    expected = static_cast<std::uint64_t>(st.st_size) + 1;  // one more, to see the end without growing
  }
  try {
    out.resize(static_cast<std::size_t>(expected));
    std::size_t used = 0;
    for (;;) {
      if (used == out.size()) {
        if (used > kMaxFileBytes)
          return refuse(error, name, "file too large (more than " + std::to_string(kMaxFileBytes) + " bytes)");
        out.resize(std::min<std::size_t>(out.size() * 2, kMaxFileBytes + 1));
      }
      const ssize_t got = ::read(f.fd, out.data() + used, out.size() - used);
      if (got < 0) {
        if (errno == EINTR) continue;
        return refuse(error, name, "cannot read: " + errno_text(errno));
      }
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
    }
    out.resize(used);
  } catch (const std::bad_alloc&) {
    return refuse(error, name, "not enough memory to read the file");
  }
  return true;
}

struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// PNG bytes of the picture, with libpng's in-memory writer.
bool encode_png(const Picture& picture, const std::string& name, std::string& bytes, std::string& error) {
  PngImage png;
  png.image.width = static_cast<png_uint_32>(picture.width);
  png.image.height = static_cast<png_uint_32>(picture.height);
  png.image.format = PNG_FORMAT_BGR;
  const auto stride = static_cast<png_int_32>(row_stride(picture.width));
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&png.image, nullptr, &size, 0, picture.pixels.data(), -stride, nullptr)) {
    bytes.resize(size);
    if (png_image_write_to_memory(&png.image, bytes.data(), &size, 0, picture.pixels.data(), -stride, nullptr)) {
      bytes.resize(size);
      return true;
    }
  }
  return refuse(error, name, std::string("cannot write PNG (") + png.image.message + ")");
}

void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// 24-bit BI_RGB, bottom-up: the file's rows are the picture's memory rows,
// padding included (zeroed).
std::string encode_bmp(const Picture& picture) {
  constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dots an inch
  const std::size_t stride = static_cast<std::size_t>(row_stride(picture.width));
  const auto image_bytes = static_cast<std::uint32_t>(picture_bytes(picture.width, picture.height));
  std::uint8_t header[kFileHeaderBytes + kInfoHeaderBytes] = {'B', 'M'};
  put32(header + 2, static_cast<std::uint32_t>(sizeof header) + image_bytes);
  put32(header + 10, sizeof header);
  std::uint8_t* info = header + kFileHeaderBytes;
  put32(info, kInfoHeaderBytes);
  put32(info + 4, static_cast<std::uint32_t>(picture.width));
  put32(info + 8, static_cast<std::uint32_t>(picture.height));
  put16(info + 12, 1);   // planes
  put16(info + 14, 24);  // bits a pixel
  put32(info + 16, kBiRgb);
  put32(info + 20, image_bytes);
  put32(info + 24, kPixelsPerMetre);
  put32(info + 28, kPixelsPerMetre);
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  bytes.resize(sizeof header + image_bytes, '\0');
  const std::size_t used = static_cast<std::size_t>(picture.width) * 3;
  for (int r = 0; r < picture.height; ++r)
    std::memcpy(bytes.data() + sizeof header + r * stride, picture.pixels.data() + r * stride, used);
  return bytes;
}

enum class Format { Png, Bmp, Other };

Format output_format(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return Format::Png;
  if (ext == ".bmp") return Format::Bmp;
  return Format::Other;
}

}  // namespace

std::optional<Picture> decode_picture(const std::uint8_t* data, std::size_t size, const std::string& name,
                                      std::string& error) {
  static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size == 0) return fail(error, name, "empty file");
  const std::int64_t limit = read_limit();
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return decode_png(data, size, limit, name, error);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    return decode_jpeg(data, size, limit, name, error);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return decode_bmp(data, size, limit, name, error);
  return fail(error, name, "not a PNG, JPEG or BMP picture");
}

std::optional<Picture> read_picture(const std::filesystem::path& path, std::string& error) {
  const std::string name = path.string();
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, name, bytes, error)) return std::nullopt;
  return decode_picture(bytes.data(), bytes.size(), name, error);
}

bool write_picture(const std::filesystem::path& path, const Picture& picture, std::string& error) {
  const std::string name = path.string();
  const Format format = output_format(path);
  if (format == Format::Other) return refuse(error, name, "unsupported output format (use .png or .bmp)");
  if (!size_acceptable(picture.width, picture.height, kMaxPixels, name, error)) return false;
  if (picture.pixels.size() != picture_bytes(picture.width, picture.height))
    return refuse(error, name, "picture data does not match its size");

  std::string bytes;
  if (format == Format::Png) {
    if (!encode_png(picture, name, bytes, error)) return false;
  } else {
    bytes = encode_bmp(picture);
  }
  return cli::write_output(path, bytes, error);
}

void set_max_pixels(std::int64_t pixels) { g_max_pixels = pixels; }
void set_size_check(SizeCheck check) { g_size_check = std::move(check); }
std::int64_t max_pixels() { return g_max_pixels; }

void load_into_screen(Runtime& rt, int id, const Picture& picture) {
  if (rt.screen(id) != nullptr) rt.remove_screen(id);
  rt.add_screen(id, picture.width, picture.height);
  const std::span<std::uint8_t> buffer = rt.buffer(id);
  std::memcpy(buffer.data(), picture.pixels.data(), std::min(buffer.size(), picture.pixels.size()));
}

Picture picture_of_screen(Runtime& rt, int id) {
  Picture picture;
  const ScreenRecord* screen = rt.screen(id);
  if (screen == nullptr) return picture;
  picture.width = screen->width;
  picture.height = screen->height;
  const std::span<const std::uint8_t> buffer = rt.buffer(id);
  picture.pixels.assign(buffer.begin(), buffer.end());
  return picture;
}

void flip_rows(Picture& picture) {
  const std::ptrdiff_t stride = row_stride(picture.width);
  auto row = [&](int i) { return picture.pixels.begin() + static_cast<std::ptrdiff_t>(i) * stride; };
  for (int top = 0, bottom = picture.height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(row(top), row(top + 1), row(bottom));
}

}  // namespace tessera::io
