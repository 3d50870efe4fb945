// The setup under wine, silent as a deploying script runs it: installed into
// a folder whose name has letters outside the ANSI code page, a blank and a
// '%'; its registry entries and shortcuts; the uninstaller keeping or
// removing the shop's data; a setup run over an older installation; an
// update of the installed program through the signed archive; and the
// installed program's first start and its settings dialog, driven as an
// owner would (on the private display run.sh gives).
// run.sh names the setup in CORVANTA_TEST_SETUP (its Windows path); without
// it the tests skip.
// httplib first: winsock2.h has to come before windows.h.
#include <httplib.h>
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/language.h"
#include "base/platform.h"
#include "child_process_win32.h"
#include "netsh_place.h"
#include "program_process.h"
#include "update/upgrade_script.h"
#include "window_search_win32.h"
#include "wine_files.h"
#include "wine_update.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace winetest;

const wchar_t* const UNINSTALL_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvanta";
const wchar_t* const RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const RUN_VALUE = L"Corvanta";

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::optional<std::wstring> reg_text(const wchar_t* key, const wchar_t* value) {
  wchar_t data[2048];
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(data);
}

bool reg_key_exists(const wchar_t* key) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

fs::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  SHGetKnownFolderPath(id, 0, nullptr, &path);
  fs::path folder = path ? path : L"";
  CoTaskMemFree(path);
  return folder;
}

class WineInstaller : public testing::Test {
 protected:
  void SetUp() override {
    const char* given = std::getenv("CORVANTA_TEST_SETUP");
    if (!given || !*given) GTEST_SKIP() << "CORVANTA_TEST_SETUP names no setup";
    setup_ = fs::path(given).wstring();
    std::string name = fs::path(given).filename().string();  // Corvanta-<version>-setup.exe
    version_ = name.substr(9, name.size() - 9 - 10);
    scratch_ = beside_this_program(L"") / (L"installer-" + std::to_wstring(GetCurrentProcessId()));
    folder_ = scratch_ / L"Tienda 100% \u00f1 \u041c\u0430\u0433\u0430\u0437\u0438\u043d \u95e8\u5e97";
    program_ = folder_ / update::NEW_PROGRAM_FOLDER;
    fs::create_directories(scratch_);
    // Each test starts as on a PC where nothing was installed: the setup
    // takes its folder and its boxes from an earlier installation's entries.
    RegDeleteTreeW(HKEY_CURRENT_USER, UNINSTALL_KEY);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE);
  }

  void TearDown() override {
    if (fs::exists(folder_ / "Uninstall.exe")) uninstall(L"/REMOVEDATA");
    // The uninstaller's copy of itself may still be ending.
    remove_tree(scratch_, 30s);
  }

  // The setup with `options` and /D= last, unquoted as NSIS wants it.
  void install(const std::wstring& options = L"") {
    std::wstring command = L"\"" + setup_ + L"\" /S " + options + (options.empty() ? L"" : L" ") + L"/D=" +
                           folder_.wstring();
    ASSERT_EQ(run_program(setup_, command, scratch_), 0) << "the setup failed";
  }

  // The uninstaller hands over to a copy of itself and ends at once: done
  // when it has removed itself.
  void uninstall(const std::wstring& options = L"") {
    fs::path uninstaller = folder_ / "Uninstall.exe";
    std::wstring command = L"\"" + uninstaller.wstring() + L"\" /S " + options;
    ASSERT_EQ(run_program(uninstaller.wstring(), command, scratch_), 0) << "the uninstaller failed";
    ASSERT_TRUE(wait_until([&] { return !fs::exists(uninstaller); }, 60s)) << "the uninstaller did not finish";
  }

  // The shop's data, as a season of work leaves it.
  void write_shop_data() {
    write(program_ / "db" / "printer.db", "the shop's jobs");
    write(program_ / "db" / "secret_key", "key");
    write(program_ / "settings.toml", "BLT_KEY = \"12345678\"\n");
    write(program_ / "photo" / "net_img" / "a.jpg", "picture");
    write(program_ / "plt" / "\u82f9\u679c6\u5168\u5305\u524d\u819c.plt", "cut");
  }

  void expect_shop_data() {
    EXPECT_EQ(read_all(program_ / "db" / "printer.db"), "the shop's jobs");
    EXPECT_EQ(read_all(program_ / "db" / "secret_key"), "key");
    EXPECT_EQ(read_all(program_ / "settings.toml"), "BLT_KEY = \"12345678\"\n");
    EXPECT_EQ(read_all(program_ / "photo" / "net_img" / "a.jpg"), "picture");
    EXPECT_EQ(read_all(program_ / "plt" / "\u82f9\u679c6\u5168\u5305\u524d\u819c.plt"), "cut");
  }

  std::wstring program_exe_quoted() const { return L"\"" + (program_ / update::WINDOWS_PROGRAM).wstring() + L"\""; }

  std::wstring setup_;
  std::string version_;
  fs::path scratch_, folder_, program_;
};

