#include "program_folder.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <stdlib.h>

#include <stdexcept>

#include "store/database.h"
#include "web/files.h"

namespace testsupport {

namespace fs = std::filesystem;

fs::path make_temp_folder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

ProgramFolder::ProgramFolder() : root_(make_temp_folder("corvanta-test")) {
  for (const char* folder : {"db", "photo/net_img", "photo/ico_img", "plt"}) fs::create_directories(root_ / folder);
  fs::create_directory_symlink(fs::path(SOURCE_DIR) / "templates", root_ / "templates");
  fs::create_directory_symlink(fs::path(SOURCE_DIR) / "static", root_ / "static");
  // Hashing costs ~150 ms; one hashed administrator per test is fine.
  store::create_database(database(), web::read_file(fs::path(SOURCE_DIR) / "db" / "schema.sql"), ADMIN_PASSWORD);
}

ProgramFolder::~ProgramFolder() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void ProgramFolder::sql_on(const std::filesystem::path& database, const std::string& statements) {
  SQLite::Database db(database.string(), SQLite::OPEN_READWRITE, store::BUSY_TIMEOUT_MS);
  db.exec(statements);
}

long long ProgramFolder::sql_int(const std::string& query) const {
  SQLite::Database db(database().string(), SQLite::OPEN_READONLY, store::BUSY_TIMEOUT_MS);
  return db.execAndGet(query).getInt64();
}

}  // namespace testsupport
