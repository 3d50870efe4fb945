// The program's windows as the Windows tests find and drive them from their
// own process: by title, by the class and text of their controls, and clicks
// and typing sent as the controls' own notifications.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// The program's main window: a visible top-level window holding a tab
// control (the notebook), of `process`, or of any process but `not_process`
// when `process` is 0.
HWND main_window(DWORD process, DWORD not_process = 0);
// A visible top-level window of `process` with exactly the title `title`.
HWND window_titled(DWORD process, const std::string& title);
// The descendants of `window` of class `kind`, in the window's order.
std::vector<HWND> children_of_class(HWND window, const std::wstring& kind);
// The first descendant of class `kind` whose text is `text`; null if none.
HWND child_with_text(HWND window, const std::wstring& kind, const std::string& text);
// The first descendant of class `kind` that comes after `label` in the
// window's order (a field after its caption); null if none.
HWND child_after(HWND window, HWND label, const std::wstring& kind);
std::string window_text(HWND window);
// As a click on the button does: its parent is told.
void click(HWND button);
// Replaces an edit field's text; the field tells its parent as typing would.
void type_into(HWND field, const std::string& text);

}  // namespace testsupport
