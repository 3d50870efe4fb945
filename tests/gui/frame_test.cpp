// The main window in a real wxApp: what it shows in each language, the
// event list fed from many threads, hiding and the way back through the tray
// icon, and the language switch.
#include <gtest/gtest.h>
#include <wx/taskbar.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <regex>
#include <thread>

#include "base/language.h"
#include "frame_access.h"
#include "gui_support.h"
#include "shell/taskbar_icon_wx.h"
#include "shop/language_choice.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_service.h"
#include "tests/support/update_standin.h"

namespace {

namespace fs = std::filesystem;
using guitest::Pump;
using guitest::PumpUntil;

// The tests expect this address at the end of the title, after four blanks.
constexpr const char* IP = "192.168.1.20";
// The position is the language number used throughout: the index into language::languages, the row
// in the language box and the value stored in tab_config.lang.
const char* const LANGUAGE_CODES[] = {"zh", "en", "es", "pt"};

// Text from the widgets is turned into UTF-8 bytes so that it compares directly with the
// std::string entries of the language tables.
std::string utf8(const wxString& s) {
  return s.utf8_string();
}

// Frame is given the test's own folder as its root, so the icon from the source tree is linked
// into it. A link that is already there is kept, because create_symlink throws when the name
// exists.
void link_icon(const fs::path& root) {
  if (!fs::exists(root / ICON_FILE)) fs::create_symlink(fs::path(SOURCE_DIR) / ICON_FILE, root / ICON_FILE);
}

// Holds one window at a time. A test that needs several closes each with close_frame() before
// opening the next; TearDown closes the last one, also after a failed assertion.
class FrameTest : public ::testing::Test {
 protected:
  // A window over `folder`, built in the language stored there, shown.
  Frame* open(const testsupport::ProgramFolder& folder, int stored_language) {
    // Icon, stored language and loaded tables all have to be in place before the constructor below
    // runs, since the tests expect the window to come up already in that language.
    link_icon(folder.root());
    folder.sql("update tab_config set lang = " + std::to_string(stored_language));
    language::load(folder.database());
    frame = new Frame(IP, folder.root());
    // Taken before Show(), so that nothing the window manager does to the size on mapping can
    // enter the comparison.
    initial_size = frame->GetSize();
    frame->Show();
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
    // function returns a pointer.
    EXPECT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }, 3000));
    return frame;
  }

  // Destroy() on a top-level window only queues the deletion, and the event loop carries it out;
  // hence the short pump. With no window open, the call just pumps.
  void close_frame() {
    if (frame) frame->Destroy();
    frame = nullptr;
    Pump(50);
  }

  void TearDown() override { close_frame(); }

  // The window belongs to wxWidgets and is released through Destroy(), never with delete.
  Frame* frame = nullptr;
  wxSize initial_size;
};

