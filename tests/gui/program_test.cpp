// The real program as a child process on the test's display: the single
// instance, the tray exit while a request is open, and the headless start
// when there is no display.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <fstream>
#include <iterator>

#include "base/common.h"
#include "gui_support.h"
#include "shell/first_run_wx.h"
#include "base/language.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_process.h"

namespace {

namespace fs = std::filesystem;
using guitest::ChildProgram;
using guitest::PumpUntil;

constexpr int START_MS = 15000;
constexpr int EXIT_MS = 5000;
constexpr int TRAY_ICON_MAX_SIDE = 64;
// The address of the default route's card: the test folder sets no PROBE_HOST.
const std::string WINDOW_TITLE = "打印服务器    " + get_host_ip("");

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_symlink(fs::path(SOURCE_DIR) / "wx.ico", folder.root() / "wx.ico");
    runtime = folder.root() / "run";  // the single-instance lock lives here
    fs::create_directory(runtime);
    port = testsupport::free_port();
  }

  // The runtime directory is written last and so wins over an entry of that name in `more`. Two
  // children of one test get the same value, which lets the second find the first one's lock.
  std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const {
    more["XDG_RUNTIME_DIR"] = runtime.string();
    return more;
  }

  // Gives 0 when no HTTP answer came, as while the program is still starting, so callers can poll
  // without handling errors.
  int landing_status() const {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(1, 0);
    auto res = c.Get("/photo/phone");
    return res ? res->status : 0;
  }

  bool serving(ChildProgram& program) const {
    // A child that ends also ends the wait, whatever its status, so a failed start does not use up
    // the 15 seconds. The page is then asked for once more to tell serving from ended.
    return PumpUntil([&] { return program.wait_exit(0) || landing_status() == 200; }, START_MS) &&
           landing_status() == 200;
  }

  bool window_shown(const guitest::XDisplay& x) const {
    return PumpUntil(
        [&] {
          for (auto w : x.stacking())
            if (x.title(w) == WINDOW_TITLE) return true;
          return false;
        },
        START_MS);
  }

  testsupport::ProgramFolder folder;
  fs::path runtime;
  int port = 0;
};

TEST_F(ProgramTest, ASecondStartExitsWithZeroAndLeavesTheFirstServing) {
  guitest::XDisplay x;
  ChildProgram first(folder.root(), port, env());
  ASSERT_TRUE(serving(first)) << first.output();
  ASSERT_TRUE(window_shown(x));
  // Another window on top, as when the program sits behind the shop's work.
  auto* cover = new wxFrame(nullptr, wxID_ANY, "cover", wxDefaultPosition, wxSize(900, 700));
  cover->Show();
  cover->Raise();
  ASSERT_TRUE(PumpUntil([&] { return x.top_title() == "cover"; }, 3000)) << x.top_title();

  ChildProgram second(folder.root(), port, env());
  auto status = second.wait_exit(START_MS);
  ASSERT_TRUE(status) << "the second start is still running";
  EXPECT_EQ(*status, 0);
  EXPECT_NE(second.output().find("App instance already running"), std::string::npos) << second.output();
  EXPECT_FALSE(first.wait_exit(0));
  EXPECT_EQ(landing_status(), 200);
  // The first instance was asked to show its window, in front.
  EXPECT_TRUE(PumpUntil([&] { return x.top_title() == WINDOW_TITLE; }, 5000)) << "on top: " << x.top_title();
  cover->Destroy();
}

TEST_F(ProgramTest, TrayExitEndsWithZeroWhileARequestIsBeingServed) {
  guitest::XDisplay x;
  ChildProgram program(folder.root(), port, env());
  ASSERT_TRUE(serving(program)) << program.output();
  ASSERT_TRUE(window_shown(x));

  // A request whose header never ends keeps a request thread of the
  // service waiting on it.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::string partial = "GET /photo/phone HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(send(s, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));

  // The real tray: right-click the program's icon, then "退出", the menu's
  // third entry.
  std::optional<wxRect> icon;
  ASSERT_TRUE(
      PumpUntil([&] { return (icon = x.find_small_window("corvanta", TRAY_ICON_MAX_SIDE)).has_value(); }, START_MS));
  wxUIActionSimulator sim;
  sim.MouseMove(icon->GetLeft() + icon->GetWidth() / 2, icon->GetTop() + icon->GetHeight() / 2);
  guitest::Pump(100);
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return x.menu_shown(); }, 3000));
  guitest::Pump(100);
  for (int i = 0; i < 3; ++i) sim.Char(WXK_DOWN);
  sim.Char(WXK_RETURN);

  auto status = program.wait_exit(EXIT_MS);
  close(s);
  ASSERT_TRUE(status) << "still running after the tray exit";
  EXPECT_EQ(*status, 0);
}