TEST_F(WineInstaller, SilentInstallRegistersTheProgramAndTheUninstallerKeepsTheShopsData) {
  install();
  for (const char* file : {"Corvanta.exe", "wx.ico", "settings.example.toml", "README-windows.txt", "db/schema.sql",
                           "templates", "static"})
    EXPECT_TRUE(fs::exists(program_ / file)) << file;
  EXPECT_TRUE(fs::exists(folder_ / "Uninstall.exe"));
  EXPECT_TRUE(fs::exists(known_folder(FOLDERID_Programs) / "Corvanta.lnk"));
  EXPECT_TRUE(fs::exists(known_folder(FOLDERID_Desktop) / "Corvanta.lnk"));

  EXPECT_EQ(reg_text(UNINSTALL_KEY, L"DisplayName"), L"Corvanta");
  EXPECT_EQ(reg_text(UNINSTALL_KEY, L"DisplayVersion"), wide(version_));
  EXPECT_EQ(reg_text(UNINSTALL_KEY, L"InstallLocation"), folder_.wstring());
  EXPECT_EQ(reg_text(UNINSTALL_KEY, L"UninstallString"), L"\"" + (folder_ / "Uninstall.exe").wstring() + L"\"");
  EXPECT_EQ(reg_text(UNINSTALL_KEY, L"QuietUninstallString"),
            L"\"" + (folder_ / "Uninstall.exe").wstring() + L"\" /S");
  EXPECT_EQ(reg_text(UNINSTALL_KEY, L"DisplayIcon"), (program_ / update::WINDOWS_PROGRAM).wstring());
  EXPECT_EQ(reg_text(RUN_KEY, RUN_VALUE), program_exe_quoted());

  write_shop_data();
  write(program_ / "logs" / "2027-01-02.log", "a day");
  // An update swapped in whose new program has not started yet: the shop's
  // data still waits in the previous version's folder.
  const fs::path previous = folder_ / update::PREVIOUS_PROGRAM_FOLDER;
  write(previous / update::UPGRADE_MARKER, "");
  write(previous / "db" / "printer.db", "the jobs before the update");
  uninstall();
  expect_shop_data();
  EXPECT_TRUE(fs::exists(program_ / "logs" / "2027-01-02.log"));
  EXPECT_EQ(read_all(previous / "db" / "printer.db"), "the jobs before the update");
  for (const char* file : {"Corvanta.exe", "wx.ico", "settings.example.toml", "db/schema.sql", "templates", "static"})
    EXPECT_FALSE(fs::exists(program_ / file)) << file;
  EXPECT_FALSE(fs::exists(known_folder(FOLDERID_Programs) / "Corvanta.lnk"));
  EXPECT_FALSE(fs::exists(known_folder(FOLDERID_Desktop) / "Corvanta.lnk"));
  EXPECT_FALSE(reg_key_exists(UNINSTALL_KEY));
  EXPECT_FALSE(reg_text(RUN_KEY, RUN_VALUE));

  // Installed again over the kept data, and removed with it when asked.
  install(L"/NOAUTOSTART /NODESKTOP");
  expect_shop_data();
  EXPECT_FALSE(reg_text(RUN_KEY, RUN_VALUE));
  EXPECT_FALSE(fs::exists(known_folder(FOLDERID_Desktop) / "Corvanta.lnk"));
  uninstall(L"/REMOVEDATA");
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(WineInstaller, SetupOverAnOlderInstallationUpgradesItAndKeepsTheShopsData) {
  install(L"/NODESKTOP");
  write_shop_data();
  // What an older version leaves: its own version and a page this one no
  // longer has.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UNINSTALL_KEY, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const wchar_t old_version[] = L"1.5";
  RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_version), sizeof old_version);
  RegCloseKey(key);
  write(program_ / "templates" / "retired.html", "<p>1.5</p>");
  write(program_ / update::WINDOWS_PROGRAM, "1.5");

  // Run as an owner would: the folder comes from the last installation.
  std::wstring command = L"\"" + setup_ + L"\" /S /NOAUTOSTART";
  ASSERT_EQ(run_program(setup_, command, scratch_), 0);
  EXPECT_EQ(reg_text(UNINSTALL_KEY, L"DisplayVersion"), wide(version_));
  EXPECT_EQ(reg_text(UNINSTALL_KEY, L"InstallLocation"), folder_.wstring());
  EXPECT_NE(read_all(program_ / update::WINDOWS_PROGRAM), "1.5");
  EXPECT_FALSE(fs::exists(program_ / "templates" / "retired.html"));
  EXPECT_TRUE(fs::exists(program_ / "templates"));
  expect_shop_data();
  // The box left unticked this time takes back what the last run made.
  EXPECT_FALSE(reg_text(RUN_KEY, RUN_VALUE));
}