TEST_F(FrameTest, ShowsEveryWidgetInTheStoredLanguage) {
  // Each language gets a new folder and a new window, so this covers the texts chosen at
  // construction, not a switch in a running window.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(LANGUAGE_CODES[i]);
    testsupport::ProgramFolder folder;
    open(folder, i);
    const LangTable& t = *language::languages[i];

    EXPECT_EQ(utf8(frame->GetTitle()), t["title"] + "    " + IP);
    // The title bar's and the taskbar's icons are wx.ico's 48, 32 and 16 pixel ones.
    const wxIconBundle& icons = frame->GetIcons();
    ASSERT_EQ(icons.GetIconCount(), 3u);
    // With FALLBACK_NONE the bundle returns an invalid icon instead of a near or system size, so
    // each side must really be present.
    for (int side : {48, 32, 16})
      EXPECT_TRUE(icons.GetIcon(wxSize(side, side), wxIconBundle::FALLBACK_NONE).IsOk()) << side;
    EXPECT_EQ(initial_size, wxSize(FRAME_WIDTH, FRAME_HEIGHT));
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxMINIMIZE_BOX));

    auto* book = widgets(frame).m_notebook;
    ASSERT_EQ(book->GetPageCount(), 4u);
    // The window opens on the event record, page 1, not on the first tab.
    EXPECT_EQ(book->GetSelection(), 1);
    EXPECT_EQ(utf8(book->GetPageText(0)), t["help"]);
    EXPECT_EQ(utf8(book->GetPageText(1)), t["eventRecord"]);
    EXPECT_EQ(utf8(book->GetPageText(2)), t["versionMgr"]);
    // This caption is the same in all four languages, so that a user can find the tab whatever is
    // set.
    EXPECT_EQ(utf8(book->GetPageText(3)), "语言/Language");

    EXPECT_EQ(utf8(widgets(frame).m_helpText->GetValue()), t["helpStr"]);
    EXPECT_FALSE(widgets(frame).m_helpText->IsEditable());
    EXPECT_EQ(utf8(widgets(frame).m_eventList->GetLabel()), t["eventList"]);
    EXPECT_EQ(widgets(frame).m_listEvent->GetCount(), 0u);

    EXPECT_EQ(utf8(widgets(frame).m_program->GetLabel()), t["program"]);
    EXPECT_EQ(utf8(widgets(frame).m_btnCheckVersion->GetLabel()), t["checkVersion"]);
    EXPECT_TRUE(widgets(frame).m_btnCheckVersion->IsEnabled());
    EXPECT_EQ(utf8(widgets(frame).m_btnUpdate->GetLabel()), t["update"]);
    EXPECT_FALSE(widgets(frame).m_btnUpdate->IsEnabled());
    EXPECT_EQ(widgets(frame).m_newVersion->GetLabel(), "");
    EXPECT_FALSE(frame->progress_row_shown());
    EXPECT_EQ(utf8(widgets(frame).m_updateProgressCaption->GetLabel()), t["updateProgress"]);
    EXPECT_EQ(widgets(frame).m_updateProgress->GetRange(), 100);
    EXPECT_EQ(widgets(frame).m_updateProgress->GetValue(), 0);
    EXPECT_EQ(widgets(frame).m_updatePercent->GetLabel(), "");

    EXPECT_EQ(utf8(widgets(frame).m_selLang->GetLabel()), t["selLang"]);
    auto* choice = widgets(frame).m_selLanguage;
    ASSERT_EQ(choice->GetCount(), 4u);
    EXPECT_EQ(utf8(choice->GetString(0)), "中文");
    EXPECT_EQ(utf8(choice->GetString(1)), "English");
    EXPECT_EQ(utf8(choice->GetString(2)), "Español");
    EXPECT_EQ(utf8(choice->GetString(3)), "Português");
    EXPECT_EQ(choice->GetSelection(), i);
    EXPECT_FALSE(choice->HasFlag(wxCB_READONLY));

    // Artefacts to look at: the help page and the version page.
    std::string code = LANGUAGE_CODES[i];
    // The pause lets the page be drawn before the picture is taken; the screenshot looks the
    // window up by its title.
    book->SetSelection(0);
    Pump(150);
    EXPECT_TRUE(guitest::save_screenshot(utf8(frame->GetTitle()),
                                         fs::path(GUI_ARTIFACT_DIR) / ("window-" + code + "-help.png")));
    book->SetSelection(2);
    // The row starts hidden, as checked above. The text "57" then has to move the gauge to 57 and
    // give the label " 57%", with its leading blank.
    frame->show_progress_row();
    frame->updateDisplay("57");
    EXPECT_TRUE(frame->progress_row_shown());
    EXPECT_EQ(widgets(frame).m_updateProgress->GetValue(), 57);
    EXPECT_EQ(widgets(frame).m_updatePercent->GetLabel(), " 57%");
    Pump(150);
    EXPECT_TRUE(guitest::save_screenshot(utf8(frame->GetTitle()),
                                         fs::path(GUI_ARTIFACT_DIR) / ("window-" + code + "-version.png")));
    close_frame();
  }
}

