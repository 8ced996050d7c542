/*
 * Provides per-row steps that advance a progress window, one of them also testing for Escape, and
 * finds the window for that test.
 */
#include "host/row_steps.hpp"

#include "host/screen.hpp"
#include "host/status.hpp"

namespace tessera {

bool ProgressSteps::run(void* self) {
  progress_step(static_cast<const ProgressSteps*>(self)->progress);
  // False lets the kernel continue.
  return false;
}

bool ProgressThenEscape::run(void* self) {
  const auto* steps = static_cast<const ProgressThenEscape*>(self);
  progress_step(steps->progress);
  return escape_pressed_in(steps->abort_window);
}

std::int32_t find_abort_window(HostInfo* host, std::int32_t abort_screen, TesseraHandle& window) {
  // Here and on failure window keeps the caller's value.
  if (abort_screen == -1) return kDone;
  const ScreenRecord* screen = host->GetScreen(abort_screen);
  if (screen == nullptr) return kUnsuitable;
  window = screen->window;
  return kDone;
}

}  // namespace tessera
