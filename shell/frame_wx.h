// The main window: help, the event list, the version tab and the language
// choice. Closing or minimising only hides it; the program goes on serving
// until the tray menu's exit.
#pragma once

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/event_sink.h"
#include "base/stoppable_thread.h"

// Lines the event list holds; older ones are in the day's file.
inline constexpr unsigned MAX_EVENT_LIST_LINES = 10000;

class Frame;
class TaskBarIcon;
struct FrameTestAccess;

// What the version check adds to the window. Every hook runs on the GUI
// thread; an empty hook does nothing.
struct FrameHooks {
  std::function<void(Frame&)> check_at_start;    // while the window is built
  std::function<void(Frame&)> on_check_version;  // the check button
  std::function<void(Frame&)> on_update;         // the update button
  std::function<void(Frame&)> on_update_end;     // updateDisplay received "end"
  std::function<void(Frame&)> open_settings;     // the settings button and tray entry
  // Whether the firewall keeps the phones out (at start, and again after
  // the warning's button added the rule), and that button: true when the
  // rule was added.
  std::function<bool()> firewall_blocked;
  std::function<bool()> allow_firewall;
};

inline constexpr int FRAME_WIDTH = 835;
inline constexpr int FRAME_HEIGHT = 607;
inline constexpr const char* ICON_FILE = "wx.ico";

// The caption of the settings button and tray entry, in the current language.
wxString settings_caption();

class Frame : public wxFrame, public EventSink {
 public:
  // `ip` goes into the title; `root` is the program's folder (database, icon).
  Frame(const std::string& ip, const std::filesystem::path& root, FrameHooks hooks = {});
  ~Frame() override;

  // EventSink: any thread; the entry is appended on the GUI thread.
  void addLine(const std::string& text) override;
  // Start-up only, on the GUI thread.
  void addThread(StoppableThread thread);

  // The tray exit's steps short of ending the process: hide, ask every
  // registered thread to stop, destroy the window.
  void shut_down();
  // shut_down, then end the process at once with status 0.
  [[noreturn]] void exit_program();

  // For the version check, on the GUI thread.
  void set_new_version_label(const wxString& text);
  void enable_update(bool enable);
  void show_progress_row();
  bool progress_row_shown() const;
  // One message of the update download: a whole percentage, or "end".
  void updateDisplay(const std::string& mstatus);

  // Restores, shows and raises the window (the tray icon's way back).
  void bring_back();
  // The settings dialog (the hook's).
  void open_settings();
  // Asks the firewall hook (again): the warning above the tabs shows or goes.
  void check_firewall();
  bool firewall_warning_shown() const;

  const std::string ip;
  const std::filesystem::path root;
  std::vector<StoppableThread> threads;
  double new_version = 0;
  std::string update_url;
  FrameHooks hooks;
  TaskBarIcon* taskBarIcon = nullptr;

 private:
  // The window tests look at the widgets and drive them through this; the
  // rest of the program goes through the functions above.
  friend struct FrameTestAccess;

  wxNotebook* m_notebook = nullptr;
  wxTextCtrl* m_helpText = nullptr;
  wxStaticText* m_eventList = nullptr;
  wxListBox* m_listEvent = nullptr;
  wxStaticText* m_program = nullptr;
  wxButton* m_btnCheckVersion = nullptr;
  wxStaticText* m_newVersion = nullptr;
  wxButton* m_btnUpdate = nullptr;
  wxBoxSizer* boxProgress = nullptr;
  wxStaticText* m_updateProgressCaption = nullptr;
  wxGauge* m_updateProgress = nullptr;
  wxStaticText* m_updatePercent = nullptr;
  wxStaticText* m_selLang = nullptr;
  wxComboBox* m_selLanguage = nullptr;
  wxButton* m_btnSettings = nullptr;
  wxPanel* m_firewallPanel = nullptr;
  wxStaticText* m_firewallBlocked = nullptr;
  wxStaticText* m_firewallHowTo = nullptr;
  wxButton* m_btnFirewall = nullptr;

  void build_help_page();
  void build_event_page();
  void build_version_page();
  void build_language_page();
  void build_firewall_row(wxBoxSizer* box);
  void label_firewall_row();
  void relabel();
  void append_event(const wxString& line);

  void OnClose(wxCloseEvent& event);
  void OnIconfiy(wxIconizeEvent& event);
  void OnCheckVersion(wxCommandEvent& event);
  void OnUpdate(wxCommandEvent& event);
  void OnSelLanguage(wxCommandEvent& event);

  std::mutex line_order_;  // keeps stamps and queue order the same
  bool has_tray_ = false;
  wxPanel* m_versionPage = nullptr;
};
