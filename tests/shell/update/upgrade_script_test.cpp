/*
 * Covers the last stage of an update: the Windows batch text that swaps the program folders, and
 * finish_update on the machine running the tests. The batch tests only compare strings, so they
 * need neither Windows nor the folders they name. The end-to-end test goes through run_update with
 * a signed archive, then finish_update, which calls back to close the window and exit. The script
 * does its work apart from the test, which therefore polls for the files it leaves.
 */
#include "shell/update/upgrade_script.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/update/update_finish.h"
#include "shell/update/update_thread.h"
#include "tests/support/program_folder.h"
#include "update_standin.h"

namespace {

using namespace update;
namespace fs = std::filesystem;

// The order matters: cd .. leaves the folder before rd removes it, and a failed copy ends the
// script with exit /b 1, so the old folder goes only after the copies that ran have succeeded.
// Data that does not exist is passed over by its if exist. ren takes a bare name as its second
// argument, and del %0 stands last because it deletes the running script.
TEST(UpgradeBat, SixLinesForTheProgramFolder) {
  EXPECT_EQ(upgrade_bat("C:\\shop\\PrinterProgram"),
            "ping -n 3 127.0.0.1>nul\r\n"
            "cd ..\r\n"
            "if not exist \"C:\\shop\\PrintTest\\db\" md \"C:\\shop\\PrintTest\\db\" || exit /b 1\r\n"
            "if exist \"C:\\shop\\PrinterProgram\\db\\printer.db\" copy /y \"C:\\shop\\PrinterProgram\\db\\printer.db\" "
            "\"C:\\shop\\PrintTest\\db\\printer.db\" >nul || exit /b 1\r\n"
            "if exist \"C:\\shop\\PrinterProgram\\db\\printer.db-wal\" copy /y \"C:\\shop\\PrinterProgram\\db\\printer.db-wal\" "
            "\"C:\\shop\\PrintTest\\db\\printer.db-wal\" >nul || exit /b 1\r\n"
            "if exist \"C:\\shop\\PrinterProgram\\db\\printer.db-shm\" copy /y \"C:\\shop\\PrinterProgram\\db\\printer.db-shm\" "
            "\"C:\\shop\\PrintTest\\db\\printer.db-shm\" >nul || exit /b 1\r\n"
            "if exist \"C:\\shop\\PrinterProgram\\db\\secret_key\" copy /y \"C:\\shop\\PrinterProgram\\db\\secret_key\" "
            "\"C:\\shop\\PrintTest\\db\\secret_key\" >nul || exit /b 1\r\n"
            "if exist \"C:\\shop\\PrinterProgram\\settings.toml\" copy /y \"C:\\shop\\PrinterProgram\\settings.toml\" "
            "\"C:\\shop\\PrintTest\\settings.toml\" >nul || exit /b 1\r\n"
            "if exist \"C:\\shop\\PrinterProgram\\photo\" xcopy /e /i /y /q \"C:\\shop\\PrinterProgram\\photo\" "
            "\"C:\\shop\\PrintTest\\photo\" >nul || exit /b 1\r\n"
            "if exist \"C:\\shop\\PrinterProgram\\plt\" xcopy /e /i /y /q \"C:\\shop\\PrinterProgram\\plt\" "
            "\"C:\\shop\\PrintTest\\plt\" >nul || exit /b 1\r\n"
            "rd /s/q \"C:\\shop\\PrinterProgram\"\r\n"
            "ren \"C:\\shop\\PrintTest\" PrinterProgram\r\n"
            "start /d \"C:\\shop\\PrinterProgram\" Corvanta.exe\r\n"
            "del %0");
}

TEST(UpgradeBat, OtherFolders) {
  struct Case {
    const char* program;
    const char* removed;
    const char* unpacked;
    const char* started;
  } cases[] = {
      // a drive root loses its trailing separator before the names are added
      {"C:\\PrinterProgram", "C:\\PrinterProgram", "C:\\PrintTest", "C:\\PrinterProgram"},
      {"D:\\门店\\Corvanta 1.6\\", "D:\\门店\\Corvanta 1.6", "D:\\门店\\PrintTest", "D:\\门店\\PrinterProgram"},
      {"C:/shop/PrinterProgram", "C:\\shop\\PrinterProgram", "C:\\shop\\PrintTest", "C:\\shop\\PrinterProgram"},
  };
  for (const auto& c : cases) {
    std::string script = upgrade_bat(c.program);
    EXPECT_EQ(script.rfind("ping -n 3 127.0.0.1>nul\r\ncd ..\r\n", 0), 0u) << c.program;
    std::string tail = std::string("\r\nrd /s/q \"") + c.removed + "\"\r\nren \"" + c.unpacked +
                       "\" PrinterProgram\r\nstart /d \"" + c.started + "\" Corvanta.exe\r\ndel %0";
    // The min keeps the unsigned subtraction from wrapping when the script is shorter than the
    // tail; the comparison then fails normally instead of substr throwing.
    EXPECT_EQ(script.substr(script.size() - std::min(script.size(), tail.size())), tail) << c.program;
    EXPECT_NE(script.find(std::string("copy /y \"") + c.removed + "\\db\\printer.db\""), std::string::npos);
  }
}

// The parent folder does not exist, so no script can be put beside the program. finish_update must
// then return false without calling either callback, which leaves the old program running.
TEST(UpdateFinish, AScriptThatCannotBeWrittenClosesNothing) {
  auto paths = update_paths("/nonexistent-corvanta-folder/PrinterProgram");
  bool closed = false, exited = false;
  EXPECT_FALSE(finish_update(
      paths, [&] { closed = true; }, [&](int) { exited = true; }));
  EXPECT_FALSE(closed);
  EXPECT_FALSE(exited);
}

// The condition is tested before the clock, so one that already holds succeeds whatever the limit.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The whole update on this machine: a signed archive holding a program that
// writes where it runs, the script swapping the folders, and the new program
// started from PrinterProgram. The old folder has another name on purpose,
// and the shop's name needs quoting in the script.
TEST(UpdateEndToEnd, TheNewVersionRunsFromPrinterProgram) {
  testsupport::TempFolder temp("corvanta-e2e");
  auto shop = temp / "shop's folder";
  auto old_program = shop / "Corvanta 1.6";
  fs::create_directories(old_program / "db");
  fs::create_directories(old_program / "photo" / "net_img");
  std::ofstream(old_program / "db" / "printer.db") << "the shop's jobs";
  std::ofstream(old_program / "settings.toml") << "BLT_KEY = \"12345678\"\n";
  std::ofstream(old_program / "photo" / "net_img" / "a.jpg") << "picture";

  updatetest::UpdateStandin standin;
  updatetest::ReleaseKey key;
  // Mode 0100755 is a regular file with its execute bits set, which the script needs to start it.
  // pwd records the working directory, so started.txt shows where the new program was run from.
  std::string archive = updatetest::make_zip(
      {{POSIX_PROGRAM, "#!/bin/sh\npwd > started.txt\n", 0100755},
       {"templates/index.html", "<p>1.7</p>"},
       {"db/printer.db", "fresh"}});
  updatetest::publish_release(standin, "/pkg.zip", archive, key, "1.7");

  UpdateJob job;
  job.running_version = 1.6;
  job.url = standin.url("/pkg.zip");
  job.paths = update_paths(old_program);
  // The public half of the key that signed the release, so that the archive passes the signature
  // check.
  job.settings.UPDATE_PUBLIC_KEY = key.public_base64;
  Channel channel;
  ASSERT_TRUE(run_update(job, channel));

  // The window's finish, with the process kept alive for the checks.
  std::vector<std::string> steps;
  // Both callbacks only record their call; a real exit here would end the test process before the
  // script's results could be checked.
  ASSERT_TRUE(finish_update(
      job.paths, [&] { steps.push_back("close window"); },
      [&](int status) { steps.push_back("exit " + std::to_string(status)); }));
  EXPECT_EQ(steps, (std::vector<std::string>{"close window", "exit 0"}));
  auto script = shop / "upgrade.sh";

  auto marker = shop / "PrinterProgram" / "started.txt";
  // The shell creates started.txt before pwd writes to it, so existence alone could let the read
  // below find an empty file.
  ASSERT_TRUE(wait_until([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, std::chrono::seconds(20)));
  EXPECT_EQ(updatetest::read_text(marker), (shop / "PrinterProgram").string() + "\n");
  EXPECT_EQ(updatetest::read_text(shop / "PrinterProgram" / "templates" / "index.html"), "<p>1.7</p>");
  EXPECT_FALSE(fs::exists(old_program));
  // The installation's own data came along; the archive's fresh database did not replace it.
  EXPECT_EQ(updatetest::read_text(shop / "PrinterProgram" / "db" / "printer.db"), "the shop's jobs");
  EXPECT_EQ(updatetest::read_text(shop / "PrinterProgram" / "settings.toml"), "BLT_KEY = \"12345678\"\n");
  EXPECT_EQ(updatetest::read_text(shop / "PrinterProgram" / "photo" / "net_img" / "a.jpg"), "picture");
  EXPECT_FALSE(fs::exists(shop / "PrintTest"));
  // The new program may write its marker before the script has deleted itself, so this needs a
  // wait of its own.
  EXPECT_TRUE(wait_until([&] { return !fs::exists(script); }, std::chrono::seconds(10)));
}

}  // namespace
