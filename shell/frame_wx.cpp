/*
 * Builds the program's main window and keeps it in step with the language, the firewall state and
 * the tray. The constructor creates the controls page by page, binds the events and then calls the
 * start hooks, so these find a finished window. Buttons and status changes go out through the
 * hooks, each of which may be empty and is tested before its call. Event lines are queued to the
 * window's thread, while closing either hides the window or ends the program, depending on whether
 * there is a tray.
 */
#include "shell/frame_wx.h"

#include <spdlog/spdlog.h>
#include <wx/panel.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/language.h"
#include "base/version.h"
#include "shell/taskbar_icon_wx.h"
#include "shop/language_choice.h"
#include "store/database.h"

namespace {

// The user cannot resize or maximise the window, so texts can be wrapped to a width worked out
// from FRAME_WIDTH.
constexpr long FRAME_STYLE = wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX);
constexpr int NOTEBOOK_BORDER = 5;
constexpr int GAP = 5;
constexpr int HELP_WIDTH = 800, HELP_HEIGHT = 400;
constexpr int EVENT_LIST_WIDTH = 800, EVENT_LIST_HEIGHT = 600;
// The list takes the page's height below its caption: at its nominal 600
// it would reach under the window's bottom edge and hide the newest lines.
constexpr int EVENT_LIST_MIN_HEIGHT = 100;
constexpr int VERSION_TEXT_WIDTH = 100;
constexpr int VERSION_GAP_MIN_WIDTH = 200;
constexpr int NEW_VERSION_WIDTH = 220;
constexpr int UPDATE_BUTTON_WIDTH = 80;
constexpr int GAUGE_RANGE = 100;
constexpr int GAUGE_WIDTH = 600;
constexpr int LANGUAGE_LABEL_WIDTH = 100;
constexpr int LANGUAGE_CHOICE_WIDTH = 100;
// The firewall warning's texts are wrapped beside its button, short of the
// window's edge by this much (the frame's own borders included).
constexpr int FIREWALL_TEXT_MARGIN = 60;

// Positions in the notebook: the order must match the order in which the constructor calls the
// build functions, or SetSelection and relabel would address the wrong page.
enum Page { HELP_PAGE, EVENT_PAGE, VERSION_PAGE, LANGUAGE_PAGE };

wxString wx(const std::string& utf8) {
  return wxString::FromUTF8(utf8);
}
wxString text_of(const char* key) {
  return wx(language::lang()[key]);
}
// The same four blanks at start and after a language switch.
wxString title_of(const std::string& ip) {
  return text_of("title") + "    " + wx(ip);
}

}  // namespace

Frame::Frame(const std::string& ip_text, const std::filesystem::path& program_root, FrameHooks frame_hooks)
    : wxFrame(nullptr, wxID_ANY, title_of(ip_text), wxDefaultPosition, wxSize(FRAME_WIDTH, FRAME_HEIGHT), FRAME_STYLE),
      ip(ip_text),
      root(program_root),
      hooks(std::move(frame_hooks)) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  // Added to the sizer before the notebook, so that the warning appears above the pages.
  build_firewall_row(box);
  m_notebook = new wxNotebook(this, wxID_ANY);
  box->Add(m_notebook, 1, wxEXPAND | wxALL, NOTEBOOK_BORDER);
  build_help_page();
  build_event_page();
  build_version_page();
  build_language_page();
  m_notebook->SetSelection(EVENT_PAGE);
  SetSizer(box);
  Layout();
  Centre();

  Bind(wxEVT_CLOSE_WINDOW, &Frame::OnClose, this);
  Bind(wxEVT_ICONIZE, &Frame::OnIconfiy, this);
  // The buttons and the language box exist only once their pages are built, so these bindings must
  // follow the build calls.
  m_btnCheckVersion->Bind(wxEVT_BUTTON, &Frame::OnCheckVersion, this);
  m_btnUpdate->Bind(wxEVT_BUTTON, &Frame::OnUpdate, this);
  m_selLanguage->Bind(wxEVT_COMBOBOX, &Frame::OnSelLanguage, this);

  // Title bar and taskbar: every size wx.ico holds.
  SetIcons(program_icons(root / ICON_FILE));
  taskBarIcon = new TaskBarIcon(this);
  // Decides what OnClose and OnIconfiy do: without a tray a hidden window would leave the user no
  // icon to bring it back.
  has_tray_ = wxTaskBarIcon::IsAvailable();
  if (!has_tray_) {
    // Static, so a second frame in the same process does not repeat the warning.
    static bool warned = false;
    if (!warned)
      spdlog::warn("no notification area here: the window stays in the taskbar and its close box ends the program");
    warned = true;
  }

  if (hooks.check_at_start) hooks.check_at_start(*this);
  check_firewall();
}

