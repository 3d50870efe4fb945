#include "update/upgrade_script.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/program_folder.h"
#include "update/update_finish.h"
#include "update/update_thread.h"
#include "update_standin.h"

namespace {

using namespace update;
namespace fs = std::filesystem;

// cmd reads a batch file in the OEM code page and expands every '%' in its
// text, so no folder's name may be written into it: the script is the same
// plain ASCII for every installation. (It runs under wine's cmd in
// tests/windows.)
TEST(UpgradeBat, PlainAsciiNamingNoFolderPath) {
  std::string script = upgrade_bat();
  EXPECT_EQ(script, upgrade_bat());
  for (std::size_t i = 0; i < script.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(script[i]);
    ASSERT_TRUE((c >= 0x20 && c < 0x7f) || c == '\r' || c == '\n') << "byte " << i;
    if (c == '\n') {
      ASSERT_EQ(script[i - 1], '\r') << "byte " << i;
    }
  }
  EXPECT_EQ(script.find(":\\"), std::string::npos);
  EXPECT_EQ(script.find("%CD%"), std::string::npos);
  EXPECT_EQ(script.substr(script.rfind("\r\n") + 2), "del %0");
}

TEST(UpdateFinish, AScriptThatCannotBeWrittenClosesNothing) {
  auto paths = update_paths("/nonexistent-corvanta-folder/PrinterProgram");
  bool closed = false, exited = false;
  EXPECT_FALSE(finish_update(
      paths, [&] { closed = true; }, [&](int) { exited = true; }));
  EXPECT_FALSE(closed);
  EXPECT_FALSE(exited);
}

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
#ifdef _WIN32
  GTEST_SKIP() << "the POSIX upgrade script; the Windows swap is tested under wine in tests/windows";
#endif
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
  std::string archive = updatetest::make_zip(
      {{POSIX_PROGRAM, "#!/bin/sh\npwd > started.txt\n", 0100755},
       {"templates/index.html", "<p>1.7</p>"},
       {"db/printer.db", "fresh"}});
  updatetest::publish_release(standin, "/pkg.zip", archive, key);

  UpdateJob job;
  job.url = standin.url("/pkg.zip");
  job.paths = update_paths(old_program);
  job.settings.UPDATE_PUBLIC_KEY = key.public_base64;
  Channel channel;
  ASSERT_TRUE(run_update(job, channel));

  // The window's finish, with the process kept alive for the checks.
  std::vector<std::string> steps;
  ASSERT_TRUE(finish_update(
      job.paths, [&] { steps.push_back("close window"); },
      [&](int status) { steps.push_back("exit " + std::to_string(status)); }));
  EXPECT_EQ(steps, (std::vector<std::string>{"close window", "exit 0"}));
  auto script = shop / "upgrade.sh";

  auto marker = shop / "PrinterProgram" / "started.txt";
  ASSERT_TRUE(wait_until([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, std::chrono::seconds(20)));
  EXPECT_EQ(updatetest::read_text(marker), (shop / "PrinterProgram").string() + "\n");
  EXPECT_EQ(updatetest::read_text(shop / "PrinterProgram" / "templates" / "index.html"), "<p>1.7</p>");
  EXPECT_FALSE(fs::exists(old_program));
  // The installation's own data came along; the archive's fresh database did not replace it.
  EXPECT_EQ(updatetest::read_text(shop / "PrinterProgram" / "db" / "printer.db"), "the shop's jobs");
  EXPECT_EQ(updatetest::read_text(shop / "PrinterProgram" / "settings.toml"), "BLT_KEY = \"12345678\"\n");
  EXPECT_EQ(updatetest::read_text(shop / "PrinterProgram" / "photo" / "net_img" / "a.jpg"), "picture");
  EXPECT_FALSE(fs::exists(shop / "PrintTest"));
  EXPECT_TRUE(wait_until([&] { return !fs::exists(script); }, std::chrono::seconds(10)));
}

}  // namespace
