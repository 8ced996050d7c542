// Tiny files that claim huge pictures or huge chunks: the tool refuses each
// one naming the file and the limit or the fault, writes nothing, and spends
// under 50 MB and under a second on it (measured on the tool's process).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/budget.hpp"
#include "cli/picture_io.hpp"
#include "host/pixels.hpp"
#include "support/files.hpp"
#include "support/jpeg_fixture.hpp"

namespace tessera {
namespace {

using test::file_text;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Cost {
  int exit_code = -1;
  std::string err;
  double seconds = 0;  // of processor time (user and system): the machine's load does not count
  long peak_kb = 0;    // the tool's largest resident size
};

Cost run_measured(const std::vector<std::string>& args, const fs::path& err) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(TESSERA_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TESSERA_CLI, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Cost c;
  const auto as_seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  c.seconds = as_seconds(usage.ru_utime) + as_seconds(usage.ru_stime);
  c.peak_kb = usage.ru_maxrss;
  c.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  c.err = text.str();
  return c;
}

void put32be(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// One chunk; length is what its header declares (the data given may be shorter).
void chunk(Bytes& png, const char* type, const Bytes& data, std::uint32_t length) {
  put32be(png, length);
  const std::size_t from = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const std::uint32_t crc = crc32(png.data() + from, png.size() - from);
  if (data.size() == length) put32be(png, crc);
}
void chunk(Bytes& png, const char* type, const Bytes& data) {
  chunk(png, type, data, static_cast<std::uint32_t>(data.size()));
}

// A PNG signature and header of a w x h 8-bit RGB picture.
Bytes png_head(std::uint32_t w, std::uint32_t h) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put32be(ihdr, w);
  put32be(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  return png;
}

// A 16 x 16 JPEG whose frame header is changed to claim w x h, cut after
// `keep` bytes of scan data (0: the whole scan) with the end marker appended.
Bytes jpeg_claiming(std::uint16_t w, std::uint16_t h, std::size_t keep) {
  Bytes jpeg = test::jpeg_bytes(16, 16, false, std::vector<std::uint32_t>(256, 0x336699));
  const std::uint8_t sof[] = {0xFF, 0xC0}, sos[] = {0xFF, 0xDA};
  const auto frame = std::search(jpeg.begin(), jpeg.end(), std::begin(sof), std::end(sof));
  EXPECT_NE(frame, jpeg.end());
  frame[5] = static_cast<std::uint8_t>(h >> 8);
  frame[6] = static_cast<std::uint8_t>(h);
  frame[7] = static_cast<std::uint8_t>(w >> 8);
  frame[8] = static_cast<std::uint8_t>(w);
  if (keep > 0) {
    const auto scan = std::search(jpeg.begin(), jpeg.end(), std::begin(sos), std::end(sos));
    const std::size_t data_at = static_cast<std::size_t>(scan - jpeg.begin()) + 2 + (scan[2] << 8 | scan[3]);
    jpeg.resize(std::min(jpeg.size(), data_at + keep));
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  }
  return jpeg;
}

// The sanitizer marks a whole block it hands out in its shadow memory (an
// eighth of the block): a JPEG's rows are reserved at once, so its shadow
// counts against the tool built with it.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMostKb = 200 * 1024;
#else
constexpr long kMostKb = 50 * 1024;
#endif

// Runs the tool's command on the file and expects a refusal naming the file
// and saying says, with nothing written, under kMostKb and a second. Without
// a --max-memory of the case's own, the memory limit is set out of reach, so
// that the case does not depend on the machine's memory.
void expect_refused_cheaply(const fs::path& dir, const char* command, const char* file, const Bytes& bytes,
                            const std::vector<std::string>& options, const char* says) {
  SCOPED_TRACE(std::string(command) + " " + file);
  const fs::path in = dir / file, out = dir / "out.html";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<std::string> args = {command, in.string(), "-o", out.string()};
  args.insert(args.end(), options.begin(), options.end());
  if (std::find(options.begin(), options.end(), "--max-memory") == options.end())
    args.insert(args.end(), {"--max-memory", "1000G"});
  const Cost cost = run_measured(args, dir / "err.txt");
  EXPECT_EQ(cost.exit_code, 1) << cost.err;
  EXPECT_EQ(cost.err.rfind("tessera: " + in.string() + ": ", 0), 0u) << cost.err;
  EXPECT_NE(cost.err.find(says), std::string::npos) << cost.err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_LT(cost.peak_kb, kMostKb) << bytes.size() << "-byte file";
  EXPECT_LT(cost.seconds, 1.0) << bytes.size() << "-byte file";
}

TEST(HostileFiles, TinyFilesClaimingHugeSizesAreRefusedCheaply) {
  const fs::path dir = fs::temp_directory_path() / ("tessera-hostile-" + std::to_string(getpid()));
  fs::create_directories(dir);

  Bytes splt = png_head(1, 1);
  chunk(splt, "sPLT", {'a', 0, 8}, 0x7FFFFFF0u);
  Bytes text = png_head(1, 1);
  Bytes words(40, 'x');
  words.insert(words.begin(), {'k', 'e', 'y', 0});
  chunk(text, "tEXt", words, 0x7FFFFFF0u);
  Bytes ztxt = png_head(1, 1);
  words.insert(words.begin() + 4, 0);
  chunk(ztxt, "zTXt", words, 0x7FFFFFF0u);
  Bytes square = png_head(16384, 16384);
  chunk(square, "IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00});
  // Within the pixel limit, with a few bytes of image data for 81 million pixels.
  Bytes starved = png_head(9000, 9000);
  chunk(starved, "IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  chunk(starved, "IEND", {});
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
  for (std::uint32_t v : {10000u, 10000u}) bmp.insert(bmp.end(), {std::uint8_t(v), std::uint8_t(v >> 8), 0, 0});
  bmp.insert(bmp.end(), {1, 0, 24, 0});
  bmp.resize(54 + 64);

  const std::string all = std::to_string(io::kMaxPixels);
  struct Case {
    const char* file;
    Bytes bytes;
    std::vector<std::string> options;
    const char* says;
  };
  const Case cases[] = {
      {"splt.png", splt, {}, "truncated PNG data (the sPLT chunk declares 2147483632 bytes; the file holds 3 more)"},
      {"text.png", text, {}, "truncated PNG data (the tEXt chunk declares 2147483632 bytes"},
      {"ztxt.png", ztxt, {}, "truncated PNG data (the zTXt chunk declares 2147483632 bytes"},
      {"square.png", square, {}, "picture too large (16384 x 16384 = 268435456 pixels; the limit is 100000000 pixels"},
      {"square-limit.png", square, {"--max-pixels", "1000"}, "the limit is 1000 pixels, --max-pixels)"},
      {"starved.png", starved, {}, "truncated PNG data (9000 x 9000 pixels need 243009000 bytes of image data"},
      {"wide.jpg", jpeg_claiming(65000, 4000, 0), {}, "picture too large (65000 x 4000 = 260000000 pixels"},
      {"wide-allowed.jpg", jpeg_claiming(65000, 4000, 0), {"--max-pixels", all}, "JPEG data"},
      {"cut.jpg", jpeg_claiming(64001, 2048, 14), {}, "picture too large (64001 x 2048"},
      {"cut-allowed.jpg", jpeg_claiming(64001, 2048, 14), {"--max-pixels", all}, "corrupt JPEG data ("},
      {"tall-allowed.jpg", jpeg_claiming(9000, 11000, 0), {}, "JPEG data"},
      {"huge.bmp", bmp, {}, "truncated BMP data"},
  };
  for (const Case& c : cases) expect_refused_cheaply(dir, "table-art", c.file, c.bytes, c.options, c.says);
  fs::remove_all(dir);
}

// Files within the pixel limit whose maps the memory limit cannot hold: the
// estimate from the declared size refuses them before they are decoded.
TEST(HostileFiles, PicturesPastTheMemoryLimitAreRefusedBeforeDecoding) {
  const fs::path dir = fs::temp_directory_path() / ("tessera-memory-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Bytes square = png_head(9000, 9000);
  chunk(square, "IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00});
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
  for (std::uint32_t v : {8000u, 6000u}) bmp.insert(bmp.end(), {std::uint8_t(v), std::uint8_t(v >> 8), 0, 0});
  bmp.insert(bmp.end(), {1, 0, 24, 0});
  bmp.resize(54 + 64);
  const char* says = "picture too large for the memory limit (";
  struct Case {
    const char* command;
    const char* file;
    Bytes bytes;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"table-art", "square.png", square, {"--max-memory", "1G"}},
      {"table-art", "square-direct.png", square, {"--max-memory", "200M", "--direct"}},
      {"font-art", "square.png", square, {"--max-memory", "1024M"}},
      {"table-art", "wide.jpg", jpeg_claiming(12000, 8000, 0), {"--max-memory", "3G"}},
      {"font-art", "photo.bmp", bmp, {"--max-memory", "900M"}},
  };
  for (const Case& c : cases) expect_refused_cheaply(dir, c.command, c.file, c.bytes, c.options, says);
  fs::remove_all(dir);
}

// A 1000 x 1000 picture as a BMP file: one colour, or a different colour at
// every pixel.
Bytes square_bmp(bool noise) {
  constexpr std::uint32_t kSide = 1000, kRow = 3 * kSide;
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
  for (std::uint32_t v : {kSide, kSide}) bmp.insert(bmp.end(), {std::uint8_t(v), std::uint8_t(v >> 8), 0, 0});
  bmp.insert(bmp.end(), {1, 0, 24, 0});
  bmp.resize(54, 0);
  for (std::uint32_t i = 0; i < kSide * kSide; ++i) {
    const std::uint32_t c = noise ? i * 2654435761u >> 8 : 0x336699;
    bmp.insert(bmp.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)});
  }
  EXPECT_EQ(bmp.size(), 54 + kRow * kSide);
  return bmp;
}

// What the memory limit refuses once the picture is decoded: its colours
// counted before the census (a million colours need about 62 MB of census
// where one needs nothing) and the direct writers' pages. The same picture
// in one colour passes the limit that its million-colour twin does not, as
// no estimate made before its colours were counted would let it.
TEST(HostileFiles, CountedColoursAndDirectPagesAreCheckedAgainstTheMemoryLimit) {
  const fs::path dir = fs::temp_directory_path() / ("tessera-colours-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Bytes noise = square_bmp(true), flat = square_bmp(false);
  const std::vector<std::string> plan = {"--threads", "1", "--plan", "8", "--max-memory", "80M"};
  expect_refused_cheaply(dir, "table-art", "noise.bmp", noise, plan, "in 1000000 colours needs about");
  expect_refused_cheaply(dir, "table-art", "direct.bmp", noise, {"--direct", "--max-memory", "60M"},
                         "page too large for the memory limit (");
  expect_refused_cheaply(dir, "font-art", "direct.bmp", noise, {"--direct", "--max-memory", "60M"},
                         "page too large for the memory limit (");

  const fs::path in = dir / "flat.bmp", out = dir / "out.html";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(flat.data()), flat.size());
  std::vector<std::string> args = {"table-art", in.string(), "-o", out.string()};
  args.insert(args.end(), plan.begin(), plan.end());
  const Cost cost = run_measured(args, dir / "err.txt");
  EXPECT_EQ(cost.exit_code, 0) << cost.err;
  EXPECT_TRUE(fs::exists(out));
  cli::TableArtOptions options;
  options.plan = 8;
  options.threads = 1;
  const cli::MemoryEstimate worst = cli::table_art_memory(options, 1000, 1000, flat.size(), 1000000);
  EXPECT_GT(worst.most(), 80'000'000u) << "the limit would not refuse the million colours";
  fs::remove_all(dir);
}

// The estimates are never below what the tool takes: for a picture of a
// colour a pixel and one of a single colour, each estimate with its page is
// at least the tool's largest resident size (which also holds the program
// and its libraries, as the estimate's base does).
TEST(HostileFiles, EstimatesWithTheirPagesCoverTheToolsPeak) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow and quarantine are no part of the tool's memory";
#endif
  const fs::path dir = fs::temp_directory_path() / ("tessera-peak-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "out.html";
  cli::TableArtOptions auto_plan, plan8, direct;
  auto_plan.threads = 9;
  plan8.plan = 8;
  direct.direct = true;
  cli::FontArtOptions font, font_direct;
  font_direct.direct = true;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<std::uint64_t(std::uint64_t file, std::uint64_t colours, std::uint64_t page)> estimate;
  };
  // A direct page's estimate is the least limit its check lets through.
  const auto least_limit = [](auto refusal) {
    std::uint64_t low = 1, high = std::uint64_t{1} << 40;
    while (low < high) {
      const std::uint64_t mid = low + (high - low) / 2;
      cli::set_max_memory(mid);
      if (refusal().empty())
        high = mid;
      else
        low = mid + 1;
    }
    cli::set_max_memory(0);
    return low;
  };
  const Case cases[] = {
      {"table art, auto plan",
       {"table-art", "--threads", "9"},
       [&](std::uint64_t f, std::uint64_t c, std::uint64_t page) {
         return cli::table_art_memory(auto_plan, 1000, 1000, f, c).most() + page;
       }},
      {"table art, plan 8",
       {"table-art", "--plan", "8"},
       [&](std::uint64_t f, std::uint64_t c, std::uint64_t page) {
         return cli::table_art_memory(plan8, 1000, 1000, f, c).most() + page;
       }},
      {"font art",
       {"font-art"},
       [&](std::uint64_t f, std::uint64_t c, std::uint64_t page) {
         return cli::font_art_memory(font, 1000, 1000, f, c).most() + page;
       }},
      {"direct table art",
       {"table-art", "--direct"},
       [&](std::uint64_t, std::uint64_t, std::uint64_t page) {
         return least_limit([&] { return cli::direct_page_refusal(direct, 1000, 1000, page); });
       }},
      {"direct font art",
       {"font-art", "--direct"},
       [&](std::uint64_t, std::uint64_t, std::uint64_t page) {
         // The page file holds the closing tags, which its variable does not.
         return least_limit([&] { return cli::direct_page_refusal(font_direct, 1000, 1000, page - 64); });
       }},
  };
  for (const bool noise : {true, false}) {
    const Bytes bmp = square_bmp(noise);
    const fs::path in = dir / "square.bmp";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (noise ? ", a colour a pixel" : ", one colour"));
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {in.string(), "-o", out.string(), "--force"});
      const Cost cost = run_measured(args, dir / "err.txt");
      ASSERT_EQ(cost.exit_code, 0) << cost.err;
      const std::uint64_t estimate = c.estimate(bmp.size(), noise ? 1000000 : 1, fs::file_size(out));
      EXPECT_GE(estimate, static_cast<std::uint64_t>(cost.peak_kb) * 1024);
    }
  }
  fs::remove_all(dir);
}