// Started from a shortcut, a start that fails says why in a message box and
// in the event log, instead of ending silently.
TEST_F(ProgramTest, AStartThatFailsSaysWhyInAMessageBoxAndTheLog) {
  std::ofstream(folder.root() / "settings.toml") << "secret_key = \"a\"\nBLT_KEY = [unclosed\n";
  guitest::XDisplay x;
  ChildProgram program(folder.root(), port, env());
  const std::string caption = language::window_text("startFailed");  // Chinese, the stored language
  EXPECT_TRUE(PumpUntil(
      [&] {
        for (auto w : x.stacking())
          if (x.title(w) == caption) return true;
        return false;
      },
      START_MS))
      << program.output();
  EXPECT_FALSE(program.wait_exit(0)) << "ended without waiting for the box";
  std::string logged;
  for (const auto& file : fs::directory_iterator(folder.root() / "db" / "logs")) {
    std::ifstream in(file.path());
    logged.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(logged.find("settings.toml"), std::string::npos) << logged;
  EXPECT_NE(logged.find("line 2"), std::string::npos) << logged;
}

TEST(FirstStart, ThePasswordMustBeGivenTwiceAndNotEmpty) {
  struct Case {
    const char *password, *again, *refusal;
  } cases[] = {{"", "", "passwordEmpty"},
               {"", "x", "passwordEmpty"},
               {"s3cret", "s3cre", "passwordsDiffer"},
               {"s3cret", "s3cret", ""},
               {"密码 é", "密码 é", ""}};
  for (const auto& c : cases) EXPECT_EQ(first_run_refusal(c.password, c.again), c.refusal) << c.password;
}

// A new installation started by a double-click: no settings.toml, no
// database. The owner types the password twice in the dialog; the program
// then starts as always and the password logs in.
TEST(FirstStart, TheDialogMakesTheDatabaseAndTheProgramGoesOn) {
  auto install = testsupport::fresh_install();
  fs::copy_file(fs::path(SOURCE_DIR) / "settings.example.toml", install / "settings.example.toml");
  fs::create_symlink(fs::path(SOURCE_DIR) / "wx.ico", install / "wx.ico");
  fs::create_directory(install / "run");
  int port = testsupport::free_port();
  guitest::XDisplay x;
  ChildProgram program(install, port, {{"XDG_RUNTIME_DIR", (install / "run").string()}});
  const std::string caption = language::window_text("firstRunTitle");
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (auto w : x.stacking())
          if (x.title(w) == caption) return x.top_title() == caption;
        return false;
      },
      START_MS))
      << program.output();
  EXPECT_TRUE(fs::exists(install / "settings.toml"));
  EXPECT_FALSE(fs::exists(install / "db" / "printer.db"));
  guitest::Pump(300);  // the dialog takes the keyboard
  wxUIActionSimulator sim;
  sim.Text("s3cret");
  sim.Char(WXK_TAB);
  sim.Text("s3cret");
  sim.Char(WXK_RETURN);

  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(1, 0);
  ASSERT_TRUE(PumpUntil([&] { return program.wait_exit(0) || c.Get("/progress"); }, START_MS)) << program.output();
  auto login = c.Post("/login", "name=admin&password=s3cret", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login) << program.output();
  EXPECT_EQ(login->status, 302);
}

TEST_F(ProgramTest, WithoutADisplayTheProgramServesHeadless) {
  ChildProgram program(folder.root(), port, env({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}));
  // The landing page requests made here also cause the event line looked for below.
  ASSERT_TRUE(serving(program)) << program.output();
  // Without a window the event lines go to standard output.
  EXPECT_TRUE(PumpUntil([&] { return program.output().find("/photo/phone被访问") != std::string::npos; }, 3000))
      << program.output();
}

}  // namespace
