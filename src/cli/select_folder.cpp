/*
 * Runs the folder dialog command on a runtime and turns its status into output and an exit code.
 * The title is converted first, and the chosen path comes back through a runtime text variable
 * that is read only on kDone. The path goes to standard output and messages to standard error, so
 * a script can capture the path alone.
 */
#include "cli/select_folder.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdio>

#include "cli/folder_prompt.hpp"
#include "host/folder.hpp"
#include "host/status.hpp"

namespace tessera::cli {
namespace {

// The title's bytes in code page 932, converted from the terminal's
// encoding, without touching the program's own locale.
std::string title_for_command(const std::string& title) {
  std::string codeset = "UTF-8";
  if (locale_t env = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0)); env != static_cast<locale_t>(0)) {
    // The returned string may belong to env, so it is copied before freelocale.
    codeset = nl_langinfo_l(CODESET, env);
    freelocale(env);
  }
  iconv_t cd = iconv_open("CP932", codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return title;
  // A CP932 character takes at most two bytes and comes from at least one input byte, so a 3-byte
  // title, given 10 bytes, cannot run out of room.
  std::string out(title.size() * 2 + 4, '\0');
  char* in_ptr = const_cast<char*>(title.data());
  std::size_t in_left = title.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return title;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::int32_t select_folder(Runtime& rt, const SelectFolderOptions& o, std::string& path) {
  // The variable must exist before the call, which refers to it by name.
  rt.text("path", kFolderPathLimit);
  const std::int32_t status =
      rt.call("Select_Folder_Dialog", {Arg::var("path"), Arg::str(title_for_command(o.title)), Arg::str(o.initial)});
  if (status == kDone) path = rt.text("path");
  return status;
}

int run_select_folder(const SelectFolderOptions& o) {
  Runtime rt;
  install_folder_prompt(rt);
  std::string path;
  switch (select_folder(rt, o, path)) {
    case kDone: std::printf("%s\n", path.c_str()); return 0;
    case kUnsuitable: std::fputs("tessera: select-folder: no folder chosen\n", stderr); return 1;
    case kSizeMismatch:
      std::fprintf(stderr, "tessera: select-folder: the folder's path is longer than %zu bytes\n",
                   kFolderPathLimit - 1);
      return 1;
    default: std::fputs("tessera: select-folder: the folder dialog failed\n", stderr); return 1;
  }
}

}  // namespace tessera::cli
