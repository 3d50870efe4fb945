/*
 * Turns the settings file into a form and writes changed values back. The constructor fills the
 * widgets from loaded_, which stays the baseline that save() compares against and is read again
 * after each write. Typing in a host or key field runs check_typed(), which enables the save
 * button only while these fields pass; save() relies on that. The port list and the patterns field
 * show two parts of one setting: the constructor splits it and chosen_ports() joins it. Restarting
 * is left to the caller's callback.
 */
#include "shell/settings_dialog_wx.h"

#include <spdlog/spdlog.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/autostart.h"
#include "base/durable_file.h"
#include "base/log_text.h"
#include "base/settings_edit.h"
#include "base/language.h"
#include "shop/plotter_sends.h"

namespace {

constexpr int GAP = 5;
constexpr int FIELD_WIDTH = 320;
constexpr int PORT_LIST_HEIGHT = 80;
constexpr int LABEL_TO_FIELD_TOP = 4;
const wxColour PROBLEM_COLOUR(176, 0, 32);

// The host settings the dialog shows, in its order.
const struct {
  // Used as the label's text key, as the key in m_text and m_problem, and as the setting's key in
  // the file, so the three have to stay the same.
  const char* name;
  // A pointer to member lets one loop build the fields and another save them; a host added to this
  // table needs no code in either.
  std::string Settings::*member;
} HOSTS[] = {{"IMG_API_HOST", &Settings::IMG_API_HOST},   {"CATALOGUE_API_HOST", &Settings::CATALOGUE_API_HOST},
             {"MODEL_STORE_HOST", &Settings::MODEL_STORE_HOST}, {"VERSION_HOST", &Settings::VERSION_HOST},
             {"PLT_LIST_HOST", &Settings::PLT_LIST_HOST}, {"PROBE_HOST", &Settings::PROBE_HOST}};

wxString t(const char* key) {
  return wxString::FromUTF8(language::page_table("settings")[key]);
}
std::string utf8(const wxString& s) {
  return std::string(s.utf8_str());
}

// Binary mode keeps the line ends as they are, so an edit of one value does not change the other
// lines.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Undoes the ", " joining in the constructor. Blanks around an item go and empty items are
// dropped: "COM3, ,COM4 " gives COM3 and COM4.
std::vector<std::string> split_patterns(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    // For an item of blanks only, the search finds nothing and returns npos, so the whole item is
    // erased; in the next line npos + 1 is 0, which is harmless on the empty string.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace

// Members are initialised in the order the class declares them: loaded_ reads place_.file, so
// place_ has to stay declared before it. A SettingsError from load_settings leaves here before any
// child widget exists.
SettingsDialog::SettingsDialog(wxWindow* parent, SettingsPlace place, std::function<void()> restart)
    : wxDialog(parent, wxID_ANY, t("title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      place_(std::move(place)),
      loaded_(load_settings(place_.file)),
      restart_(std::move(restart)),
      found_ports_(shop::serial_ports()) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  auto section = [&](const char* title) {
    auto* s = new wxStaticBoxSizer(wxVERTICAL, this, t(title));
    box->Add(s, 0, wxEXPAND | wxALL, GAP);
    auto* grid = new wxFlexGridSizer(2, GAP, GAP);
    grid->AddGrowableCol(1);
    s->Add(grid, 0, wxEXPAND | wxALL, GAP);
    return grid;
  };
  auto label = [&](wxFlexGridSizer* grid, const char* key) {
    grid->Add(new wxStaticText(this, wxID_ANY, t(key)), 0, wxALIGN_CENTER_VERTICAL);
  };
  // Registers the field and its problem line under the same key, which is how check_typed() finds
  // the line that belongs to a field.
  auto text_field = [&](wxFlexGridSizer* grid, const char* key, const std::string& value) {
    // Level with the field, not with the field and the problem line below it.
    grid->Add(new wxStaticText(this, wxID_ANY, t(key)), 0, wxTOP, LABEL_TO_FIELD_TOP);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* field = m_text[key] =
        new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(value), wxDefaultPosition, wxSize(FIELD_WIDTH, -1));
    auto* problem = m_problem[key] = new wxStaticText(this, wxID_ANY, "");
    problem->SetForegroundColour(PROBLEM_COLOUR);
    column->Add(field, 0, wxEXPAND);
    column->Add(problem, 0);
    grid->Add(column, 1, wxEXPAND);
    // Bound after the field has its first value; the first check is the explicit call at the
    // constructor's end, once m_save exists.
    field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { check_typed(); });
  };
  auto spin_field = [&](wxFlexGridSizer* grid, const char* key, long long value, int least, int most) {
    label(grid, key);
    // The value is clamped while still a long long, before the cast could cut it. A stored value
    // outside the range shows as the nearest limit, and the next save writes that limit because it
    // differs from loaded_: 50000 days for pictureKeep becomes 36500.
    auto* spin = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, least, most,
                                static_cast<int>(std::clamp<long long>(value, least, most)));
    grid->Add(spin, 0);
    return spin;
  };