TEST_F(WineInstaller, UpdateOfTheInstalledProgramKeepsTheShopsDataAndTheUninstallEntry) {
  install(L"/NODESKTOP");
  write_shop_data();
  // The installed version finishing an update is the stand-in, with the
  // program's own update code.
  ASSERT_EQ(update_through_signed_archive(program_, scratch_ / "progress.txt"), 0)
      << "the installed version's update failed";
  fs::path started = program_ / "started.txt";
  ASSERT_TRUE(wait_until([&] { return fs::exists(started) && fs::file_size(started) > 0; }, 90s))
      << "the new version was not started";
  EXPECT_EQ(read_all(started), utf8(program_) + "\nthe shop's jobs");
  expect_shop_data();
  EXPECT_EQ(read_all(program_ / "templates" / "index.html"), "<p>1.7</p>");
  EXPECT_FALSE(fs::exists(folder_ / update::UNPACK_FOLDER));
  EXPECT_FALSE(fs::exists(folder_ / update::PREVIOUS_PROGRAM_FOLDER));

  // Every place the installation wrote still names the program.
  EXPECT_TRUE(fs::exists(folder_ / "Uninstall.exe"));
  EXPECT_EQ(reg_text(UNINSTALL_KEY, L"UninstallString"), L"\"" + (folder_ / "Uninstall.exe").wstring() + L"\"");
  EXPECT_TRUE(fs::exists(*reg_text(UNINSTALL_KEY, L"DisplayIcon")));
  EXPECT_EQ(reg_text(RUN_KEY, RUN_VALUE), program_exe_quoted());

  ASSERT_TRUE(wait_until([&] { return !fs::exists(folder_ / "upgrade.bat"); }, 30s));
  uninstall();
  expect_shop_data();
  EXPECT_FALSE(fs::exists(program_ / update::WINDOWS_PROGRAM));
  EXPECT_FALSE(fs::exists(program_ / "templates"));
}

// The stand-in netsh writes down the calls the setup and its uninstaller make.
TEST_F(WineInstaller, FirewallRuleAddedForTheInstalledProgramAndRemovedByTheUninstaller) {
  NetshPlace netsh(scratch_);
  const fs::path& log = netsh.log;

  std::string program = "program=\"" + utf8(program_ / update::WINDOWS_PROGRAM) + "\"";
  std::string add = "advfirewall firewall add rule name=\"Corvanta\" dir=in action=allow " + program +
                    " enable=yes profile=private";
  std::string remove = "advfirewall firewall delete rule name=\"Corvanta\" " + program;
  install(L"/NOFIREWALL");
  EXPECT_EQ(read_all(log), "");
  install();
  // Any older rule for this program goes first, then the one rule.
  EXPECT_EQ(read_all(log), remove + "\n" + add + "\nadvfirewall firewall show rule name=\"Corvanta\"\n");
  write(log, "");
  uninstall();
  EXPECT_EQ(read_all(log), remove + "\n");
}

