/*
 * Builds an installation with a database in a temporary folder, and runs SQL on it through
 * connections that last for one call.
 */
#include "program_folder.h"
#include "program_process.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include "store/database.h"
#include "web/http/files.h"

namespace testsupport {

namespace fs = std::filesystem;

ProgramFolder::ProgramFolder() : root_(fresh_install()) {
  // Hashing costs ~150 ms; one hashed administrator per test is fine.
  store::create_database(database(), web::read_file(root_ / "db" / "schema.sql"), ADMIN_PASSWORD);
}

void ProgramFolder::sql_on(const std::filesystem::path& database, const std::string& statements) {
  // Opened without OPEN_CREATE, so a missing database throws instead of coming up as a new, empty
  // file.
  SQLite::Database db(database.string(), SQLite::OPEN_READWRITE, store::BUSY_TIMEOUT_MS);
  db.exec(statements);
}

long long ProgramFolder::sql_int(const std::string& query) const {
  SQLite::Database db(database().string(), SQLite::OPEN_READONLY, store::BUSY_TIMEOUT_MS);
  return db.execAndGet(query).getInt64();
}

}  // namespace testsupport
