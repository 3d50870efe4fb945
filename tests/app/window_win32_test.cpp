// The window program itself under wine (the test programs run on a private
// display): its title and icon, a second start that shows the hidden
// window, the first start's password dialog, and a start that fails.
#include <gtest/gtest.h>
#include <httplib.h>
#include <windows.h>

#include <chrono>
#include <cwchar>
#include <fstream>
#include <thread>
#include <vector>

#include "base/common.h"
#include "base/utf16_win32.h"
#include "child_process_win32.h"
#include "program_process.h"
#include "base/language.h"
#include "store/database.h"
#include "window_search_win32.h"

namespace fs = std::filesystem;
using testsupport::children_of_class;
using testsupport::window_titled;

namespace {

HANDLE start_window_program(const fs::path& dir, int port, HANDLE out = nullptr) {
  const fs::path program = testsupport::PROGRAM;
  const std::wstring command = testsupport::quoted(program.wstring()) + L" --port " + std::to_wstring(port);
  return testsupport::start_child(program, command, dir, nullptr, out, out);
}

// The window program with its diagnostics read until it ends; ended with
// the test at the latest.
struct DiagnosedProgram {
  HANDLE process = nullptr;
  std::string said;
  std::thread reader;

  DiagnosedProgram(const fs::path& dir, int port) {
    testsupport::Pipe out = testsupport::make_pipe(true);
    process = start_window_program(dir, port, out.child);
    CloseHandle(out.child);
    reader = std::thread([this, from = out.test] {
      char buf[512];
      DWORD n = 0;
      while (ReadFile(from, buf, sizeof buf, &n, nullptr) && n > 0) said.append(buf, n);
      CloseHandle(from);
    });
  }
  // Ends it; what it wrote.
  const std::string& end() {
    if (process) {
      TerminateProcess(process, 0);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
      process = nullptr;
    }
    if (reader.joinable()) reader.join();
    return said;
  }
  ~DiagnosedProgram() { end(); }
};

template <typename F>
bool within(int ms, F done) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

}  // namespace

TEST(Window, TheTitleTheIconAndASecondStartThatShowsTheHiddenWindow) {
  auto dir = testsupport::fresh_install();
  ASSERT_EQ(testsupport::run_program(dir, "--init-db", "pw\n").status, 0);
  fs::copy_file(fs::path(SOURCE_DIR) / "wx.ico", dir / "wx.ico");
  DiagnosedProgram first(dir, testsupport::free_port());
  HWND frame = nullptr;
  ASSERT_TRUE(within(30000, [&] { return (frame = testsupport::main_window(GetProcessId(first.process))); }));

  // Without PROBE_HOST, the default route's card; four blanks before it.
  EXPECT_EQ(testsupport::window_text(frame), "打印服务器    " + get_host_ip(""));
  // The close box hides the window; the program goes on in the tray.
  PostMessageW(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(within(5000, [&] { return !IsWindowVisible(frame); }));
  EXPECT_EQ(WaitForSingleObject(first.process, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  auto second = testsupport::run_program(dir, "--port " + std::to_string(testsupport::free_port()));
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.out.find("App instance already running"), std::string::npos) << second.out;
  EXPECT_TRUE(within(5000, [&] { return IsWindowVisible(frame) != FALSE; }))
      << "the hidden window was not shown; it said: " << first.end();

  // The title bar and the taskbar show wx.ico, found beside the program:
  // the plain square that stands in for an unreadable file is said on the
  // diagnostics. (Under wine a window's icon is not handed to another
  // process; window_shots.sh compares the one the display was given.)
  const std::string& said = first.end();
  EXPECT_EQ(said.find("cannot read the icon"), std::string::npos) << said;
}

// A new installation started by a double-click: the password typed twice in
// the dialog (letters beyond ASCII included) makes the database, and the
// program serves with it, in the language the setup was run in (the setup
// keeps it as a Windows language id), or in Chinese without one.
TEST(Window, TheFirstStartAsksThePasswordAndGoesOn) {
  const wchar_t* const SETUP_KEY = L"Software\\Corvanta";
  const wchar_t* const SETUP_LANGUAGE = L"Installer Language";
  struct Case {
    const wchar_t* setup_language;
    int index;
  };
  for (Case c : {Case{nullptr, 0}, Case{L"1034", 2}}) {
    SCOPED_TRACE(c.index);
    if (c.setup_language)
      RegSetKeyValueW(HKEY_CURRENT_USER, SETUP_KEY, SETUP_LANGUAGE, REG_SZ, c.setup_language,
                      static_cast<DWORD>((std::wcslen(c.setup_language) + 1) * sizeof(wchar_t)));
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, SETUP_KEY, SETUP_LANGUAGE);
    auto dir = testsupport::fresh_install();
    fs::copy_file(fs::path(SOURCE_DIR) / "settings.example.toml", dir / "settings.example.toml");
    int port = testsupport::free_port();
    DiagnosedProgram program(dir, port);
    language::make_current(c.index);
    const std::string title = language::window_text("firstRunTitle");
    language::make_current(0);
    HWND dialog = nullptr;
    bool asked = within(30000, [&] { return (dialog = window_titled(GetProcessId(program.process), title)); });
    RegDeleteKeyValueW(HKEY_CURRENT_USER, SETUP_KEY, SETUP_LANGUAGE);
    ASSERT_TRUE(asked) << title << "; it said: " << program.end();
    EXPECT_TRUE(fs::exists(dir / "settings.toml"));
    auto fields = children_of_class(dialog, L"Edit");
    ASSERT_EQ(fields.size(), 2u);
    const std::string password = "密码 café";
    for (HWND field : fields) testsupport::type_into(field, password);
    HWND ok = nullptr;
    for (HWND button : children_of_class(dialog, L"Button"))
      if (testsupport::window_text(button).find("OK") != std::string::npos) ok = button;
    ASSERT_NE(ok, nullptr);
    testsupport::click(ok);
    // Its window is shown once the web service listens: no connection is
    // tried before (one to a port nobody holds yet can take that port).
    ASSERT_TRUE(within(30000, [&] { return testsupport::main_window(GetProcessId(program.process)) != nullptr; }))
        << "no window after the dialog; it said: " << program.end();

    httplib::Client http("127.0.0.1", port);
    http.set_connection_timeout(1, 0);
    ASSERT_TRUE(within(30000, [&] { return static_cast<bool>(http.Get("/progress")); }))
        << "it does not serve after the dialog; it said: " << program.end();
    httplib::Params form{{"name", "admin"}, {"password", password}};
    auto login = http.Post("/login", form);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 302);
    EXPECT_EQ(store::read_lang(dir / "db" / "printer.db"), c.index);
  }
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
  for (HWND text : children_of_class(box, L"Static")) said += testsupport::window_text(text);
  EXPECT_NE(said.find("settings.toml, line 2"), std::string::npos) << said;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(WaitForSingleObject(program, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD status = 0;
  GetExitCodeProcess(program, &status);
  EXPECT_EQ(status, 1u);
  CloseHandle(program);
}
