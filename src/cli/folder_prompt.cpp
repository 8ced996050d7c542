/*
 * Turns a folder request into typed questions and an absolute path. install_folder_prompt hands
 * the runtime a callback that runs prompt_for_folder for one request; it shows the converted
 * title, then passes each line read to resolve_folder until one is a directory or the user gives
 * up. Nothing is kept between requests.
 */
#include "cli/folder_prompt.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace tessera::cli {

// absolute is written only for Directory, so callers must look at the result first. Whatever
// realpath or stat refuses counts as Missing, an empty path included.
FolderCheck resolve_folder(const std::string& input, const std::string& base, std::string& absolute) {
  std::string path = input;
  if (!path.empty() && path[0] != '/' && !base.empty()) path = base + "/" + path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return FolderCheck::Missing;
  struct stat st {};
  if (stat(resolved, &st) != 0) return FolderCheck::Missing;
  if (!S_ISDIR(st.st_mode)) return FolderCheck::NotADirectory;
  absolute = resolved;
  return FolderCheck::Directory;
}

std::string title_for_terminal(const std::string& cp932) {
  // The terminal's encoding from the environment, without touching the
  // program's own locale.
  std::string codeset = "UTF-8";
  if (locale_t env = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0)); env != static_cast<locale_t>(0)) {
    // Copied into codeset before freelocale, which may invalidate the string nl_langinfo_l
    // returned.
    codeset = nl_langinfo_l(CODESET, env);
    freelocale(env);
  }
  iconv_t cd = iconv_open(codeset.c_str(), "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return cp932;
  // Four bytes for each input byte plus four: a 10-byte title gets 44, and what iconv leaves over
  // is trimmed below.
  std::string out(cp932.size() * 4 + 4, '\0');
  char* in_ptr = const_cast<char*>(cp932.data());
  std::size_t in_left = cp932.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  // One character that does not convert gives up the whole conversion, so half-converted text is
  // not shown.
  if (done == static_cast<std::size_t>(-1)) return cp932;
  out.resize(out.size() - out_left);
  return out;
}

std::optional<std::string> prompt_for_folder(const FolderRequest& request, std::FILE* in, std::FILE* out) {
  std::fprintf(out, "%s\n", title_for_terminal(request.title).c_str());
  if (!request.initial.empty()) std::fprintf(out, "(from %s)\n", request.initial.c_str());
  for (;;) {
    std::fprintf(out, "folder (empty to cancel): ");
    std::fflush(out);
    std::string line;
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return std::nullopt;  // an empty line or the end of input
    std::string absolute;
    switch (resolve_folder(line, request.initial, absolute)) {
      case FolderCheck::Directory: return absolute;
      case FolderCheck::NotADirectory: std::fprintf(out, "not a folder: %s\n", line.c_str()); break;
      case FolderCheck::Missing: std::fprintf(out, "no such folder: %s\n", line.c_str()); break;
    }
    // A last line without a newline is still tried; when it names no folder, the loop ends here
    // rather than prompting again.
    if (c == EOF) return std::nullopt;
  }
}

void install_folder_prompt(Runtime& rt) {
  if (isatty(STDIN_FILENO) == 0) {
    rt.folder_dialog = nullptr;  // cancelled
    return;
  }
  rt.folder_dialog = [](const FolderRequest& request) { return prompt_for_folder(request, stdin, stderr); };
}

}  // namespace tessera::cli
