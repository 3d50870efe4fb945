// The interface texts, all in one place: tables of texts in the four
// languages (the window's tabs and the customer's pages, the other pages,
// the tray and the window's dialogs), the current language and switching
// between them; and the messages the service shows in one language only.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct LangTable {
  int id;  // the table's language index
  std::map<std::string, std::string, std::less<>> text;
  // The text of a key; an unknown key is a programming error and throws.
  const std::string& operator[](std::string_view key) const;
};

namespace language {

// The "main" tables (the window's tabs and the customer's pages): position =
// language index = id.
extern const std::vector<const LangTable*> languages;

// The current table, exchanged whole: a reader keeps the reference it took
// for its whole render.
const LangTable& lang();
// The index read from the database at start.
int langIndex();

// Makes table i current as the index read at start; throws when i is
// outside 0..3. (shop/language_choice.h reads and stores the index.)
void start_with(int i);
// Makes table i current for the rest of the run.
void make_current(int i);

// Every table of texts by its name ("main", "login", "window", ...): one
// table per language, in the order of `languages`.
struct PageTexts {
  std::string page;
  std::vector<LangTable> tables;
};
extern const std::vector<PageTexts> page_texts;

// The four tables of a name, in the order of `languages`; an unknown name
// throws.
const std::vector<LangTable>& page_texts_of(std::string_view page);
// The table of a name in the current language.
const LangTable& page_table(std::string_view page);

// A text of the window program beyond its tabs (the tray icon, start
// failures) in the current language.
const std::string& window_text(std::string_view key);

// Messages shown as they are, whatever the current language.
inline constexpr const char* LOGIN_NEEDED = "请登录";
inline constexpr const char* LOGIN_REFUSED = "用户名或密码错误!";
inline constexpr const char* PLT_FORMAT_ERROR = "格式错误，请上传plt格式文件";

}  // namespace language
