// The whole update under wine: a signed archive from the stand-in version
// service on loopback, downloaded with its progress by the old version (a
// stand-in running the program's update code), the swap by upgrade.bat under
// wine's cmd, and the new version started from PrinterProgram with the
// shop's database, settings and pictures, in folders whose names have
// letters outside the ANSI code page and a '%'.
#include <winsock2.h>  // before windows.h, as the HTTP library needs
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "update/upgrade_script.h"
#include "wine_files.h"
#include "wine_update.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace winetest;

TEST(WineUpdate, SignedArchiveDownloadedSwappedAndStartedWithTheShopsData) {
  fs::path scratch = beside_this_program(L"") / (L"update-" + std::to_wstring(GetCurrentProcessId()));
  fs::path top = scratch / L"Tienda %OS% 100% \u00f1 \u041c\u0430\u0433\u0430\u0437\u0438\u043d";
  fs::path old_program = top / L"Programa-\u00f1 %PATH% \u95e8\u5e97";
  fs::create_directories(old_program);
  write(old_program / "db" / "printer.db", "the shop's jobs");
  write(old_program / "settings.toml", "BLT_KEY = \"12345678\"\n");
  write(old_program / "photo" / "net_img" / "a.jpg", "picture");

  fs::path progress = scratch / "progress.txt";
  ASSERT_EQ(update_through_signed_archive(old_program, progress), 0) << "the old version's update failed";

  // The download's progress: whole percentages that never go back, 100 last, then "end".
  std::istringstream lines(read_all(progress));
  std::vector<std::string> messages;
  for (std::string line; std::getline(lines, line);) messages.push_back(line);
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.back(), "end");
  int before = -1;
  for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
    int percent = std::stoi(messages[i]);
    EXPECT_GE(percent, before);
    before = percent;
  }
  EXPECT_EQ(before, 100);

  fs::path installed = top / update::NEW_PROGRAM_FOLDER;
  fs::path started = installed / "started.txt";
  wait_until([&] { return fs::exists(started) && fs::file_size(started) > 0; }, 90s);
  ASSERT_TRUE(fs::exists(started)) << "the new version was not started";
  EXPECT_EQ(read_all(started), utf8(installed) + "\nthe shop's jobs");
  EXPECT_EQ(read_all(installed / "settings.toml"), "BLT_KEY = \"12345678\"\n");
  EXPECT_EQ(read_all(installed / "photo" / "net_img" / "a.jpg"), "picture");
  EXPECT_EQ(read_all(installed / "templates" / "index.html"), "<p>1.7</p>");
  EXPECT_FALSE(fs::exists(old_program));
  EXPECT_FALSE(fs::exists(top / update::UNPACK_FOLDER));

  remove_tree(scratch, 10s);
}

}  // namespace