TEST_F(FrameTest, FiftyLinesFromEightThreadsArriveInCallOrderWithStampsAndTheNewestInView) {
  testsupport::ProgramFolder folder;
  open(folder, 0);
  // 50 is not a multiple of 8: threads 0 and 1 make seven calls each, the other six threads make
  // six.
  constexpr int THREADS = 8, LINES = 50;
  auto text_of_call = [](int n) { return "/photo/phone被访问，来源:192.168.1." + std::to_string(n); };

  // The threads take turns, so the order of the calls is known: call n is
  // made by thread n % 8 after call n - 1 has returned.
  std::atomic<int> next{0};
  // The clock is read before the first thread starts and again after the last has ended, so each
  // stamp must lie between the two.
  std::time_t before = std::time(nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      for (;;) {
        int n = next.load();
        if (n >= LINES) return;
        // For n = 10 only thread 2 goes on, as 10 % 8 is 2; the others yield and read the counter
        // again.
        if (n % THREADS != t) {
          std::this_thread::yield();
          continue;
        }
        frame->addLine(text_of_call(n));
        // Stored only after addLine has returned, which is what fixes the order of the calls. Only
        // the thread whose turn it is writes here, so a plain store is enough.
        next.store(n + 1);
      }
    });
  // The GUI thread blocks here without handling events, so addLine must not wait for it: a call
  // that did would hang the test.
  for (auto& thread : threads) thread.join();
  std::time_t after = std::time(nullptr);

  auto* list = widgets(frame).m_listEvent;
  // The rows arrive while the event loop is pumped. The loop below reads 50 of them, so a
  // shortfall ends the test here.
  ASSERT_TRUE(PumpUntil([&] { return list->GetCount() == LINES; }));
  // With an empty text the formatted line is three blanks and the stamp; substr(3) leaves the
  // stamp. It runs from year to second in fixed width, so comparing as text is comparing by time.
  std::string first = format_event_line("", before).substr(3), last = format_event_line("", after).substr(3);
  // Group 1 is the text, group 2 the stamp. Three blanks part them, while only two stand between
  // date and time, as in "2001-02-03  04:05:06".
  std::regex entry(R"((.*)   (\d{4}-\d\d-\d\d  \d\d:\d\d:\d\d))");
  for (int n = 0; n < LINES; ++n) {
    std::string line = utf8(list->GetString(n));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
    EXPECT_EQ(m[1], text_of_call(n));
    EXPECT_GE(m[2].str(), first);
    EXPECT_LE(m[2].str(), last);
  }
  // The last row is in view when the top row plus the rows per page reaches 50: with 20 per page,
  // from top row 30 on. Scrolling may follow the last insertion, so it gets a wait of its own.
  EXPECT_TRUE(PumpUntil([&] { return list->GetTopItem() + list->GetCountPerPage() >= LINES; }, 2000))
      << "top " << list->GetTopItem() << ", per page " << list->GetCountPerPage();
  // Were the page tall enough for all 50 rows, the check above would pass without any scrolling;
  // this rules that out.
  EXPECT_GT(list->GetTopItem(), 0);
}

TEST_F(FrameTest, TheEventListKeepsTheNewestLinesOnly) {
  testsupport::ProgramFolder folder;
  open(folder, 0);
  const unsigned extra = 50, lines = MAX_EVENT_LIST_LINES + extra;
  for (unsigned n = 0; n < lines; ++n) frame->addLine("line " + std::to_string(n));
  auto* list = widgets(frame).m_listEvent;
  std::string newest = "line " + std::to_string(lines - 1) + " ";
  ASSERT_TRUE(PumpUntil(
      [&] { return list->GetCount() > 0 && utf8(list->GetString(list->GetCount() - 1)).rfind(newest, 0) == 0; },
      20000));
  EXPECT_EQ(list->GetCount(), MAX_EVENT_LIST_LINES);
  EXPECT_EQ(utf8(list->GetString(0)).rfind("line " + std::to_string(extra) + " ", 0), 0u) << utf8(list->GetString(0));
}

