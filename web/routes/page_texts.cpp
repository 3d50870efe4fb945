#include "web/routes/page_texts.h"

#include "base/language.h"
#include "web/routes/routes.h"

namespace web {

namespace {

std::string make_texts_script() {
  Json texts = Json::object();
  Json print = Json::array();
  for (const LangTable* table : language::languages) print.push_back(lang_values(*table));
  texts["print"] = print;
  for (const language::PageTexts& page : language::page_texts) {
    Json tables = Json::array();
    for (const LangTable& table : page.tables) tables.push_back(lang_values(table));
    texts[page.page] = tables;
  }
  return "// The pages' texts by page and language index (Chinese, English, Spanish,\n"
         "// Portuguese), made by the program from its language tables.\n"
         "window.TEXTS = " +
         to_json(texts) + ";\n";
}

}  // namespace

const std::string& texts_script() {
  // The tables are constant: the script is made once.
  static const std::string script = make_texts_script();
  return script;
}

}  // namespace web
