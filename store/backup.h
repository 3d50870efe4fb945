// A copy of the database taken while the service runs, and putting a copy
// back while the program is stopped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace store {

// Copies the database as it is when the copy starts (SQLite's online backup
// API: prints go on meanwhile) to `copy`, a file that must not exist. Without
// pictures, the copy's pictures are emptied (marked removed) and its file
// compacted.
void backup_database(const std::filesystem::path& database, const std::filesystem::path& copy, bool with_pictures);

// Why `file` cannot be put in place of the database: not a database, fails
// the integrity check, lacks a table or column the program needs, or is of a
// newer schema than this program. nullopt when it can.
std::optional<std::string> restore_refusal(const std::filesystem::path& file);

// Checks `file` (restore_refusal, throwing its reason), then puts a copy of
// it in place of the database, brought up to date. The replaced database is
// kept beside it; its path is returned (empty when there was none).
std::filesystem::path restore_database(const std::filesystem::path& file, const std::filesystem::path& database);

}  // namespace store
