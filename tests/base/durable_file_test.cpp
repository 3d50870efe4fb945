// Durable writes and renames on the real file system (under wine too:
// FlushFileBuffers and MoveFileExW). What a power cut leaves of them is
// tested on the power-cut folder (tests/powercut).
#include "base/durable_file.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "web/http/files.h"

namespace fs = std::filesystem;
using namespace testsupport;

TEST(DurableFile, WritesWholeReplacesAndLeavesNothingBeside) {
  TempFolder dir("durable");
  auto file = dir / "secret_key";
  write_file_durably(file, "first\n", true);
  EXPECT_EQ(web::read_file(file), "first\n");
  write_file_durably(file, std::string(100000, 'k'));
  EXPECT_EQ(web::read_file(file), std::string(100000, 'k'));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
#ifndef _WIN32
  write_file_durably(file, "owner\n", true);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(DurableFile, RenameReplacesAndSyncFailsForAMissingFile) {
  TempFolder dir("durable");
  write_file_durably(dir / "a.part", "new");
  write_file_durably(dir / "a", "old");
  sync_file(dir / "a.part");
  durable_rename(dir / "a.part", dir / "a");
  EXPECT_EQ(web::read_file(dir / "a"), "new");
  EXPECT_FALSE(fs::exists(dir / "a.part"));
  sync_folder(dir.path());
  EXPECT_THROW(sync_file(dir / "missing"), std::system_error);
  EXPECT_THROW(durable_rename(dir / "missing", dir / "b"), std::exception);
  // A folder that cannot be written to: the temporary file cannot be made.
  EXPECT_THROW(write_file_durably(dir / "no-such-folder" / "f", "x"), std::exception);
}
