// The installation's settings in a dialog, from the tray menu and the window:
// checked as typed, saved to the settings file with its comments and the keys
// we do not know kept, applied at the next start (settings are read once,
// at start), with a button that restarts the program.
#pragma once

#include <wx/dialog.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "base/settings.h"

class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

struct SettingsPlace {
  std::filesystem::path file;     // settings.toml
  std::filesystem::path example;  // what a missing file is made from
  std::filesystem::path program;  // the executable, for "start with the computer"
};

class SettingsDialog : public wxDialog {
 public:
  // Throws SettingsError when the file does not parse (the caller says so).
  SettingsDialog(wxWindow* parent, SettingsPlace place, std::function<void()> restart);

  // Writes what the dialog shows; false (with the reason shown) when it
  // could not. Only values that changed are written.
  bool save();

  // The widgets, for the window tests.
  std::map<std::string, wxTextCtrl*> m_text;  // by setting name
  std::map<std::string, wxStaticText*> m_problem;
  wxCheckListBox* m_ports = nullptr;
  wxTextCtrl* m_patterns = nullptr;
  wxSpinCtrl* m_folderLimit = nullptr;
  wxSpinCtrl* m_sessionIdle = nullptr;
  wxSpinCtrl* m_pictureKeep = nullptr;
  wxCheckBox* m_autostart = nullptr;
  wxStaticText* m_message = nullptr;
  wxButton* m_save = nullptr;
  wxButton* m_restart = nullptr;

 private:
  SettingsPlace place_;
  Settings loaded_;
  std::function<void()> restart_;
  std::vector<std::string> found_ports_;

  void check_typed();
  std::vector<std::string> chosen_ports() const;
};

// Shows the dialog modally; a file that does not parse is reported instead.
void show_settings_dialog(wxWindow* parent, const SettingsPlace& place, std::function<void()> restart);