TEST_F(FrameTest, CloseAndMinimiseHideAndTheTrayBringsTheWindowBackInFront) {
  ASSERT_TRUE(wxTaskBarIcon::IsAvailable()) << "no tray host on this display";
  testsupport::ProgramFolder folder;
  open(folder, 0);
  ASSERT_TRUE(FrameTestAccess::has_tray(*frame));
  // A connection of its own to the X server, so that the stacking order comes from the window
  // manager and not from what wxWidgets believes.
  guitest::XDisplay x;
  const std::string title = utf8(frame->GetTitle());
  TaskBarIcon* icon = frame->taskBarIcon;

  // A named action; the name appears in the trace when a combination fails.
  struct Way {
    const char* name;
    std::function<void()> act;
  };
  const Way hide_ways[] = {
      {"close box", [&] { frame->Close(); }},
      {"minimise", [&] { frame->Iconize(true); }},
  };
  const Way restore_ways[] = {
      {"double-click",
       [&] {
         // The event is handed straight to the icon, so this covers the handler and not the tray
         // host's delivery of a real double-click.
         wxTaskBarIconEvent ev(wxEVT_TASKBAR_LEFT_DCLICK, icon);
         icon->ProcessEvent(ev);
       }},
      {"menu",
       [&] {
         // CreatePopupMenu leaves the menu to its caller, hence the unique_ptr.
         std::unique_ptr<wxMenu> menu(icon->CreatePopupMenu());
         // In a lambda ASSERT leaves only the lambda; the window then stays hidden and the wait
         // after restore.act() reports it.
         ASSERT_EQ(menu->GetMenuItemCount(), 3u);
         EXPECT_EQ(utf8(menu->FindItemByPosition(0)->GetItemLabelText()), "显示窗口");
         EXPECT_EQ(utf8(menu->FindItemByPosition(1)->GetItemLabelText()), "设置…");
         EXPECT_EQ(utf8(menu->FindItemByPosition(2)->GetItemLabelText()), "退出");
         // The command carries the id of the first entry and goes to the icon, which has to map it
         // to showing the window.
         wxCommandEvent ev(wxEVT_MENU, menu->FindItemByPosition(0)->GetId());
         icon->ProcessEvent(ev);
       }},
  };

  // Another window on top, so that "in front" means something.
  auto* cover = new wxFrame(nullptr, wxID_ANY, "cover", wxDefaultPosition, wxSize(900, 700));
  // Two ways to hide times two ways back give four rounds on the same window, so each round also
  // shows that the one before left it usable.
  for (const auto& hide : hide_ways)
    for (const auto& restore : restore_ways) {
      SCOPED_TRACE(std::string(hide.name) + ", then " + restore.name);
      hide.act();
      // Hidden is not enough: the next line checks that the close box did not start the window's
      // destruction.
      ASSERT_TRUE(PumpUntil([&] { return !frame->IsShown(); }, 3000));
      EXPECT_FALSE(frame->IsBeingDeleted());
      cover->Show();
      cover->Raise();
      // The cover must be seen on top before the restore; otherwise the window could count as in
      // front without having been raised.
      ASSERT_TRUE(PumpUntil([&] { return x.top_title() == "cover"; }, 3000))
          << "on top: " << x.top_title() << " of " << x.stacking().size();

      restore.act();
      EXPECT_TRUE(PumpUntil([&] { return frame->IsShown() && !frame->IsIconized() && x.top_title() == title; }, 3000))
          << "shown " << frame->IsShown() << ", minimised " << frame->IsIconized() << ", on top: " << x.top_title();
      // The window manager ignores a minimise that comes while it is still
      // mapping the window; a person is never that quick.
      Pump(300);
    }
  cover->Destroy();
}

