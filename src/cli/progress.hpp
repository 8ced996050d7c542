// A progress bar on standard error, fed by the commands' progress steps.
// It draws only when standard error is a terminal.
#pragma once

#include <cstdint>

namespace tessera::cli {

class ProgressBar {
 public:
  ProgressBar(const char* label, std::int64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void step();
  void finish();

 private:
  void draw();
  const char* label_;
  std::int64_t total_;
  std::int64_t done_ = 0;
  int shown_ = -1;
  bool enabled_;
  bool finished_ = false;
};

}  // namespace tessera::cli
