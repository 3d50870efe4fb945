// The main window's widgets, which are private to Frame, for the window tests.
#pragma once

#include "shell/frame_wx.h"

// Reads Frame's private members for the tests, which compiles only while Frame grants access to a
// struct of exactly this name.
struct FrameTestAccess {
  // Plain copies of the window's pointers, owning nothing: they dangle once the frame is
  // destroyed, so take a new set for each new window. A member added here also needs its line in
  // of().
  struct Widgets {
    wxNotebook* m_notebook;
    wxTextCtrl* m_helpText;
    wxStaticText* m_eventList;
    wxListBox* m_listEvent;
    wxStaticText* m_program;
    wxButton* m_btnCheckVersion;
    wxStaticText* m_newVersion;
    wxButton* m_btnUpdate;
    wxStaticText* m_updateProgressCaption;
    wxGauge* m_updateProgress;
    wxStaticText* m_updatePercent;
    wxStaticText* m_selLang;
    wxComboBox* m_selLanguage;
    wxPanel* m_firewallPanel;
    wxStaticText* m_firewallBlocked;
    wxStaticText* m_firewallHowTo;
    wxButton* m_btnFirewall;
  };

  // Whether the window found a notification area for its icon.
  static bool has_tray(const Frame& f) { return f.has_tray_; }

  // The designated initialisers have to follow the order of the members in Widgets, or the
  // compiler rejects them.
  static Widgets of(const Frame& f) {
    return {
        .m_notebook = f.m_notebook,
        .m_helpText = f.m_helpText,
        .m_eventList = f.m_eventList,
        .m_listEvent = f.m_listEvent,
        .m_program = f.m_program,
        .m_btnCheckVersion = f.m_btnCheckVersion,
        .m_newVersion = f.m_newVersion,
        .m_btnUpdate = f.m_btnUpdate,
        .m_updateProgressCaption = f.m_updateProgressCaption,
        .m_updateProgress = f.m_updateProgress,
        .m_updatePercent = f.m_updatePercent,
        .m_selLang = f.m_selLang,
        .m_selLanguage = f.m_selLanguage,
        .m_firewallPanel = f.m_firewallPanel,
        .m_firewallBlocked = f.m_firewallBlocked,
        .m_firewallHowTo = f.m_firewallHowTo,
        .m_btnFirewall = f.m_btnFirewall,
    };
  }
};

// The widgets of `frame`.
inline FrameTestAccess::Widgets widgets(const Frame* frame) {
  // The pointer is dereferenced unchecked, so a window must be open when a test calls this.
  return FrameTestAccess::of(*frame);
}
