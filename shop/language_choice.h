// The interface language the shop chose, kept in the database: read at
// start, switched from the window.
#pragma once

#include <filesystem>
#include <functional>

namespace language {

// Reads the stored index and makes its table current; throws when the
// database, table or row is missing or the index is outside 0..3.
void load(const std::filesystem::path& database);
// Makes table i current, lets the window relabel itself, then stores i. A
// failure to store is only logged: the language stays current for this run.
void switch_to(int i, const std::function<void()>& relabel, const std::filesystem::path& database);

}  // namespace language
