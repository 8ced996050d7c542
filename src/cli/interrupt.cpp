#include "cli/interrupt.hpp"

#include <unistd.h>

#include <pthread.h>

#include <csignal>

namespace tessera::cli {
namespace {

volatile std::sig_atomic_t g_capable = 0;
volatile std::sig_atomic_t g_escape = 0;
const char* volatile g_cleanup = nullptr;

extern "C" void on_interrupt(int) {
  if (g_capable != 0 && g_escape == 0) {
    g_escape = 1;
    return;
  }
  if (const char* path = g_cleanup; path != nullptr) unlink(path);
  static const char kMessage[] = "\ntessera: interrupted\n";
  (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(130);
}

}  // namespace

void install_interrupt_handler() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// A Ctrl-C taken as the Escape key stays pending: a command that finished
// its rows before it looked still leaves the request to the next one.
void set_escape_capable(bool capable) { g_capable = capable ? 1 : 0; }

bool escape_requested() { return g_escape != 0; }

void set_cleanup_path(const char* path) { g_cleanup = path; }

bool commit_output(const std::function<bool()>& commit) {
  sigset_t held, saved;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  pthread_sigmask(SIG_BLOCK, &held, &saved);
  const bool done = commit();
  if (done) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, nullptr);  // a Ctrl-C held meanwhile is dropped
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return done;
}

}  // namespace tessera::cli
