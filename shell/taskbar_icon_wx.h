// The notification-area icon: the way back to a hidden window and the only
// way out of the program.
#pragma once

#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/taskbar.h>

#include <filesystem>

class Frame;

// The program's icon (wx.ico, every size it holds), or a plain square when
// the file is missing or broken.
wxIconBundle program_icons(const std::filesystem::path& file);

class TaskBarIcon : public wxTaskBarIcon {
 public:
  enum { ID_SHOW = wxID_HIGHEST + 1, ID_EXIT, ID_SETTINGS };

  explicit TaskBarIcon(Frame* frame);

  // Built anew each time the menu opens, in the current language; the
  // caller owns it.
  wxMenu* CreatePopupMenu() override;
  // The tooltip in the current language (after a language switch).
  void relabel();
  const wxString& tooltip() const { return tooltip_; }

  void OnLeftDClick(wxTaskBarIconEvent& event);
  void OnShow(wxCommandEvent& event);
  // Exit: hide the window, ask every registered thread to stop, destroy the
  // window and end the process with status 0.
  void OnCloseshow(wxCommandEvent& event);

 private:
  Frame* frame_;
  wxIcon icon_;
  wxString tooltip_;
};
