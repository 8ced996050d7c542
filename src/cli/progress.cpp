/*
 * Counts steps and redraws one terminal line in place, but only when the whole-number percentage
 * changes; finishing erases that line.
 */
#include "cli/progress.hpp"

#include <unistd.h>

#include <cstdio>

namespace tessera::cli {

ProgressBar::ProgressBar(const char* label, std::int64_t total)
    : label_(label), total_(total > 0 ? total : 1), enabled_(isatty(STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::step() {
  ++done_;
  if (enabled_) draw();
}

void ProgressBar::draw() {
  // Steps beyond the total stay at 100, so the bar cannot overfill: 3 of 8 gives 37, which fills
  // 14 of 40 places.
  const int percent = static_cast<int>(done_ >= total_ ? 100 : done_ * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  constexpr int kWidth = 40;
  char bar[kWidth + 1];
  const int filled = percent * kWidth / 100;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_, bar, percent);
  std::fflush(stderr);
}

void ProgressBar::finish() {
  // The destructor calls this again, and a second erase could wipe text printed since.
  if (finished_) return;
  finished_ = true;
  if (enabled_ && shown_ >= 0) std::fputs("\r\033[K", stderr);
}

}  // namespace tessera::cli