Frame::~Frame() {
  if (taskBarIcon) {
    taskBarIcon->RemoveIcon();
    delete taskBarIcon;
  }
}

void Frame::build_help_page() {
  auto* page = new wxPanel(m_notebook);
  auto* box = new wxBoxSizer(wxVERTICAL);
  m_helpText = new wxTextCtrl(page, wxID_ANY, text_of("helpStr"), wxDefaultPosition, wxSize(HELP_WIDTH, HELP_HEIGHT),
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH);
  box->Add(m_helpText, 0, wxALL, GAP);
  page->SetSizer(box);
  m_notebook->AddPage(page, text_of("help"));
}

void Frame::build_event_page() {
  auto* page = new wxPanel(m_notebook);
  auto* box = new wxBoxSizer(wxVERTICAL);
  m_eventList = new wxStaticText(page, wxID_ANY, text_of("eventList"));
  m_listEvent = new wxListBox(page, wxID_ANY, wxDefaultPosition, wxSize(EVENT_LIST_WIDTH, EVENT_LIST_HEIGHT));
  m_listEvent->SetMinSize(wxSize(EVENT_LIST_WIDTH, EVENT_LIST_MIN_HEIGHT));
  box->Add(m_eventList, 0, wxALL, GAP);
  box->Add(m_listEvent, 1, wxLEFT | wxRIGHT | wxBOTTOM, GAP);
  page->SetSizer(box);
  m_notebook->AddPage(page, text_of("eventRecord"));
}

void Frame::build_version_page() {
  auto* page = m_versionPage = new wxPanel(m_notebook);
  auto* box = new wxBoxSizer(wxVERTICAL);
  m_program = new wxStaticText(page, wxID_ANY, text_of("program"));
  box->Add(m_program, 0, wxALL, GAP);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(page, wxID_ANY, wxString::FromUTF8(language::window_text("versionLabel")) + APP_VERSION_LABEL, wxDefaultPosition,
                            wxSize(VERSION_TEXT_WIDTH, -1)),
           0, wxALIGN_CENTER_VERTICAL | wxALL, GAP);
  m_btnCheckVersion = new wxButton(page, wxID_ANY, text_of("checkVersion"));
  row->Add(m_btnCheckVersion, 0, wxALL, GAP);
  // A spacer at least 200 wide that takes the row's spare width and so pushes the new version and
  // its button to the right.
  row->Add(VERSION_GAP_MIN_WIDTH, 0, 1);
  m_newVersion = new wxStaticText(page, wxID_ANY, "", wxDefaultPosition, wxSize(NEW_VERSION_WIDTH, -1));
  row->Add(m_newVersion, 0, wxALIGN_CENTER_VERTICAL | wxALL, GAP);
  m_btnUpdate = new wxButton(page, wxID_ANY, text_of("update"), wxDefaultPosition, wxSize(UPDATE_BUTTON_WIDTH, -1));
  // Stays disabled until enable_update(true) is called.
  m_btnUpdate->Disable();
  row->Add(m_btnUpdate, 0, wxALL, GAP);
  box->Add(row, 0, wxEXPAND);

  box->Add(new wxStaticText(page, wxID_ANY, VER_DATE), 0, wxALL, GAP);

  boxProgress = new wxBoxSizer(wxHORIZONTAL);
  m_updateProgressCaption = new wxStaticText(page, wxID_ANY, text_of("updateProgress"));
  boxProgress->Add(m_updateProgressCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, GAP);
  m_updateProgress = new wxGauge(page, wxID_ANY, GAUGE_RANGE, wxDefaultPosition, wxSize(GAUGE_WIDTH, -1));
  boxProgress->Add(m_updateProgress, 1, wxALIGN_CENTER_VERTICAL | wxALL, GAP);
  m_updatePercent = new wxStaticText(page, wxID_ANY, "");
  boxProgress->Add(m_updatePercent, 0, wxALIGN_CENTER_VERTICAL | wxALL, GAP);
  box->Add(boxProgress, 0, wxEXPAND);
  // Hidden through the sizer, so the row takes no space until show_progress_row shows it.
  box->Show(boxProgress, false);

  page->SetSizer(box);
  m_notebook->AddPage(page, text_of("versionMgr"));
}

