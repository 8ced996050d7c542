#include "cli/table_art.hpp"

#include <cstdio>
#include <filesystem>

#include <tessera/runtime.hpp>

#include "cli/interrupt.hpp"
#include "cli/output.hpp"
#include "cli/page.hpp"
#include "cli/picture_io.hpp"
#include "cli/progress.hpp"
#include "cli/sample.hpp"
#include "host/screen.hpp"
#include "tableart/direct.hpp"

namespace tessera::cli {
namespace {

constexpr int kSourceScreen = 3;
// The handle the tool's progress bar answers to.
constexpr std::int32_t kProgressWindow = 0x7001;

std::string direct_page_head(const std::string& title, int width, int cell) {
  const std::string c = std::to_string(cell);
  // Browsers collapse empty cells that carry no size, and a width on a cell
  // with colspan sizes the whole span: so the columns and rows get their size
  // from a column group and a row height, in a fixed-layout table.
  std::string style = "body{margin:0}\r\ntable.art{table-layout:fixed}\r\ntable.art tr{height:" + c +
                      "px}\r\ntable.art td{padding:0;font-size:0;line-height:0}\r\n";
  std::string head = page_head(title, style);
  head +=
      "<table class=\"art\" border=0 cellpadding=0 cellspacing=0 width=" + std::to_string(std::int64_t{width} * cell) +
      ">\r\n<colgroup><col span=" + std::to_string(width) + " width=" + c + "></colgroup>\r\n";
  return head;
}

}  // namespace

int run_table_art(const TableArtOptions& o) {
  std::string error;
  std::optional<io::Picture> picture =
      o.input.empty() ? io::decode_picture(sample_png().data(), sample_png().size(), "sample picture", error)
                      : io::read_picture(o.input, error);
  if (!picture) {
    std::fprintf(stderr, "tessera: %s\n", error.c_str());
    return 1;
  }
  const std::string title =
      o.input.empty() ? std::string("sample") : std::filesystem::path(o.input).filename().string();

  Runtime rt;
  io::flip_rows(*picture);
  io::load_into_screen(rt, kSourceScreen, *picture);
  rt.set_active(kSourceScreen);
  const ScreenRecord& screen = *rt.screen(kSourceScreen);
  const int w = screen.width, h = screen.height;

  // Size the variables exactly, as a script would before the call.
  const std::string head = direct_page_head(title, w, o.cell);
  const std::string_view closing = tableart::direct_cell_closing(o.filler, o.border ? 1 : 0);
  const tableart::DirectTableSize size = tableart::direct_table_size(as_const(pixels_of(screen)), w, h, closing);
  rt.int_array("params", {kSourceScreen, w, h, o.filler, o.border ? 1 : 0, kProgressWindow});
  rt.text("scratch", size.longest_piece + 1);
  rt.text("page", head.size() + size.appended + 1, head);

  ProgressBar bar("table art", h);
  rt.on_message = [&](const MessageRecord& m) {
    if (m.message == kProgressStepMessage) bar.step();
  };
  set_escape_capable(false);
  const std::int32_t status =
      rt.call("Convert_TableArt_Direct", {Arg::var("params"), Arg::var("scratch"), Arg::var("page")});
  bar.finish();
  if (status != kDone) {
    std::fprintf(stderr, "tessera: Convert_TableArt_Direct returned %d (%s)\n", status, status_meaning(status));
    return 1;
  }
  const std::string page = rt.text("page");
  if (!write_output(o.output, page, error)) {
    std::fprintf(stderr, "tessera: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "tessera: %d x %d picture, %zu bytes of table art written to %s\n", w, h, page.size(),
               o.output == "-" ? "standard output" : o.output.c_str());
  return 0;
}

}  // namespace tessera::cli
