// The upgrade's completion on Windows, where a file another program holds
// open cannot be removed.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_folder.h"
#include "update/update_paths.h"
#include "update/upgrade_complete.h"
#include "update/upgrade_script.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A file of the old version held open (an editor, a virus scan) does not
// stop the start: the shop's data moves in, and what is left of the old
// version goes at a later start.
TEST(UpgradeOnWindows, AnOldFileHeldOpenIsLeftForALaterStart) {
  testsupport::TempFolder temp("corvanta-upgrade-held");
  const fs::path top = temp / "shop", old = top / update::PREVIOUS_PROGRAM_FOLDER,
                 program = top / update::NEW_PROGRAM_FOLDER;
  write(old / update::UPGRADE_MARKER, "");
  write(old / "db" / "printer.db", "the shop's jobs");
  write(old / "db" / "logs" / "today.log", "held");
  write(program / update::WINDOWS_PROGRAM, "1.7");
  HANDLE held = CreateFileW((old / "db" / "logs" / "today.log").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  update::complete_upgrade(program);
  EXPECT_TRUE(fs::exists(program / "db" / "printer.db"));
  EXPECT_FALSE(fs::exists(old / "db" / "printer.db"));
  EXPECT_TRUE(fs::exists(old / update::UPGRADE_MARKER));

  CloseHandle(held);
  update::complete_upgrade(program);
  EXPECT_FALSE(fs::exists(old));
  std::ifstream in(program / "db" / "printer.db", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "the shop's jobs");
}

}  // namespace
