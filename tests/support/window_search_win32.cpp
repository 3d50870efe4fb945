/*
 * Windows are found by walking the top-level windows, then the descendants of one where a control
 * is wanted. The enumeration callbacks are plain function pointers, so each search keeps its
 * conditions and result in a local struct or handle passed through the LPARAM. A callback that
 * wants one match returns FALSE to end the walk there. The handles found are driven through window
 * messages.
 */
#include "window_search_win32.h"

#include "base/utf16_win32.h"

namespace testsupport {

namespace {

bool is_tab_control(HWND window) {
  wchar_t name[64];
  // wx registers the tab control again under a name of its own.
  return GetClassNameW(window, name, 64) &&
         (std::wstring(name) == L"SysTabControl32" || std::wstring(name) == L"_wx_SysTabCtl32");
}

DWORD process_of(HWND window) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  return owner;
}

// Hidden windows are passed over before `wanted` is asked. Null means that no visible window met
// it.
template <typename Wanted>
HWND first_top_window(Wanted wanted) {
  struct State {
    Wanted& wanted;
    HWND found = nullptr;
  } state{wanted};
  EnumWindows(
      [](HWND top, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<State*>(p);
        if (!IsWindowVisible(top) || !s->wanted(top)) return TRUE;
        s->found = top;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&state));
  return state.found;
}

}  // namespace

std::vector<HWND> children_of_class(HWND window, const std::wstring& kind) {
  struct State {
    const std::wstring& kind;
    std::vector<HWND> found;
  } state{kind, {}};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<State*>(p);
        wchar_t name[64];
        if (GetClassNameW(child, name, 64) && s->kind == name) s->found.push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&state));
  return state.found;
}

HWND main_window(DWORD process, DWORD not_process) {
  return first_top_window([&](HWND top) {
    DWORD owner = process_of(top);
    // With `process` 0 and `not_process` 500, a window of process 500 is refused and one of
    // process 612 goes on to the tab control check.
    if (process ? owner != process : owner == not_process) return false;
    HWND tabs = nullptr;
    EnumChildWindows(
        top,
        [](HWND child, LPARAM p) -> BOOL {
          if (!is_tab_control(child)) return TRUE;
          *reinterpret_cast<HWND*>(p) = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&tabs));
    return tabs != nullptr;
  });
}

HWND window_titled(DWORD process, const std::string& title) {
  return first_top_window([&](HWND top) { return process_of(top) == process && window_text(top) == title; });
}

HWND child_with_text(HWND window, const std::wstring& kind, const std::string& text) {
  for (HWND child : children_of_class(window, kind))
    if (window_text(child) == text) return child;
  return nullptr;
}

HWND child_after(HWND window, HWND label, const std::wstring& kind) {
  struct State {
    HWND label;
    const std::wstring& kind;
    bool passed = false;
    HWND found = nullptr;
  } state{label, kind};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<State*>(p);
        wchar_t name[64];
        // This test stands before the comparison with the label, so the label is not its own
        // answer when it is of class `kind` too.
        if (s->passed && GetClassNameW(child, name, 64) && s->kind == name) {
          s->found = child;
          return FALSE;
        }
        if (child == s->label) s->passed = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&state));
  return state.found;
}

std::string window_text(HWND window) {
  // The extra character is for the terminating null, which the resize drops again: a title of 5
  // characters gets a buffer of 6 and ends as 5.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return utf8_text(text);
}

void click(HWND button) {
  // Posted, not sent: a handler that opens a modal dialog would otherwise hold the test here. The
  // click may still be unhandled on return, so callers must wait for its effect.
  PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

void type_into(HWND field, const std::string& text) {
  // SendMessageW returns after the field has handled the text, so the temporary string lives long
  // enough.
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(utf16_text(text).c_str()));
}

}  // namespace testsupport