// The distinct colours of the sample picture, which the tool counts before
// its census.
std::uint64_t sample_colours() {
  std::string error;
  const std::optional<io::Picture> p = io::read_picture(fs::path(TESSERA_SOURCE_DIR) / "assets/sample.png", error);
  EXPECT_TRUE(p) << error;
  if (!p) return 1;
  std::set<std::uint32_t> seen;
  const ConstPixelView view{p->pixels.data(), p->width, p->height, row_stride(p->width)};
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) seen.insert(pixel_rgb(view.row_from_top(y) + 3 * x));
  return seen.size();
}

// A page that does not fit beside its maps: table art writes it to its file
// row by row, the same page; font art refuses it, writing nothing. The
// options make pages larger than what the estimate before the maps leaves
// beside them, and the limit lies between.
TEST(HostileFiles, PagesPastTheMemoryLimitAreStreamedOrRefused) {
  const fs::path dir = fs::temp_directory_path() / ("tessera-page-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path whole = dir / "whole.html", out = dir / "out.html", err = dir / "err.txt";
  // The limit for a page of page_bytes beside maps that it does not fit.
  const auto limit_below = [](const cli::MemoryEstimate& e, std::uintmax_t page_bytes) {
    const std::uint64_t spare = e.most() - e.maps;
    EXPECT_GT(page_bytes, spare);
    if (page_bytes <= spare) return std::string("1");
    return std::to_string(e.most() + (page_bytes - spare) / 2);
  };

  cli::TableArtOptions table;
  table.plan = cli::kUnmergedPlan;
  table.filler = 3;
  table.layout = 2;
  table.classes = 0;
  table.quote = "\"";
  table.end_tags = true;
  const std::vector<std::string> table_args = {
      "table-art", "--plan",    "0", "--filler",  "3", "--layout", "2",  "--border",  "--padding",
      "3",         "--spacing", "5", "--classes", "0", "--quote",  "\"", "--end-tags"};
  auto args = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
    a.insert(a.end(), more);
    return a;
  };
  ASSERT_EQ(run_measured(args(table_args, {"-o", whole.string()}), err).exit_code, 0);
  const std::string table_limit =
      limit_below(cli::table_art_memory(table, 96, 64, 0, sample_colours()), fs::file_size(whole));
  const Cost streamed = run_measured(args(table_args, {"-o", out.string(), "--max-memory", table_limit}), err);
  EXPECT_EQ(streamed.exit_code, 0) << streamed.err;
  EXPECT_NE(streamed.err.find("memory limit holds: it is written to its file row by row"), std::string::npos)
      << streamed.err;
  EXPECT_TRUE(file_text(out) == file_text(whole));

  const std::vector<std::string> font_args = {"font-art", "--char", std::string(32, '&')};
  ASSERT_EQ(run_measured(args(font_args, {"-o", whole.string(), "--force"}), err).exit_code, 0);
  const std::string font_limit =
      limit_below(cli::font_art_memory({}, 96, 64, 0, sample_colours()), fs::file_size(whole));
  fs::remove(out);
  const Cost refused = run_measured(args(font_args, {"-o", out.string(), "--max-memory", font_limit}), err);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err.rfind("tessera: sample picture: page too large for the memory limit (", 0), 0u) << refused.err;
  EXPECT_NE(refused.err.find("--max-memory"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(out));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessera
