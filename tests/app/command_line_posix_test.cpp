// File modes of the program's secrets, which only POSIX systems have.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fstream>

#include "program_process.h"

namespace fs = std::filesystem;

using testsupport::fresh_install;
using testsupport::run_program;

fs::perms others_and_group(const fs::path& file) {
  return fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all);
}

// The database (password hashes), its WAL and shared-memory files and the
// session key are readable by their owner only: when --init-db makes them,
// and at start for an older installation that left them open to all.
TEST(CommandLine, TheDatabaseAndTheSecretKeyAreForTheOwnerOnly) {
  auto dir = fresh_install();
  const fs::path db = dir / "db" / "printer.db";
  const fs::path wal = db.string() + "-wal", shm = db.string() + "-shm", key = dir / "db" / "secret_key";
  ASSERT_EQ(run_program(dir, "--init-db", "pw\n").status, 0);
  EXPECT_EQ(others_and_group(db), fs::perms::none);
  {
    // SQLite makes the WAL and shared-memory files with the database's mode.
    SQLite::Database writer(db.string(), SQLite::OPEN_READWRITE);
    writer.exec("update tab_config set lang = lang");
    ASSERT_TRUE(fs::exists(wal));
    ASSERT_TRUE(fs::exists(shm));
    EXPECT_EQ(others_and_group(wal), fs::perms::none);
    EXPECT_EQ(others_and_group(shm), fs::perms::none);

    // An older release's files, readable by everyone.
    std::ofstream(key) << std::string(64, 'a') << "\n";
    for (const fs::path& f : {db, wal, shm, key})
      fs::permissions(f, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    int port = testsupport::free_port();
    auto service = testsupport::start_service(dir, port);
    ASSERT_TRUE(testsupport::wait_for_service(port));
    for (const fs::path& f : {db, wal, shm, key}) EXPECT_EQ(others_and_group(f), fs::perms::none) << f;
    testsupport::stop_service(service);
  }
  // A key made at the first start is owner-only from its first byte.
  fs::remove(key);
  int port = testsupport::free_port();
  auto service = testsupport::start_service(dir, port);
  ASSERT_TRUE(testsupport::wait_for_service(port));
  ASSERT_TRUE(fs::exists(key));
  EXPECT_EQ(others_and_group(key), fs::perms::none);
  testsupport::stop_service(service);
  fs::remove_all(dir);
}