TEST_F(FrameTest, EnglishRelabelsTheWindowAtOnceAndTheNextLandingPage) {
  // The version number put into the window, and the label expected for it after the switch to
  // English.
  struct Case {
    double new_version;
    std::string label;
  };
  // Nothing found (0) and the running version itself give no label. The last case is a whole
  // number: were APP_VERSION 2.4, it would be 3 and the label must read "3.0", not "3".
  const Case cases[] = {
      {0, ""},
      {APP_VERSION, ""},
      {updatetest::NEWER_VERSION, "There is a newer version:Ver " + updatetest::NEWER_TEXT},
      {std::floor(APP_VERSION) + 1,
       "There is a newer version:Ver " + std::to_string(static_cast<int>(std::floor(APP_VERSION)) + 1) + ".0"},
  };
  const LangTable& en = *language::languages[1];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_version);
    testsupport::TestService service;
    // The window works on the service's own folder, so both share one database and a language
    // chosen in the window can reach the web pages.
    open(service.folder, 0);
    // Set directly, in place of a version check, so that the relabelling has a number to build its
    // text from.
    frame->new_version = c.new_version;
    const std::string progress_caption = utf8(widgets(frame).m_updateProgressCaption->GetLabel());

    // SetSelection changes the box without sending an event, so the event a user's choice would
    // cause is built and processed by hand.
    widgets(frame).m_selLanguage->SetSelection(1);
    wxCommandEvent chosen(wxEVT_COMBOBOX, widgets(frame).m_selLanguage->GetId());
    chosen.SetEventObject(widgets(frame).m_selLanguage);
    chosen.SetInt(1);
    widgets(frame).m_selLanguage->GetEventHandler()->ProcessEvent(chosen);

    // The same four blanks before the address as at start.
    EXPECT_EQ(utf8(frame->GetTitle()), std::string("Corvanta    ") + IP);
    // The tray follows the window's language.
    EXPECT_EQ(utf8(frame->taskBarIcon->tooltip()), "Corvanta print service");
    {
      std::unique_ptr<wxMenu> menu(frame->taskBarIcon->CreatePopupMenu());
      ASSERT_EQ(menu->GetMenuItemCount(), 3u);
      EXPECT_EQ(utf8(menu->FindItemByPosition(0)->GetItemLabelText()), "Show the window");
      EXPECT_EQ(utf8(menu->FindItemByPosition(1)->GetItemLabelText()), "Settings…");
      EXPECT_EQ(utf8(menu->FindItemByPosition(2)->GetItemLabelText()), "Exit");
    }
    EXPECT_EQ(utf8(widgets(frame).m_helpText->GetValue()), en["helpStr"]);
    EXPECT_EQ(utf8(widgets(frame).m_notebook->GetPageText(0)), "Help");
    EXPECT_EQ(utf8(widgets(frame).m_notebook->GetPageText(1)), "Event Record");
    EXPECT_EQ(utf8(widgets(frame).m_notebook->GetPageText(2)), "Version");
    EXPECT_EQ(utf8(widgets(frame).m_notebook->GetPageText(3)), "语言/Language");
    EXPECT_EQ(utf8(widgets(frame).m_program->GetLabel()), "Cutter Corvanta");
    EXPECT_EQ(utf8(widgets(frame).m_btnUpdate->GetLabel()), "Update");
    EXPECT_EQ(utf8(widgets(frame).m_newVersion->GetLabel()), c.label);
    EXPECT_EQ(utf8(widgets(frame).m_selLang->GetLabel()), "Select Language");
    EXPECT_EQ(utf8(widgets(frame).m_eventList->GetLabel()), "Event List");
    EXPECT_EQ(utf8(widgets(frame).m_btnCheckVersion->GetLabel()), "New Version");
    // The progress caption is the exception: it keeps the Chinese text from construction. The next
    // line pins that text, so that two empty captions would not pass.
    EXPECT_EQ(utf8(widgets(frame).m_updateProgressCaption->GetLabel()), progress_caption);
    EXPECT_EQ(progress_caption, "升级进度   ");
    // The choice must be stored as well, or the next start would come up in Chinese again.
    EXPECT_EQ(service.folder.sql_int("select lang from tab_config"), 1);

    // The page is fetched from the running service without a restart: it must contain the English
    // help and no longer the Chinese one.
    auto page = service.client().Get("/photo/phone");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(en["h5Help1"]), std::string::npos);
    EXPECT_EQ(page->body.find("在移动端打开本网页"), std::string::npos);
    close_frame();
  }
}

