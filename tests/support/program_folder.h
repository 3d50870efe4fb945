// A program folder of its own for one test: db/printer.db made from the
// delivered schema, the templates and static files of the source tree, and
// the run-time folders.
#pragma once

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace testsupport {

inline constexpr const char* ADMIN_PASSWORD = "admin-pass";

class ProgramFolder {
 public:
  ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path database() const { return root() / "db" / "printer.db"; }
  // Runs SQL on the database (test set-up and checks).
  void sql(const std::string& statements) const { sql_on(database(), statements); }
  static void sql_on(const std::filesystem::path& database, const std::string& statements);
  long long sql_int(const std::string& query) const;

 private:
  TempFolder root_;
};

}  // namespace testsupport