  auto* services = section("services");
  for (const auto& host : HOSTS) text_field(services, host.name, loaded_.*host.member);

  auto* plotter = section("plotter");
  text_field(plotter, "BLT_KEY", loaded_.BLT_KEY);
  label(plotter, "ports");
  wxArrayString names;
  // Entry i of the list is found_ports_[i]. The ticking below and chosen_ports() depend on this,
  // so the list must not be sorted or filtered.
  for (const auto& port : found_ports_) names.Add(wxString::FromUTF8(port));
  m_ports = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(FIELD_WIDTH, PORT_LIST_HEIGHT), names);
  std::vector<std::string> typed;
  // A stored entry that equals a found port is ticked; the others go to the patterns field, so a
  // port that is unplugged now is not lost on saving. With COM3 and COM4 found and COM3 and COM9
  // stored, COM3 is ticked and COM9 appears as text.
  for (const auto& pattern : loaded_.PLOTTER_PORTS) {
    auto it = std::find(found_ports_.begin(), found_ports_.end(), pattern);
    if (it == found_ports_.end())
      typed.push_back(pattern);
    else
      m_ports->Check(static_cast<unsigned>(it - found_ports_.begin()));
  }
  plotter->Add(m_ports, 1, wxEXPAND);
  std::string joined;
  for (const auto& p : typed) joined += (joined.empty() ? "" : ", ") + p;
  label(plotter, "patterns");
  m_patterns = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(joined));
  plotter->Add(m_patterns, 1, wxEXPAND);
  m_folderLimit = spin_field(plotter, "folderLimit", loaded_.PLT_FOLDER_LIMIT_MB, 1, 1 << 30);

  auto* shop = section("shop");
  m_sessionIdle = spin_field(shop, "sessionIdle", loaded_.session_idle_minutes, 1, 100 * 24 * 60);
  m_pictureKeep = spin_field(shop, "pictureKeep", loaded_.PICTURE_KEEP_DAYS, 0, 100 * 365);
  m_autostart = new wxCheckBox(this, wxID_ANY, t("autostart"));
  // This choice is not kept in the settings file; its state is asked for here and again in save().
  m_autostart->SetValue(autostart_enabled());
  box->Add(m_autostart, 0, wxALL, GAP * 2);

  m_message = new wxStaticText(this, wxID_ANY, "");
  box->Add(m_message, 0, wxEXPAND | wxALL, GAP * 2);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_restart = new wxButton(this, wxID_ANY, t("restart"));
  // Stays disabled until a save succeeds, since a restart has nothing new to apply before that.
  m_restart->Disable();
  m_save = new wxButton(this, wxID_ANY, t("save"));
  auto* close = new wxButton(this, wxID_CANCEL, t("close"));
  buttons->Add(m_restart, 0, wxALL, GAP);
  buttons->AddStretchSpacer();
  buttons->Add(m_save, 0, wxALL, GAP);
  buttons->Add(close, 0, wxALL, GAP);
  box->Add(buttons, 0, wxEXPAND | wxALL, GAP);
  m_save->SetDefault();
  m_save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
  m_restart->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (restart_) restart_();
  });

  SetSizerAndFit(box);
  // Needs m_save and the entries of m_text and m_problem, so it comes after they are all made. A
  // bad value already in the file is marked as soon as the dialog opens.
  check_typed();
}

