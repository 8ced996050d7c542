// The picture decoders on arbitrary bytes. Built once per format
// (TESSERA_FUZZ_FORMAT 0 PNG, 1 JPEG, 2 BMP): the input gets the format's
// first bytes when it lacks them, so that the fuzzer stays in one decoder.
// A decoded picture has the size it claims, within the pixel limit; a
// refusal names the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/picture_io.hpp"
#include "host/pixels.hpp"

namespace {

struct Magic {
  const std::uint8_t* bytes;
  std::size_t size;
};

constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
constexpr std::uint8_t kBmp[] = {'B', 'M'};
constexpr Magic kMagic[] = {{kPng, sizeof kPng}, {kJpeg, sizeof kJpeg}, {kBmp, sizeof kBmp}};

// Small enough that no input makes the fuzzer run out of memory.
constexpr std::int64_t kFuzzMaxPixels = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessera::io::set_max_pixels(kFuzzMaxPixels);
  const Magic m = kMagic[TESSERA_FUZZ_FORMAT];
  std::vector<std::uint8_t> bytes;
  if (size < m.size || std::memcmp(data, m.bytes, m.size) != 0) bytes.assign(m.bytes, m.bytes + m.size);
  bytes.insert(bytes.end(), data, data + size);

  std::string error;
  const auto picture = tessera::io::decode_picture(bytes.data(), bytes.size(), "fuzz", error);
  if (!picture) {
    if (error.rfind("fuzz: ", 0) != 0) std::abort();
    return 0;
  }
  const std::int64_t pixels = std::int64_t{picture->width} * picture->height;
  if (picture->width < 1 || picture->height < 1 || pixels > kFuzzMaxPixels) std::abort();
  if (picture->pixels.size() != static_cast<std::size_t>(tessera::row_stride(picture->width)) * picture->height)
    std::abort();
  return 0;
}