void Frame::build_language_page() {
  auto* page = new wxPanel(m_notebook);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_selLang = new wxStaticText(page, wxID_ANY, text_of("selLang"), wxDefaultPosition, wxSize(LANGUAGE_LABEL_WIDTH, -1),
                               wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  row->Add(m_selLang, 0, wxALIGN_CENTER_VERTICAL | wxALL, GAP);
  wxArrayString choices;
  // The position in this list serves as the language index, both for the selection below and in
  // OnSelLanguage, so the tables must come in the order that langIndex() counts in.
  for (const LangTable& table : language::page_texts_of("window")) choices.Add(wxString::FromUTF8(table["languageName"]));
  // Not read-only, as the shop knows it; only a choice from the list switches.
  m_selLanguage = new wxComboBox(page, wxID_ANY, "", wxDefaultPosition, wxSize(LANGUAGE_CHOICE_WIDTH, -1), choices, 0);
  m_selLanguage->SetSelection(language::langIndex());
  row->Add(m_selLanguage, 0, wxALIGN_CENTER_VERTICAL | wxALL, GAP);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(row, 0, wxALL, GAP);
  m_btnSettings = new wxButton(page, wxID_ANY, settings_caption());
  m_btnSettings->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { open_settings(); });
  box->Add(m_btnSettings, 0, wxALL, GAP * 2);
  page->SetSizer(box);
  m_notebook->AddPage(page, wxString::FromUTF8(language::window_text("languageTab")));
}

// The panel is a child of the frame, not of a page, so the warning shows whichever page is open.
// It starts hidden, and check_firewall decides whether it appears.
void Frame::build_firewall_row(wxBoxSizer* box) {
  auto* panel = m_firewallPanel = new wxPanel(this);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  m_firewallBlocked = new wxStaticText(panel, wxID_ANY, "");
  m_firewallBlocked->SetForegroundColour(*wxRED);
  m_firewallBlocked->SetFont(m_firewallBlocked->GetFont().Bold());
  m_firewallHowTo = new wxStaticText(panel, wxID_ANY, "");
  texts->Add(m_firewallBlocked, 0, wxBOTTOM, GAP);
  texts->Add(m_firewallHowTo, 0);
  row->Add(texts, 1, wxALIGN_CENTER_VERTICAL | wxALL, GAP);
  m_btnFirewall = new wxButton(panel, wxID_ANY, "");
  m_btnFirewall->SetAuthNeeded();  // the system's shield: an administrator is asked
  m_btnFirewall->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The state is asked again only after the hook reports success; a refused or failed attempt
    // leaves the warning as it is.
    if (hooks.allow_firewall && hooks.allow_firewall()) check_firewall();
  });
  row->Add(m_btnFirewall, 0, wxALIGN_CENTER_VERTICAL | wxALL, GAP);
  panel->SetSizer(row);
  // Needs the button and both texts to exist, since it measures the one and wraps the others.
  label_firewall_row();
  box->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, NOTEBOOK_BORDER);
  panel->Hide();
}

