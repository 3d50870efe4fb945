#include "shell/taskbar_icon_wx.h"

#include <spdlog/spdlog.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>

#include <filesystem>

#include "shell/frame_wx.h"

namespace {

constexpr int FALLBACK_ICON_SIZE = 32;

// A plain square, so that a missing or broken wx.ico still leaves an icon
// to click.
wxIcon fallback_icon() {
  wxBitmap bitmap(FALLBACK_ICON_SIZE, FALLBACK_ICON_SIZE);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(32, 96, 176)));
    dc.Clear();
  }
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

wxIcon load_icon(const std::filesystem::path& file) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxLogNull no_dialogs;  // a broken file is reported below, not in a message box
  wxIcon icon;
  if (std::filesystem::exists(file) && icon.LoadFile(file.string(), wxBITMAP_TYPE_ICO) && icon.IsOk()) return icon;
  spdlog::warn("cannot read the icon {}; the tray shows a plain square", file.string());
  return fallback_icon();
}

}  // namespace

TaskBarIcon::TaskBarIcon(Frame* frame) : frame_(frame) {
  SetIcon(load_icon(frame->root / ICON_FILE), wxString::FromUTF8(TRAY_TOOLTIP));
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, &TaskBarIcon::OnLeftDClick, this);
  Bind(wxEVT_MENU, &TaskBarIcon::OnShow, this, ID_SHOW);
  Bind(wxEVT_MENU, &TaskBarIcon::OnCloseshow, this, ID_EXIT);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        frame_->bring_back();
        frame_->open_settings();
      },
      ID_SETTINGS);
}

wxMenu* TaskBarIcon::CreatePopupMenu() {
  auto* menu = new wxMenu;
  menu->Append(ID_SHOW, wxString::FromUTF8(MENU_SHOW));
  menu->Append(ID_SETTINGS, settings_caption());
  menu->Append(ID_EXIT, wxString::FromUTF8(MENU_EXIT));
  return menu;
}

void TaskBarIcon::OnLeftDClick(wxTaskBarIconEvent&) {
  frame_->bring_back();
}

void TaskBarIcon::OnShow(wxCommandEvent&) {
  frame_->bring_back();
}

void TaskBarIcon::OnCloseshow(wxCommandEvent&) {
  frame_->exit_program();
}
