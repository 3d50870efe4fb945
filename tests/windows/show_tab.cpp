// For the window pictures under wine: brings the program's window to the
// front and shows one tab of its notebook, as a click on the tab would
// (TCM_SETCURFOCUS sends the notebook its change notifications); with
// "click", then clicks the one button that tab shows.
//   show_tab N [click]   exit status 0 once done, 1 while no such window
//                        is shown
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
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

BOOL CALLBACK find_shown_button(HWND child, LPARAM state) {
  wchar_t name[64];
  if (!IsWindowVisible(child) || !GetClassNameW(child, name, 64) || std::wcscmp(name, WC_BUTTONW) != 0) return TRUE;
  *reinterpret_cast<HWND*>(state) = child;
  return FALSE;
}

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "click") == 0)) return 2;
  Found found;
  EnumWindows(find_window, reinterpret_cast<LPARAM>(&found));
  if (!found.top) return 1;
  SetForegroundWindow(found.top);
  int tab = std::atoi(argv[1]);
  if (tab >= static_cast<int>(SendMessageW(found.tabs, TCM_GETITEMCOUNT, 0, 0))) return 2;
  SendMessageW(found.tabs, TCM_SETCURFOCUS, static_cast<WPARAM>(tab), 0);
  if (SendMessageW(found.tabs, TCM_GETCURSEL, 0, 0) != tab) return 1;
  if (argc == 3) {
    HWND button = nullptr;
    EnumChildWindows(found.top, find_shown_button, reinterpret_cast<LPARAM>(&button));
    if (!button) return 1;
    PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  }
  return 0;
}
