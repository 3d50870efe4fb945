// The four interface languages, the current one, and switching between them.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct LangTable {
  int id;  // the table's language index
  std::map<std::string, std::string, std::less<>> text;
  // The text of a key; an unknown key is a programming error and throws.
  const std::string& operator[](std::string_view key) const;
};

namespace language {

// chData, enData, spaData, porData: position = language index = id.
extern const std::vector<const LangTable*> languages;

// The current table, exchanged whole: a reader keeps the reference it took
// for its whole render.
const LangTable& lang();
// The index read from the database at start.
int langIndex();

// Reads the stored index; throws when the database, table or row is missing
// or the index is outside 0..3.
void load(const std::filesystem::path& database);
// Makes table i current, lets the window relabel itself, then stores i. A
// failure to store is only logged: the language stays current for this run.
void switch_to(int i, const std::function<void()>& relabel, const std::filesystem::path& database);

}  // namespace language
