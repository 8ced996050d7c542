/*
 * Encodes 0xRRGGBB pixels, top row first, into an in-memory JPEG with libjpeg, feeding it one
 * scanline at a time.
 */
#include "support/jpeg_fixture.hpp"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace tessera::test {

using Bytes = std::vector<std::uint8_t>;

Bytes jpeg_bytes(int width, int height, bool grey, const std::vector<std::uint32_t>& rgb) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // Set before jpeg_create_compress, which can already report errors; the standard handler ends
  // the process on a fatal one.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  // Must follow jpeg_set_defaults, which would halve the chroma resolution of colour pictures and
  // blend neighbouring pixels.
  for (int i = 0; i < cinfo.num_components; ++i)
    cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row(static_cast<std::size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = rgb[y * width + x];
      if (grey) {
        // Only the green byte counts: 0x102030 gives 0x20.
        row[x] = static_cast<std::uint8_t>(c >> 8);
      } else {
        row[3 * x] = static_cast<std::uint8_t>(c >> 16);
        row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(c);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The library sets out and size when compression finishes; the buffer is malloc'd and stays the
  // caller's to free.
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

}  // namespace tessera::test
