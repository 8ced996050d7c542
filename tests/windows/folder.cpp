// Select_Folder_Dialog through the shell's folder browser, without a person:
// a thread timer, dispatched by the browser's own message loop, finds the
// browser among the thread's windows, notes its owner and texts, and presses
// OK (taking the folder the browser opened at) or Cancel.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tessera/runtime.hpp>

#include "windows_checks.hpp"

#define WIN32_LEAN_AND_MEAN
#include <objbase.h>
#include <windows.h>

namespace tessera::winrun {
namespace {

struct Answer {
  int button = IDCANCEL;  // pressed once the browser is up
  bool seen = false;
  HWND owner = nullptr;
  std::vector<std::string> texts;  // of the browser's controls
};

Answer* g_answer = nullptr;

BOOL CALLBACK note_text(HWND control, LPARAM) {
  char text[512];
  if (GetWindowTextA(control, text, sizeof text) > 0) g_answer->texts.emplace_back(text);
  return TRUE;
}

BOOL CALLBACK find_browser(HWND window, LPARAM found) {
  char name[16];
  if (IsWindowVisible(window) && GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK answer_browser(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND browser = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &find_browser, reinterpret_cast<LPARAM>(&browser));
  if (browser == nullptr || g_answer == nullptr || g_answer->seen) return;
  KillTimer(nullptr, timer);
  g_answer->seen = true;
  g_answer->owner = GetWindow(browser, GW_OWNER);
  EnumChildWindows(browser, &note_text, 0);
  PostMessageA(browser, WM_COMMAND, MAKEWPARAM(g_answer->button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(browser, g_answer->button)));
}

struct FolderCase {
  const char* label;
  const char* title;
  const char* initial;
  int button;
  std::size_t capacity;  // of the path variable
  std::int32_t status;
  const char* path;  // the variable afterwards
};

bool same_path(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

}  // namespace

CheckCount check_folder_dialog() {
  // The folder the browser opens at: the system folder, as the system spells
  // it.
  char system[MAX_PATH] = {};
  GetWindowsDirectoryA(system, sizeof system);
  const FolderCase cases[] = {
      {"ok-on-initial", "Pick a folder", system, IDOK, 260, 0, system},
      {"cancel", "Pick a folder", system, IDCANCEL, 260, -1, "untouched"},
      {"cancel-no-initial", "Pick a folder", "", IDCANCEL, 260, -1, "untouched"},
      {"default-title", "", system, IDOK, 260, 0, system},
  };
  CheckCount count;
  // A script runtime's thread has its apartment already; the library's own
  // initialisation then only counts up and down.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  for (const FolderCase& c : cases) {
    ++count.cases;
    Runtime rt;
    rt.add_screen(0, 8, 8);
    rt.text("path", c.capacity, "untouched");
    Answer answer;
    answer.button = c.button;
    g_answer = &answer;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &answer_browser);
    const std::int32_t status =
        rt.call("Select_Folder_Dialog", {Arg::var("path"), Arg::str(c.title), Arg::str(c.initial)});
    if (!answer.seen) KillTimer(nullptr, timer);
    g_answer = nullptr;
    // The title is shown from the scratch buffer: the script's, or the default
    // one put there.
    const std::string title(rt.scratch().data());
    bool title_shown = false;
    for (const std::string& t : answer.texts) title_shown = title_shown || t == title;
    std::string failed;
    if (!answer.seen) failed += " no browser came up;";
    if (status != c.status) failed += " status " + std::to_string(status) + ", not " + std::to_string(c.status) + ";";
    if (!same_path(rt.text("path"), c.path)) failed += " path \"" + rt.text("path") + "\";";
    if (answer.owner != reinterpret_cast<HWND>(static_cast<std::intptr_t>(rt.window_of(0))))
      failed += " not owned by the active screen's window;";
    if (title.empty() || (c.title[0] != '\0' && title != c.title)) failed += " scratch title \"" + title + "\";";
    if (!title_shown) failed += " title not shown;";
    if (failed.empty())
      ++count.passed;
    else
      std::printf("folder dialog %s:%s\n", c.label, failed.c_str());
  }
  CoUninitialize();
  return count;
}

}  // namespace tessera::winrun
