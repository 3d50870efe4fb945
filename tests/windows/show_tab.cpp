// For the window pictures under wine: brings the program's window to the
// front and shows one tab of its notebook, as a click on the tab would
// (TCM_SETCURFOCUS sends the notebook its change notifications).
//   show_tab N   exit status 0 once done, 1 while no such window is shown
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cwchar>

namespace {

struct Found {
  HWND top = nullptr;
  HWND tabs = nullptr;
};

BOOL CALLBACK find_tabs(HWND child, LPARAM state) {
  wchar_t name[64];
  // wx registers the tab control again under a name of its own.
  if (GetClassNameW(child, name, 64) &&
      (std::wcscmp(name, WC_TABCONTROLW) == 0 || std::wcscmp(name, L"_wx_SysTabCtl32") == 0)) {
    reinterpret_cast<Found*>(state)->tabs = child;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK find_window(HWND top, LPARAM state) {
  if (!IsWindowVisible(top)) return TRUE;
  auto* found = reinterpret_cast<Found*>(state);
  EnumChildWindows(top, find_tabs, state);
  if (!found->tabs) return TRUE;
  found->top = top;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Found found;
  EnumWindows(find_window, reinterpret_cast<LPARAM>(&found));
  if (!found.top) return 1;
  SetForegroundWindow(found.top);
  int tab = std::atoi(argv[1]);
  if (tab >= static_cast<int>(SendMessageW(found.tabs, TCM_GETITEMCOUNT, 0, 0))) return 2;
  SendMessageW(found.tabs, TCM_SETCURFOCUS, static_cast<WPARAM>(tab), 0);
  return SendMessageW(found.tabs, TCM_GETCURSEL, 0, 0) == tab ? 0 : 1;
}