TEST_F(FrameTest, TheVersionTabCallsTheVersionCheckThroughItsHooks) {
  testsupport::ProgramFolder folder;
  link_icon(folder.root());
  language::load(folder.database());
  std::vector<std::string> calls;
  FrameHooks hooks;
  // The hook uses the frame it is passed, not the fixture's member, which is assigned only when
  // the constructor has returned. By then the tray icon must exist and no version be known.
  hooks.check_at_start = [&](Frame& f) {
    calls.push_back("start");
    EXPECT_EQ(f.new_version, 0);
    EXPECT_EQ(f.update_url, "");
    EXPECT_NE(f.taskBarIcon, nullptr);
  };
  hooks.on_check_version = [&](Frame&) { calls.push_back("check"); };
  hooks.on_update = [&](Frame&) { calls.push_back("update"); };
  hooks.on_update_end = [&](Frame&) { calls.push_back("end"); };
  frame = new Frame(IP, folder.root(), hooks);
  frame->Show();
  // The check button is on page 2 and has to be on screen, because the simulator below clicks at a
  // real screen position.
  widgets(frame).m_notebook->SetSelection(2);
  ASSERT_TRUE(PumpUntil([&] { return widgets(frame).m_btnCheckVersion->IsShownOnScreen(); }, 3000));
  EXPECT_EQ(calls, std::vector<std::string>{"start"});

  // A real click on the check button.
  wxUIActionSimulator sim;
  // The simulator works in screen coordinates; the click goes to the middle of the button.
  wxRect r = widgets(frame).m_btnCheckVersion->GetScreenRect();
  sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
  Pump(50);
  sim.MouseClick();
  EXPECT_TRUE(PumpUntil([&] { return calls.size() == 2; }, 3000));

  // The button starts disabled, so it is enabled first. Its press is sent as an event, unlike the
  // real click above.
  frame->enable_update(true);
  wxCommandEvent pressed(wxEVT_BUTTON, widgets(frame).m_btnUpdate->GetId());
  pressed.SetEventObject(widgets(frame).m_btnUpdate);
  widgets(frame).m_btnUpdate->GetEventHandler()->ProcessEvent(pressed);
  // "end" must call on_update_end. Text that is no number must call nothing, throw nothing and
  // leave the gauge at 0.
  frame->updateDisplay("end");
  frame->updateDisplay("not a number");
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "check", "update", "end"}));
  EXPECT_EQ(widgets(frame).m_updateProgress->GetValue(), 0);
}