// The installed program as an owner meets it: started by its shortcut (in
// another folder) on a new installation, it asks for the password and
// serves with it; its settings dialog shows the setup's "start with
// Windows" and writes a changed setting into settings.toml, every comment
// and line of the example kept; "restart now" starts it again, and the new
// start applies the setting.
TEST_F(WineInstaller, TheInstalledProgramsFirstStartAndItsSettingsDialog) {
  using namespace testsupport;
  install(L"/NODESKTOP");
  ASSERT_TRUE(reg_text(RUN_KEY, RUN_VALUE));
  // The texts to look for: the program speaks the setup's language.
  language::make_current(std::max(0, setup_language()));
  const fs::path exe = program_ / update::WINDOWS_PROGRAM;
  const int port = free_port();
  // What it says, for a failure's message.
  const fs::path said = scratch_ / "program.txt";
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE out = CreateFileW(said.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                           CREATE_ALWAYS, 0, nullptr);
  HANDLE first = start_child(exe, quoted(exe.wstring()) + L" --port " + std::to_wstring(port), scratch_, nullptr,
                             out, out);
  CloseHandle(out);
  const DWORD first_id = GetProcessId(first);
  struct End {
    HANDLE first;
    DWORD restarted = 0;
    ~End() {
      language::make_current(0);
      TerminateProcess(first, 0);
      WaitForSingleObject(first, 5000);
      CloseHandle(first);
      HANDLE other = restarted ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, restarted) : nullptr;
      if (other) {
        TerminateProcess(other, 0);
        WaitForSingleObject(other, 5000);
        CloseHandle(other);
      }
    }
  } end{first};

  HWND dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = window_titled(first_id, language::window_text("firstRunTitle"))); },
                         60s));
  const std::string password = "Tienda 100% ñ";
  auto fields = children_of_class(dialog, L"Edit");
  ASSERT_EQ(fields.size(), 2u);
  for (HWND field : fields) type_into(field, password);
  HWND ok = nullptr;
  for (HWND button : children_of_class(dialog, L"Button"))
    if (window_text(button).find("OK") != std::string::npos) ok = button;
  ASSERT_NE(ok, nullptr);
  click(ok);
  // Its window is shown once the web service listens: no connection is
  // tried before (one to a port nobody holds yet can take that port).
  HWND frame = nullptr;
  ASSERT_TRUE(wait_until([&] { return (frame = main_window(first_id)); }, 60s))
      << "no window after the dialog; it said: " << read_all(said);

  httplib::Client http("127.0.0.1", port);
  http.set_connection_timeout(1, 0);
  ASSERT_TRUE(wait_until([&] { return static_cast<bool>(http.Get("/progress")); }, 60s))
      << "it does not serve after the dialog; it said: " << read_all(said);
  auto login = http.Post("/login", httplib::Params{{"name", "admin"}, {"password", password}});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 302);
  // A port the system does not list is refused until PLOTTER_PORTS allows it.
  write(program_ / "plt" / "a.plt", "IN;PU0,0;PD100,0;");
  const httplib::Params resend{{"name", "a.plt"}, {"com", "COM9"}, {"boderate", "9600"}};
  auto refused = http.Post("/plt/resend", resend);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->get_header_value("X-Upload-Refused"), "port");

  // The settings button of the language tab.
  auto day_logs = [&] {
    std::string lines;
    for (const auto& day : fs::directory_iterator(program_ / "db" / "logs")) lines += read_all(day.path());
    return lines;
  };
  const LangTable& texts = language::page_table("settings");
  HWND open = child_with_text(frame, L"Button", texts["open"]);
  ASSERT_NE(open, nullptr);
  click(open);
  HWND settings = nullptr;
  ASSERT_TRUE(wait_until([&] { return (settings = window_titled(first_id, texts["title"])); }, 30s));
  HWND patterns = child_after(settings, child_with_text(settings, L"Static", texts["patterns"]), L"Edit");
  ASSERT_NE(patterns, nullptr);
  type_into(patterns, "COM9");
  // The setup's box and the dialog's are one Run value.
  HWND autostart = child_with_text(settings, L"Button", texts["autostart"]);
  ASSERT_NE(autostart, nullptr);
  EXPECT_EQ(SendMessageW(autostart, BM_GETCHECK, 0, 0), BST_CHECKED);
  click(autostart);
  ASSERT_TRUE(wait_until([&] { return SendMessageW(autostart, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, 10s));
  HWND restart = child_with_text(settings, L"Button", texts["restart"]);
  ASSERT_NE(restart, nullptr);
  EXPECT_FALSE(IsWindowEnabled(restart));
  click(child_with_text(settings, L"Button", texts["save"]));
  ASSERT_TRUE(wait_until([&] { return IsWindowEnabled(restart) != FALSE; }, 30s)) << "not saved";

  std::string example = read_all(program_ / "settings.example.toml");
  const std::string before = "\nPLOTTER_PORTS = []\n";
  ASSERT_NE(example.find(before), std::string::npos);
  EXPECT_EQ(read_all(program_ / "settings.toml"),
            example.replace(example.find(before), before.size(), "\nPLOTTER_PORTS = [\"COM9\"]\n"));
  EXPECT_FALSE(reg_text(RUN_KEY, RUN_VALUE));

  click(restart);
  ASSERT_EQ(WaitForSingleObject(first, 30000), static_cast<DWORD>(WAIT_OBJECT_0)) << "it did not end to restart";
  HWND again = nullptr;
  ASSERT_TRUE(wait_until([&] { return (again = main_window(0, first_id)); }, 60s)) << "no new start";
  GetWindowThreadProcessId(again, &end.restarted);
  ASSERT_TRUE(wait_until([&] { return static_cast<bool>(http.Get("/progress")); }, 60s))
      << "the restarted program does not serve; its log: " << day_logs();
  ASSERT_TRUE(http.Post("/login", httplib::Params{{"name", "admin"}, {"password", password}}));
  auto allowed = http.Post("/plt/resend", resend);
  ASSERT_TRUE(allowed);
  EXPECT_FALSE(allowed->has_header("X-Upload-Refused")) << allowed->status << " " << allowed->body;
}

}  // namespace
