#include "cli/output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "cli/interrupt.hpp"

namespace tessera::cli {
namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates path + ".tmp-XXXXXX" with a fresh random suffix. It is created with
// mode 0666, so the process's umask applies as it would to the target
// written directly. Returns the descriptor, or -1 with errno set.
int create_temp(const std::filesystem::path& path, std::string& temp) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 rng(seed());
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path.string() + ".tmp-";
    for (int i = 0; i < 6; ++i) temp += kLetters[pick(rng)];
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool write_output(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  if (path == "-") {
    if (!write_all(STDOUT_FILENO, bytes)) {
      error = std::string("standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  const std::string name = path.string();
  std::string temp;
  const int fd = create_temp(path, temp);
  if (fd < 0) {
    error = name + ": cannot create temporary file: " + std::strerror(errno);
    return false;
  }
  set_cleanup_path(temp.c_str());
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  const int write_code = errno;
  const bool closed = ::close(fd) == 0;
  const int close_code = errno;
  std::error_code ec;
  if (written && closed) std::filesystem::rename(temp, path, ec);
  const bool done = written && closed && !ec;
  if (!done) ::unlink(temp.c_str());
  set_cleanup_path(nullptr);
  if (!written || !closed)
    error = name + ": cannot write: " + std::strerror(written ? close_code : write_code);
  else if (ec)
    error = name + ": cannot replace the file: " + ec.message();
  return done;
}

}  // namespace tessera::cli
