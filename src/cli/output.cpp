#include "cli/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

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

// Follows symbolic links from path to the file they name, which may not exist
// yet. Returns false with errno set on a loop or a failed look-up.
bool follow_links(const std::filesystem::path& path, std::filesystem::path& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISLNK(st.st_mode)) return true;
    std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return false;
    const std::filesystem::path next(std::string(link.data(), static_cast<std::size_t>(n)));
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  errno = ELOOP;
  return false;
}

bool fail(std::string& error, const std::string& name, const std::string& what) {
  error = name + ": " + what;
  return false;
}

// A FIFO or a character device: opened and written as it is.
bool write_stream(const std::filesystem::path& target, const std::string& name, std::string_view bytes,
                  std::string& error) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(error, name, std::string("cannot open: ") + std::strerror(errno));
  const bool written = write_all(fd, bytes);
  const int code = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return fail(error, name, std::string("cannot write: ") + std::strerror(code));
  return true;
}

// A regular file, new or replaced: through a temporary file beside it.
// existing: the file's status when it exists, else null.
bool write_file(const std::filesystem::path& target, const std::string& name, std::string_view bytes,
                const struct stat* existing, std::string& error) {
  std::string temp;
  const int fd = create_temp(target, temp);
  if (fd < 0) return fail(error, name, std::string("cannot create temporary file: ") + std::strerror(errno));
  set_cleanup_path(temp.c_str());
  bool written = existing == nullptr || ::fchmod(fd, existing->st_mode & 07777) == 0;
  written = written && write_all(fd, bytes) && ::fsync(fd) == 0;
  const int write_code = errno;
  const bool closed = ::close(fd) == 0;
  const int close_code = errno;
  std::error_code ec;
  const bool done = written && closed && commit_output([&] {
                      std::filesystem::rename(temp, target, ec);
                      return !ec;
                    });
  if (!done) ::unlink(temp.c_str());
  set_cleanup_path(nullptr);
  if (!written || !closed)
    return fail(error, name, std::string("cannot write: ") + std::strerror(written ? close_code : write_code));
  if (ec) return fail(error, name, "cannot replace the file: " + ec.message());
  return true;
}

// The folder a new file goes into, when it is missing or not a folder: what
// is wrong with it, else nothing.
std::string folder_problem(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path();
  if (folder.empty()) return {};
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "output folder " + folder.string() + " does not exist";
    return {};  // the write says what else is wrong
  }
  if (!S_ISDIR(st.st_mode)) return "output folder " + folder.string() + " is not a folder";
  return {};
}

bool g_force = false;
bool g_keep_partial = false;

}  // namespace

void set_force(bool force) { g_force = force; }
void set_keep_partial(bool keep) { g_keep_partial = keep; }
bool keep_partial() { return g_keep_partial; }

bool write_output(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  const std::string name = path == "-" ? std::string("standard output") : path.string();
  if (escape_requested() && !g_keep_partial)
    return fail(error, name, "not written: stopped by Ctrl-C (--keep-partial keeps what was made)");
  if (path == "-") {
    if (!write_all(STDOUT_FILENO, bytes)) return fail(error, name, std::strerror(errno));
    return true;
  }
  std::filesystem::path target;
  if (!follow_links(path, target)) return fail(error, name, std::string("cannot follow: ") + std::strerror(errno));
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      return fail(error, name, std::string("cannot examine: ") + std::strerror(errno));
    if (const std::string problem = folder_problem(target); !problem.empty()) return fail(error, name, problem);
    return write_file(target, name, bytes, nullptr, error);
  }
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return write_stream(target, name, bytes, error);
  if (S_ISDIR(st.st_mode)) return fail(error, name, "cannot replace the file: Is a directory");
  if (!S_ISREG(st.st_mode)) return fail(error, name, "not a regular file, FIFO or character device");
  // Read-only by its permissions, even for a user (root) whom they do not bind.
  if (!g_force && ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
    return fail(error, name, "the file is read-only (--force replaces it)");
  return write_file(target, name, bytes, &st, error);
}

bool check_output_folder(const std::filesystem::path& path, std::string& error) {
  if (path == "-") return true;
  std::filesystem::path target;
  if (!follow_links(path, target)) return true;  // the write names the fault
  const std::string problem = folder_problem(target);
  if (problem.empty()) return true;
  return fail(error, path.string(), problem);
}

int report_stopped(const char* command, bool kept) {
  if (kept) {
    std::fprintf(stderr, "tessera: %s stopped by Ctrl-C; the output is partial\n", command);
    return 1;
  }
  std::fprintf(stderr, "tessera: %s stopped by Ctrl-C; nothing written (--keep-partial keeps the partial output)\n",
               command);
  return 130;
}

int write_stopped_output(const std::filesystem::path& path, std::string text, std::string_view tail,
                         const char* command) {
  if (!g_keep_partial) return report_stopped(command, false);
  text += tail;
  std::string error;
  if (!write_output(path, text, error)) {
    std::fprintf(stderr, "tessera: %s\n", error.c_str());
    return 1;
  }
  return report_stopped(command, true);
}

}  // namespace tessera::cli
