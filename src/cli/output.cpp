#include "cli/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

}  // namespace

bool write_output(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  if (path == "-") {
    if (!write_all(STDOUT_FILENO, bytes)) {
      error = std::string("standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::string temp = path.string() + ".tmp-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = path.string() + ": cannot create: " + std::strerror(errno);
    return false;
  }
  set_cleanup_path(temp.c_str());
  const bool written = write_all(fd, bytes);
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  std::error_code ec;
  if (written && closed) {
    ::chmod(temp.c_str(), 0644);
    std::filesystem::rename(temp, path, ec);
  }
  if (!written || !closed || ec) {
    ::unlink(temp.c_str());
    set_cleanup_path(nullptr);
    error = path.string() + ": cannot write: " + (ec ? ec.message() : std::strerror(written ? errno : saved));
    return false;
  }
  set_cleanup_path(nullptr);
  return true;
}

}  // namespace tessera::cli
