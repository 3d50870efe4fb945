// The database outlives every version of the program: each release that adds
// to the schema adds a step here, and start-up brings an older database up to
// date. The steps done are counted in the database itself (user_version).
#pragma once

#include <filesystem>

namespace store {

// The version of the schema this program works with: db/schema.sql (version
// 0, as delivered by the first releases) and every step after it.
int schema_version();
// The version of a database file.
int database_version(const std::filesystem::path& database);
// Applies the steps the database lacks, each in a transaction of its own, and
// returns how many were applied. A database newer than this program is left
// as it is (with a warning).
int migrate(const std::filesystem::path& database);

}  // namespace store