void Frame::label_firewall_row() {
  // Labelled before the width is computed, because the button's best size depends on its text in
  // the current language. With a button 140 wide, the texts wrap at FRAME_WIDTH - 200.
  m_btnFirewall->SetLabel(wx(language::window_text("firewallAllow")));
  const int width = FRAME_WIDTH - FIREWALL_TEXT_MARGIN - m_btnFirewall->GetBestSize().GetWidth();
  // "Firewall & network protection": no mnemonic.
  m_firewallBlocked->SetLabel(wxControl::EscapeMnemonics(wx(language::window_text("firewallBlocked"))));
  // Wrap puts line breaks into the label itself, so the full text is set anew before each wrap.
  m_firewallBlocked->Wrap(width);
  m_firewallHowTo->SetLabel(wxControl::EscapeMnemonics(wx(language::window_text("firewallHowTo"))));
  m_firewallHowTo->Wrap(width);
  m_firewallPanel->Layout();
}

// Without a hook the firewall counts as not blocking and the row stays hidden. The frame is laid
// out first to give the panel its space or take it back, then the panel arranges its contents
// within that.
void Frame::check_firewall() {
  const bool blocked = hooks.firewall_blocked && hooks.firewall_blocked();
  m_firewallPanel->Show(blocked);
  Layout();
  m_firewallPanel->Layout();
}

bool Frame::firewall_warning_shown() const {
  return m_firewallPanel->IsShown();
}

void Frame::addLine(const std::string& text) {
  // Stamped and queued under one lock, so that the order of the entries is
  // the order of the calls and the stamps never go backwards.
  std::lock_guard<std::mutex> lock(line_order_);
  wxString line = wx(format_event_line(text, std::time(nullptr)));
  // CallAfter leaves the work to the event loop, so a caller on another thread does not touch the
  // list box. The line is captured by copy because this function returns before it is appended.
  CallAfter([this, line] { append_event(line); });
}

void Frame::append_event(const wxString& line) {
  // The day's file keeps every line; the list only the latest.
  if (m_listEvent->GetCount() >= MAX_EVENT_LIST_LINES) m_listEvent->Delete(0);
  // At most one line was removed above for the one added here, so the count does not pass
  // MAX_EVENT_LIST_LINES.
  m_listEvent->Append(line);
  m_listEvent->EnsureVisible(static_cast<int>(m_listEvent->GetCount()) - 1);
}

void Frame::open_settings() {
  if (hooks.open_settings) hooks.open_settings(*this);
}

wxString settings_caption() {
  return wx(language::page_table("settings")["open"]);
}

// Takes over the thread's handle; shut_down stops the threads in the order they were added.
void Frame::addThread(StoppableThread thread) {
  threads.push_back(std::move(thread));
}

void Frame::shut_down() {
  // Forced, so the close event cannot be vetoed and OnClose merely hides the window. A plain
  // Close() without a tray would lead OnClose into exit_program and from there back here.
  Close(true);
  for (const auto& thread : threads) stop_thread(thread);
  Destroy();
}

void Frame::exit_program() {
  shut_down();
  // At once: no destructors, no waiting for request threads.
  std::fflush(nullptr);
  // _Exit does not promise to flush the C streams, hence the fflush before it.
  std::_Exit(0);
}

void Frame::bring_back() {
  // Asked even when the window does not look minimised: a minimised window
  // that was then hidden reports "not minimised" while hidden, yet the
  // toolkit would map it minimised again (and OnIconfiy would hide it).
  Iconize(false);
  if (!IsShown()) Show(true);
  Raise();
}

void Frame::set_new_version_label(const wxString& text) {
  m_newVersion->SetLabel(text);
}

void Frame::enable_update(bool enable) {
  m_btnUpdate->Enable(enable);
}

