// upgrade.bat under the system's own cmd (wine's on this machine), written
// by the program's generator and started as the program starts it: a
// stand-in old version finishes an update and a stand-in new version reports
// where it was started and which database it found.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "update/upgrade_script.h"
#include "wine_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace winetest;

// A '%' pair that names a variable, a lone '%', '!', '^', '&', brackets and
// letters outside every single ANSI code page.
const wchar_t* const AWKWARD_TOP = L"Tienda %OS% 100% \u00f1";
const wchar_t* const AWKWARD_PROGRAM = L"Programa-\u00f1 %PATH% a!b!c ^ & (1) \u041c\u0430\u0433\u0430\u0437\u0438\u043d \u95e8\u5e97";

bool has_child(DWORD parent) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
    found = entry.th32ParentProcessID == parent;
  CloseHandle(snapshot);
  return found;
}

// A top folder with an installed old version and an unpacked new one.
class Shop {
 public:
  explicit Shop(const std::wstring& program_name) {
    // Beside the test program: under a wine prefix whose locale changed the
    // profile's temporary folder may not exist.
    top_ = beside_this_program(L"") / (L"swap-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(++count_)) / AWKWARD_TOP;
    program_ = top_ / program_name;
    fs::path standin = beside_this_program(L"swap_standin.exe");
    fs::create_directories(program_);
    fs::copy_file(standin, program_ / update::WINDOWS_PROGRAM);
    write(program_ / "db" / "printer.db", "the shop's jobs");
    write(program_ / "db" / "secret_key", "key");
    write(program_ / "settings.toml", "BLT_KEY = \"12345678\"\n");
    write(program_ / "photo" / "net_img" / "a.jpg", "picture");
    write(program_ / "plt" / "cut.plt", "IN;");
    fs::create_directories(unpacked());
    fs::copy_file(standin, unpacked() / update::WINDOWS_PROGRAM);
    write(unpacked() / "db" / "printer.db", "fresh");
    write(unpacked() / "templates" / "index.html", "<p>1.7</p>");
  }
  ~Shop() {
    // The new version may still be ending in its folder.
    remove_tree(top_.parent_path(), 10s);
  }

  const fs::path& top() const { return top_; }
  const fs::path& program() const { return program_; }
  fs::path unpacked() const { return top_ / update::UNPACK_FOLDER; }
  fs::path installed() const { return top_ / update::NEW_PROGRAM_FOLDER; }

  // The old version, started in its folder, finishes the update and ends;
  // returns once the script it started has ended too.
  void finish_update() {
    std::wstring exe = (program_ / update::WINDOWS_PROGRAM).wstring();
    std::wstring command = L"\"" + exe + L"\" old";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               program_.wstring().c_str(), &startup, &process));
    CloseHandle(process.hThread);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(wait_until([&] { return !has_child(process.dwProcessId); }, 60s)) << "the script is still running";
  }

 private:
  static inline int count_ = 0;
  fs::path top_, program_;
};

TEST(UpgradeSwap, TheNewVersionRunsFromPrinterProgramWithTheShopsData) {
  for (const wchar_t* name : {AWKWARD_PROGRAM, L"PrinterProgram"}) {
    SCOPED_TRACE(utf8(name));
    Shop shop(name);
    shop.finish_update();
    auto started = shop.installed() / "started.txt";
    ASSERT_TRUE(wait_until([&] { return fs::exists(started) && fs::file_size(started) > 0; }, 20s));
    EXPECT_EQ(read_all(started), utf8(shop.installed()) + "\nthe shop's jobs");
    EXPECT_EQ(read_all(shop.installed() / "db" / "secret_key"), "key");
    EXPECT_EQ(read_all(shop.installed() / "settings.toml"), "BLT_KEY = \"12345678\"\n");
    EXPECT_EQ(read_all(shop.installed() / "photo" / "net_img" / "a.jpg"), "picture");
    EXPECT_EQ(read_all(shop.installed() / "plt" / "cut.plt"), "IN;");
    EXPECT_EQ(read_all(shop.installed() / "templates" / "index.html"), "<p>1.7</p>");
    // Nothing left behind but the shop's new program.
    EXPECT_TRUE(wait_until([&] { return !fs::exists(shop.top() / "upgrade.bat"); }, 10s));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(shop.top())) left.push_back(utf8(entry.path().filename()));
    EXPECT_EQ(left, std::vector<std::string>{update::NEW_PROGRAM_FOLDER});
    EXPECT_FALSE(fs::exists(shop.installed() / update::UPGRADE_MARKER));
  }
}

// When the new version cannot take the name PrinterProgram, or an earlier
// update's previous folder still holds a shop's data, the script stops: the
// old version stays where and as it was (without the marker, so that no
// later start takes it for an update's), nothing is removed and nothing is
// started.
TEST(UpgradeSwap, ASwapThatCannotCompleteLosesNothing) {
  struct Case {
    const wchar_t* program;
    const char* why;
  } cases[] = {
      {L"PrinterProgram", "the unpacked folder is held open"},
      {AWKWARD_PROGRAM, "a folder of that name is in the way"},
      {L"PrinterProgram", "an earlier update's previous folder waits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Shop shop(c.program);
    const fs::path previous = shop.top() / update::PREVIOUS_PROGRAM_FOLDER;
    const bool earlier = std::string(c.why).find("earlier") != std::string::npos;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (earlier) {
      write(previous / update::UPGRADE_MARKER, "");
      write(previous / "db" / "printer.db", "the earlier jobs");
    } else if (fs::path(c.program) == update::NEW_PROGRAM_FOLDER) {
      held = CreateFileW(shop.unpacked().wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    } else {
      write(shop.installed() / "someone's.txt", "not ours");
    }
    shop.finish_update();
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

    EXPECT_EQ(read_all(shop.program() / "db" / "printer.db"), "the shop's jobs");
    EXPECT_EQ(read_all(shop.program() / "settings.toml"), "BLT_KEY = \"12345678\"\n");
    EXPECT_EQ(read_all(shop.program() / "photo" / "net_img" / "a.jpg"), "picture");
    EXPECT_TRUE(fs::exists(shop.program() / update::WINDOWS_PROGRAM));
    EXPECT_TRUE(fs::exists(shop.unpacked() / update::WINDOWS_PROGRAM));
    EXPECT_FALSE(fs::exists(shop.program() / update::UPGRADE_MARKER));
    if (earlier) {
      EXPECT_EQ(read_all(previous / "db" / "printer.db"), "the earlier jobs");
      EXPECT_TRUE(fs::exists(previous / update::UPGRADE_MARKER));
    } else {
      EXPECT_FALSE(fs::exists(previous));
    }
    EXPECT_FALSE(fs::exists(shop.program() / "started.txt"));
    EXPECT_FALSE(fs::exists(shop.installed() / "started.txt"));
  }
}

}  // namespace
