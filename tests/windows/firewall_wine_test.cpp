// The firewall warning of the window program under wine. wine's firewall
// (hnetcfg) answers E_NOTIMPL for the profiles in use and lists no rule, so
// the program's own query ends "unknown" there; the warning's cases are
// chosen through the file CORVANTA_TEST_FIREWALL names, which the stand-in
// netsh turns to "allowed" when it is asked to add a rule.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "base/firewall.h"
#include "base/language.h"
#include "base/platform.h"
#include "child_process_win32.h"
#include "netsh_place.h"
#include "program_process.h"
#include "window_search_win32.h"
#include "wine_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace winetest;
using testsupport::children_of_class;
using testsupport::window_text;

// The shown Static control whose text, as wrapped, is `text`.
HWND shown_text(HWND frame, const std::string& text) {
  for (HWND control : children_of_class(frame, L"Static")) {
    std::string said = window_text(control);
    for (char& c : said)
      if (c == '\n') c = ' ';
    if (said == text && IsWindowVisible(control)) return control;
  }
  return nullptr;
}

std::string day_logs(const fs::path& root) {
  std::string lines;
  if (fs::exists(root / "db" / "logs"))
    for (const auto& day : fs::directory_iterator(root / "db" / "logs")) lines += read_all(day.path());
  return lines;
}

struct Started {
  HANDLE process;
  ~Started() {
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
};

TEST(WineFirewall, WinesOwnFirewallAnswersNothingAndTheCheckSaysUnknown) {
  SetEnvironmentVariableW(L"CORVANTA_TEST_FIREWALL", nullptr);
  EXPECT_EQ(phones_blocked_by_firewall(executable_file(), 5000), FirewallAnswer::unknown);
}

// The window tells the owner only when the check says blocked; its button
// runs netsh elevated with the setup's rule, and the warning goes once the
// check says the phones are let in.
TEST(WineFirewall, TheWarningShowsOnlyWhenBlockedAndItsButtonAddsTheRule) {
  struct Case {
    const char* answer;  // nullptr: wine's own firewall
    bool shown;
  };
  for (Case c : {Case{"blocked", true}, Case{"allowed", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.answer ? c.answer : "wine's firewall");
    auto dir = testsupport::fresh_install();
    ASSERT_EQ(testsupport::run_program(dir, "--init-db", "pw\n").status, 0);
    NetshPlace netsh(dir);
    const fs::path answer = dir / "firewall.txt";
    if (c.answer) {
      write(answer, std::string(c.answer) + "\n");
      SetEnvironmentVariableW(L"CORVANTA_TEST_FIREWALL", answer.wstring().c_str());
    } else {
      SetEnvironmentVariableW(L"CORVANTA_TEST_FIREWALL", nullptr);
    }
    const fs::path program = testsupport::PROGRAM;
    Started started{testsupport::start_child(
        program, testsupport::quoted(program.wstring()) + L" --port " + std::to_wstring(testsupport::free_port()), dir,
        nullptr, nullptr, nullptr)};
    SetEnvironmentVariableW(L"CORVANTA_TEST_FIREWALL", nullptr);
    HWND frame = nullptr;
    ASSERT_TRUE(wait_until([&] { return (frame = testsupport::main_window(GetProcessId(started.process))); }, 30s));

    const std::string blocked = language::window_text("firewallBlocked");
    const std::string how_to = language::window_text("firewallHowTo");
    HWND button = testsupport::child_with_text(frame, L"Button", language::window_text("firewallAllow"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(IsWindowVisible(button) != FALSE, c.shown);
    EXPECT_EQ(shown_text(frame, blocked) != nullptr, c.shown);
    EXPECT_EQ(shown_text(frame, how_to) != nullptr, c.shown);
    if (!c.shown) {
      EXPECT_EQ(day_logs(dir).find(blocked), std::string::npos);
      continue;
    }
    // The owner is told in the event log too, once.
    ASSERT_TRUE(wait_until([&] { return day_logs(dir).find(blocked) != std::string::npos; }, 10s));

    testsupport::click(button);
    // The setup's rule, for the program's path as Windows names it.
    const std::regex add(R"(advfirewall firewall add rule name="Corvanta" dir=in action=allow )"
                         R"(program="[A-Z]:\\[^"]*\\Corvanta\.exe" enable=yes profile=private\n)");
    ASSERT_TRUE(wait_until([&] { return fs::exists(netsh.log) && std::regex_match(read_all(netsh.log), add); }, 30s))
        << (fs::exists(netsh.log) ? read_all(netsh.log) : "netsh was not run");
    EXPECT_TRUE(wait_until([&] { return !IsWindowVisible(button) && !shown_text(frame, blocked); }, 10s))
        << "the warning stays after the rule was added";
    std::string logged = day_logs(dir);
    EXPECT_EQ(logged.find(blocked), logged.rfind(blocked));
  }
}

}  // namespace