// Goes through all the fields even after a bad one, so that each problem line is set or cleared.
// One bad field is enough to disable saving.
void SettingsDialog::check_typed() {
  bool fine = true;
  for (auto& [key, field] : m_text) {
    std::string value = utf8(field->GetValue());
    auto problem = key == "BLT_KEY" ? blt_key_problem(value) : host_problem(value);
    m_problem[key]->SetLabel(problem ? t(key == "BLT_KEY" ? "badKey" : "badHost") : wxString());
    fine = fine && !problem;
  }
  m_save->Enable(fine);
  // The problem labels have changed their width, so the sizers have to place them again.
  Layout();
}

// Ticked ports come first, in the list's order, then the typed patterns not already among them.
// COM3 ticked and "COM3, COM4" typed gives COM3, COM4.
std::vector<std::string> SettingsDialog::chosen_ports() const {
  std::vector<std::string> ports;
  for (unsigned i = 0; i < m_ports->GetCount(); ++i)
    if (m_ports->IsChecked(i)) ports.push_back(found_ports_[i]);
  for (auto& p : split_patterns(utf8(m_patterns->GetValue())))
    if (std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(p);
  return ports;
}

bool SettingsDialog::save() {
  try {
    // With no settings file yet, the example's text is the starting point, so the new file gets
    // its comments and keys too.
    std::string text = std::filesystem::exists(place_.file) ? read_text(place_.file) : read_text(place_.example);
    // Each call edits the text the previous one left, and an unchanged value leaves its line
    // untouched. The text is written once, after the last change.
    auto change = [&](const std::string& key, const SettingValue& before, const SettingValue& after) {
      if (before != after) text = set_setting(text, key, after);
    };
    for (const auto& host : HOSTS) change(host.name, loaded_.*host.member, utf8(m_text[host.name]->GetValue()));
    change("BLT_KEY", loaded_.BLT_KEY, utf8(m_text["BLT_KEY"]->GetValue()));
    change("PLOTTER_PORTS", loaded_.PLOTTER_PORTS, chosen_ports());
    // The spin control returns an int; both sides are passed as long long so that they compare as
    // the same kind of SettingValue.
    change("PLT_FOLDER_LIMIT_MB", loaded_.PLT_FOLDER_LIMIT_MB, static_cast<long long>(m_folderLimit->GetValue()));
    change("session_idle_minutes", static_cast<long long>(loaded_.session_idle_minutes),
           static_cast<long long>(m_sessionIdle->GetValue()));
    change("PICTURE_KEEP_DAYS", static_cast<long long>(loaded_.PICTURE_KEEP_DAYS),
           static_cast<long long>(m_pictureKeep->GetValue()));
    // Written beside and put in place: a failure leaves the old file whole.
    write_file_durably(place_.file, text);
    // The new baseline: without it a second save in the same dialog would compare with the values
    // from before the first, and setting a value back would not be written.
    loaded_ = load_settings(place_.file);
    // Touches the autostart entry only when the box and the present state differ.
    if (m_autostart->GetValue() != autostart_enabled()) set_autostart(m_autostart->GetValue(), place_.program);
  } catch (const std::exception& e) {
    spdlog::warn("the settings could not be saved: {}", log_text(e.what()));
    m_message->SetForegroundColour(PROBLEM_COLOUR);
    m_message->SetLabel(t("saveFailed") + wxString::FromUTF8(e.what()));
    Layout();
    return false;
  }
  // Takes back the problem colour that an earlier failed save may have left on this label.
  m_message->SetForegroundColour(GetForegroundColour());
  m_message->SetLabel(t("saved"));
  // An empty callback would make the button do nothing, so it stays disabled then.
  m_restart->Enable(static_cast<bool>(restart_));
  Layout();
  return true;
}

// The constructor reads the file, so a SettingsError arrives before the dialog is shown, and the
// message box gets the outer parent instead.
void show_settings_dialog(wxWindow* parent, const SettingsPlace& place, std::function<void()> restart) {
  try {
    SettingsDialog dialog(parent, place, std::move(restart));
    dialog.ShowModal();
  } catch (const SettingsError& e) {
    wxMessageBox(t("readFailed") + "\n\n" + wxString::FromUTF8(e.what()), t("title"), wxOK | wxICON_WARNING, parent);
  }
}
