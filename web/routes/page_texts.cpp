#include "web/routes/page_texts.h"

#include "base/language.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// The page's <html lang> value of a language table.
std::string html_lang(const LangTable& table) {
  static const char* const CODES[] = {"zh", "en", "es", "pt"};
  return table.id >= 0 && table.id < 4 ? CODES[table.id] : "en";
}

}  // namespace

std::string script_json(const Json& value) {
  std::string text = to_json(value);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // "<" stands only inside JSON strings, where \u003c reads back the same.
    if (ch == '<')
      out += "\\u003c";
    else
      out += ch;
  }
  return out;
}

void add_texts(Json& values, std::initializer_list<const char*> tables, int lang_index) {
  const auto lang = static_cast<size_t>(lang_index);
  Json texts = Json::object();
  for (const char* table : tables) {
    Json one = Json::object();
    for (const auto& [key, text] : language::page_texts_of(table).at(lang).text) one[key] = text;
    texts[table] = std::move(one);
  }
  values["t_json"] = script_json(texts);
  values["t"] = std::move(texts);
  values["html_lang"] = html_lang(*language::languages.at(lang));
}

}  // namespace web