void Frame::show_progress_row() {
  m_versionPage->GetSizer()->Show(boxProgress, true);
  // Showing a sizer item does not place it; the page must be laid out again.
  m_versionPage->Layout();
}

bool Frame::progress_row_shown() const {
  return m_versionPage->GetSizer()->IsShown(boxProgress);
}

// Takes either a text containing "end", which calls the end hook and leaves the bar alone, or one
// that starts with a percentage. "42" sets the bar to 42 and the label to " 42%". Text after the
// digits is ignored, while "150", "-1" and an empty string change nothing.
void Frame::updateDisplay(const std::string& mstatus) {
  if (mstatus.find("end") != std::string::npos) {
    if (hooks.on_update_end) hooks.on_update_end(*this);
    return;
  }
  int percent = 0;
  auto [end, ec] = std::from_chars(mstatus.data(), mstatus.data() + mstatus.size(), percent);
  if (ec != std::errc() || percent < 0 || percent > GAUGE_RANGE) return;
  m_updateProgress->SetValue(percent);
  m_updatePercent->SetLabel(wxString::Format(" %d%%", percent));
  m_versionPage->Layout();  // the label grows from empty
}

// Sets the texts again in the language now chosen, without rebuilding controls, so the event list
// and the progress keep their contents. A new control whose text should follow a language switch
// needs its line here.
void Frame::relabel() {
  m_helpText->SetValue(text_of("helpStr"));
  SetTitle(title_of(ip));
  if (taskBarIcon) taskBarIcon->relabel();
  m_notebook->SetPageText(HELP_PAGE, text_of("help"));
  m_notebook->SetPageText(EVENT_PAGE, text_of("eventRecord"));
  m_notebook->SetPageText(VERSION_PAGE, text_of("versionMgr"));
  m_program->SetLabel(text_of("program"));
  m_btnUpdate->SetLabel(text_of("update"));
  // Built from the stored version number, so the notice survives a language switch; it stays empty
  // unless that version is higher than the running one.
  m_newVersion->SetLabel(new_version > APP_VERSION ? text_of("newVersion") + wx(version_text(new_version)) : "");
  m_selLang->SetLabel(text_of("selLang"));
  m_eventList->SetLabel(text_of("eventList"));
  m_btnCheckVersion->SetLabel(text_of("checkVersion"));
  m_btnSettings->SetLabel(settings_caption());
  label_firewall_row();
  // Texts differ in width between languages, so each page is arranged again, including those not
  // on view.
  for (size_t i = 0; i < m_notebook->GetPageCount(); ++i) m_notebook->GetPage(i)->Layout();
  Layout();
}

void Frame::OnClose(wxCloseEvent& event) {
  // exit_program does not return, so the lines below run only with a tray or for a forced close.
  if (event.CanVeto() && !has_tray_) exit_program();  // no tray: no other way out
  Hide();
  // With a tray, the veto keeps the window alive while hidden, and the program runs on. A forced
  // close has nothing to veto, and shut_down destroys the window itself.
  if (event.CanVeto()) event.Veto();
}

void Frame::OnIconfiy(wxIconizeEvent& event) {
  // Restoring sends the same event with IsIconized() false and must not hide the window.
  if (event.IsIconized() && has_tray_) Hide();
  event.Skip();
}

void Frame::OnCheckVersion(wxCommandEvent&) {
  if (hooks.on_check_version) hooks.on_check_version(*this);
}

void Frame::OnUpdate(wxCommandEvent&) {
  if (hooks.on_update) hooks.on_update(*this);
}

void Frame::OnSelLanguage(wxCommandEvent&) {
  int i = m_selLanguage->GetSelection();
  // The box accepts typed text, for which the selection may be -1; that leaves the language
  // unchanged.
  if (i < 0 || i >= static_cast<int>(language::languages.size())) return;
  language::switch_to(
      i, [this] { relabel(); }, root / store::DATABASE);
}
