// The window program itself under wine (the test programs run on a private
// display): its title, and a second start that shows the hidden window.
#include <gtest/gtest.h>
#include <httplib.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "base/common.h"
#include "base/utf16_win32.h"
#include "child_process_win32.h"
#include "program_process.h"
#include "base/language.h"

namespace fs = std::filesystem;

namespace {

// The program's main window: a top-level window of that process holding a
// tab control (the notebook).
struct Search {
  DWORD process;
  HWND found = nullptr;
};

BOOL CALLBACK has_tabs(HWND child, LPARAM flag) {
  wchar_t name[64];
  // wx registers the tab control again under a name of its own.
  if (GetClassNameW(child, name, 64) &&
      (std::wstring(name) == L"SysTabControl32" || std::wstring(name) == L"_wx_SysTabCtl32")) {
    *reinterpret_cast<bool*>(flag) = true;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK find_frame(HWND top, LPARAM state) {
  auto* s = reinterpret_cast<Search*>(state);
  DWORD owner = 0;
  GetWindowThreadProcessId(top, &owner);
  bool tabs = false;
  if (owner == s->process) EnumChildWindows(top, has_tabs, reinterpret_cast<LPARAM>(&tabs));
  if (!tabs) return TRUE;
  s->found = top;
  return FALSE;
}

// A top-level window of `process` with the title `title`.
HWND window_titled(DWORD process, const std::string& title) {
  struct State {
    DWORD process;
    std::wstring title;
    HWND found = nullptr;
  } state{process, utf16_text(title)};
  EnumWindows(
      [](HWND top, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<State*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(top, &owner);
        wchar_t text[256];
        if (owner != s->process || !IsWindowVisible(top) || !GetWindowTextW(top, text, 256) || s->title != text)
          return TRUE;
        s->found = top;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&state));
  return state.found;
}

// The texts of the window's children of class `kind`, in their order.
std::vector<HWND> children_of_class(HWND window, const std::wstring& kind) {
  struct State {
    std::wstring kind;
    std::vector<HWND> found;
  } state{kind, {}};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<State*>(p);
        wchar_t name[64];
        if (GetClassNameW(child, name, 64) && s->kind == name) s->found.push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&state));
  return state.found;
}

HANDLE start_window_program(const fs::path& dir, int port) {
  const fs::path program = testsupport::PROGRAM;
  const std::wstring command = testsupport::quoted(program.wstring()) + L" --port " + std::to_wstring(port);
  return testsupport::start_child(program, command, dir, nullptr, nullptr, nullptr);
}

template <typename F>
bool within(int ms, F done) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

}  // namespace

TEST(Window, TheTitleAndASecondStartThatShowsTheHiddenWindow) {
  auto dir = testsupport::fresh_install();
  ASSERT_EQ(testsupport::run_program(dir, "--init-db", "pw\n").status, 0);
  fs::copy_file(fs::path(SOURCE_DIR) / "wx.ico", dir / "wx.ico");
  HANDLE first = start_window_program(dir, testsupport::free_port());
  Search search{GetProcessId(first)};
  ASSERT_TRUE(within(30000, [&] {
    EnumWindows(find_frame, reinterpret_cast<LPARAM>(&search));
    return search.found && IsWindowVisible(search.found);
  }));
  HWND frame = search.found;

  wchar_t title[256];
  GetWindowTextW(frame, title, 256);
  // Without PROBE_HOST, the default route's card; four blanks before it.
  EXPECT_EQ(utf8_text(title), "打印服务器    " + get_host_ip(""));

  // The close box hides the window; the program goes on in the tray.
  PostMessageW(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(within(5000, [&] { return !IsWindowVisible(frame); }));
  EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  auto second = testsupport::run_program(dir, "--port " + std::to_string(testsupport::free_port()));
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.out.find("App instance already running"), std::string::npos) << second.out;
  EXPECT_TRUE(within(5000, [&] { return IsWindowVisible(frame) != FALSE; })) << "the hidden window was not shown";

  TerminateProcess(first, 0);
  WaitForSingleObject(first, 5000);
  CloseHandle(first);
}

// A new installation started by a double-click: the password typed twice in
// the dialog (letters beyond ASCII included) makes the database, and the
// program serves with it.
TEST(Window, TheFirstStartAsksThePasswordAndGoesOn) {
  auto dir = testsupport::fresh_install();
  fs::copy_file(fs::path(SOURCE_DIR) / "settings.example.toml", dir / "settings.example.toml");
  int port = testsupport::free_port();
  HANDLE program = start_window_program(dir, port);
  HWND dialog = nullptr;
  ASSERT_TRUE(within(
      30000, [&] { return (dialog = window_titled(GetProcessId(program), language::window_text("firstRunTitle"))); }));
  EXPECT_TRUE(fs::exists(dir / "settings.toml"));
  auto fields = children_of_class(dialog, L"Edit");
  ASSERT_EQ(fields.size(), 2u);
  const std::string password = "密码 café";
  for (HWND field : fields) SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(utf16_text(password).c_str()));
  // The OK button, as a click on it would.
  HWND ok = nullptr;
  for (HWND button : children_of_class(dialog, L"Button")) {
    wchar_t label[32];
    if (GetWindowTextW(button, label, 32) && std::wstring(label).find(L"OK") != std::wstring::npos) ok = button;
  }
  ASSERT_NE(ok, nullptr);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ok), BN_CLICKED), reinterpret_cast<LPARAM>(ok));

  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(1, 0);
  ASSERT_TRUE(within(30000, [&] { return static_cast<bool>(c.Get("/progress")); }));
  httplib::Params form{{"name", "admin"}, {"password", password}};
  auto login = c.Post("/login", form);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 302);
  TerminateProcess(program, 0);
  WaitForSingleObject(program, 5000);
  CloseHandle(program);
}

// A start that fails says why in a message box (file and line), not only
// on a standard error nobody sees.
TEST(Window, AFailedStartSaysWhyInAMessageBox) {
  auto dir = testsupport::fresh_install();
  ASSERT_EQ(testsupport::run_program(dir, "--init-db", "pw\n").status, 0);
  std::ofstream(dir / "settings.toml") << "secret_key = \"a\"\nBLT_KEY = [unclosed\n";
  HANDLE program = start_window_program(dir, testsupport::free_port());
  HWND box = nullptr;
  ASSERT_TRUE(within(
      30000, [&] { return (box = window_titled(GetProcessId(program), language::window_text("startFailed"))); }));
  std::string said;
  for (HWND text : children_of_class(box, L"Static")) {
    wchar_t line[2048];
    if (GetWindowTextW(text, line, 2048)) said += utf8_text(line);
  }
  EXPECT_NE(said.find("settings.toml, line 2"), std::string::npos) << said;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(WaitForSingleObject(program, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD status = 0;
  GetExitCodeProcess(program, &status);
  EXPECT_EQ(status, 1u);
  CloseHandle(program);
}
