/*
 * Puts the program's icon in the notification area and passes its clicks and menu choices on to
 * the Frame. program_icons() loads the icon file or falls back to a drawn square, so SetIcon has
 * an image either way. Texts are looked up when they are needed: the menu's at each opening, the
 * tooltip's in relabel(), which has to be called after a language switch.
 */
#include "shell/taskbar_icon_wx.h"

#include <spdlog/spdlog.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>

#include <filesystem>

#include "base/path_text.h"
#include "shell/frame_wx.h"
#include "base/language.h"

namespace {

constexpr int FALLBACK_ICON_SIZE = 32;

// A plain square, so that a missing or broken wx.ico still leaves an icon
// to click.
wxIcon fallback_icon() {
  wxBitmap bitmap(FALLBACK_ICON_SIZE, FALLBACK_ICON_SIZE);
  {
    // The bitmap stays selected into the DC until the DC is destroyed; the inner block ends that
    // before the icon is copied from it.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(32, 96, 176)));
    dc.Clear();
  }
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

wxString tray_text(const char* key) {
  return wxString::FromUTF8(language::window_text(key));
}

}  // namespace

wxIconBundle program_icons(const std::filesystem::path& file) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
  // An .ico file may hold its larger images as PNG, so the PNG handler is needed as well.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxLogNull no_dialogs;  // a broken file is reported below, not in a message box
  std::error_code ec;
  // With the error_code this does not throw; a path that cannot be examined counts as a missing
  // file.
  if (std::filesystem::exists(file, ec)) {
    wxIconBundle icons(wxString::FromUTF8(text_of(file)), wxBITMAP_TYPE_ICO);
    if (!icons.IsEmpty() && icons.GetIconByIndex(0).IsOk()) return icons;
  }
  spdlog::warn("cannot read the icon {}; the window and the tray show a plain square", text_of(file));
  return wxIconBundle(fallback_icon());
}

TaskBarIcon::TaskBarIcon(Frame* frame) : frame_(frame) {
  // The tray takes the small icon; the bundle picks the size nearest.
  icon_ = program_icons(frame->root / ICON_FILE).GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NEAREST_LARGER);
  // Needs icon_, because SetIcon sets the picture and the tooltip together.
  relabel();
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, &TaskBarIcon::OnLeftDClick, this);
  Bind(wxEVT_MENU, &TaskBarIcon::OnShow, this, ID_SHOW);
  Bind(wxEVT_MENU, &TaskBarIcon::OnCloseshow, this, ID_EXIT);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        // The window has to be visible first, as the dialog opens on top of it.
        frame_->bring_back();
        frame_->open_settings();
      },
      ID_SETTINGS);
}

wxMenu* TaskBarIcon::CreatePopupMenu() {
  auto* menu = new wxMenu;
  menu->Append(ID_SHOW, tray_text("trayShow"));
  menu->Append(ID_SETTINGS, settings_caption());
  menu->Append(ID_EXIT, tray_text("trayExit"));
  return menu;
}

void TaskBarIcon::relabel() {
  tooltip_ = tray_text("trayTooltip");
  SetIcon(icon_, tooltip_);
}

void TaskBarIcon::OnLeftDClick(wxTaskBarIconEvent&) {
  frame_->bring_back();
}

void TaskBarIcon::OnShow(wxCommandEvent&) {
  frame_->bring_back();
}

void TaskBarIcon::OnCloseshow(wxCommandEvent&) {
  // Does not return, so nothing placed after it would run.
  frame_->exit_program();
}