// The firewall warning above the tabs: shown while the hook says blocked,
// whole inside the window in every language (the texts wrapped beside the
// button), and gone once its button's hook added the rule; a refused
// button leaves it. Without the hook (Linux) nothing shows.
TEST_F(FrameTest, TheFirewallWarningShowsWhileBlockedAndGoesAfterItsButton) {
  testsupport::ProgramFolder folder;
  link_icon(folder.root());
  language::load(folder.database());
  // No hooks are passed here, so the warning must stay hidden.
  frame = new Frame(IP, folder.root());
  EXPECT_FALSE(frame->firewall_warning_shown());
  close_frame();

  // blocked is what the window is told, added decides whether the button's hook succeeds, and
  // asked counts how often the window enquires.
  bool blocked = true, added = false;
  int asked = 0;
  FrameHooks hooks;
  hooks.firewall_blocked = [&] {
    ++asked;
    return blocked;
  };
  // With added false this leaves blocked true and reports a refusal; with added true it clears
  // blocked and reports success.
  hooks.allow_firewall = [&] {
    blocked = !added;
    return added;
  };
  frame = new Frame(IP, folder.root(), hooks);
  frame->Show();
  // Taken once, as the same window lives to the end of the test; a language switch must relabel
  // these widgets, not replace them.
  auto w = widgets(frame);
  // The tests that follow start in the stored language, Chinese.
  struct Chinese {
    // A destructor runs on early returns too, so a failed ASSERT cannot leave another language
    // current for later tests.
    ~Chinese() { language::make_current(0); }
  } back;
  ASSERT_TRUE(PumpUntil([&] { return w.m_btnFirewall->IsShownOnScreen(); }, 3000));
  EXPECT_TRUE(frame->firewall_warning_shown());
  // One question at the start, and the count must still be 1 after the four language switches.
  EXPECT_EQ(asked, 1);
  for (int i : {0, 1, 2, 3}) {
    SCOPED_TRACE(LANGUAGE_CODES[i]);
    widgets(frame).m_selLanguage->SetSelection(i);
    wxCommandEvent chosen(wxEVT_COMBOBOX, w.m_selLanguage->GetId());
    chosen.SetInt(i);
    w.m_selLanguage->GetEventHandler()->ProcessEvent(chosen);
    Pump(50);
    const LangTable& t = language::page_texts_of("window")[i];
    std::string said = utf8(w.m_firewallBlocked->GetLabelText());
    // Wrapping puts line breaks into the label; turned back into blanks, they let the text compare
    // with the unwrapped table entry.
    std::replace(said.begin(), said.end(), '\n', ' ');
    EXPECT_EQ(said, t["firewallBlocked"]);
    said = utf8(w.m_firewallHowTo->GetLabelText());
    std::replace(said.begin(), said.end(), '\n', ' ');
    EXPECT_EQ(said, t["firewallHowTo"]);
    EXPECT_EQ(utf8(w.m_btnFirewall->GetLabel()), t["firewallAllow"]);
    const wxRect inside = frame->GetClientRect();
    for (wxWindow* part : {static_cast<wxWindow*>(w.m_firewallBlocked), static_cast<wxWindow*>(w.m_firewallHowTo),
                           static_cast<wxWindow*>(w.m_btnFirewall)}) {
      wxRect r = part->GetRect();
      // GetRect is relative to the parent, and the parts may sit in a nested panel, so the
      // position goes through screen coordinates into the frame's client area.
      r.SetPosition(frame->ScreenToClient(part->GetParent()->ClientToScreen(r.GetPosition())));
      EXPECT_TRUE(inside.Contains(r)) << utf8(part->GetLabel());
      // A part narrower than its best size would have its text cut off even though its rectangle
      // lies inside the window.
      EXPECT_GE(r.GetWidth(), part->GetBestSize().GetWidth()) << utf8(part->GetLabel());
    }
    // The tabs keep the rest of the window.
    EXPECT_GE(w.m_notebook->GetPosition().y, w.m_firewallPanel->GetRect().GetBottom());
    if (HasFatalFailure()) return;
  }

  auto press = [&] {
    wxCommandEvent pressed(wxEVT_BUTTON, w.m_btnFirewall->GetId());
    pressed.SetEventObject(w.m_btnFirewall);
    w.m_btnFirewall->GetEventHandler()->ProcessEvent(pressed);
    Pump(50);
  };
  // Measured while the warning still shows, for the comparison at the end.
  const int tabs_top = w.m_notebook->GetPosition().y;
  press();  // refused: nothing added, nothing asked again
  EXPECT_TRUE(frame->firewall_warning_shown());
  EXPECT_EQ(asked, 1);
  added = true;
  press();
  // Only a successful press makes the window ask again; the answer is now no, so the warning goes.
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(frame->firewall_warning_shown());
  EXPECT_FALSE(w.m_btnFirewall->IsShownOnScreen());
  // The tabs take the space back.
  EXPECT_LT(w.m_notebook->GetPosition().y, tabs_top - 20);
}

}  // namespace
