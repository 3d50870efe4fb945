// The notification-area icon: the way back to a hidden window and the only
// way out of the program.
#pragma once

#include <wx/menu.h>
#include <wx/taskbar.h>

class Frame;

inline constexpr const char* TRAY_TOOLTIP = "打印服务程序";
inline constexpr const char* MENU_SHOW = "显示窗口";
inline constexpr const char* MENU_EXIT = "退出";

class TaskBarIcon : public wxTaskBarIcon {
 public:
  enum { ID_SHOW = wxID_HIGHEST + 1, ID_EXIT, ID_SETTINGS };

  explicit TaskBarIcon(Frame* frame);

  // Built anew each time the menu opens; the caller owns it.
  wxMenu* CreatePopupMenu() override;

  void OnLeftDClick(wxTaskBarIconEvent& event);
  void OnShow(wxCommandEvent& event);
  // "退出": hide the window, ask every registered thread to stop, destroy the
  // window and end the process with status 0.
  void OnCloseshow(wxCommandEvent& event);

 private:
  Frame* frame_;
};
