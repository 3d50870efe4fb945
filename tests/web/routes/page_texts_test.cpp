// The pages' texts come from the program's tables: the script the service
// makes of them, and the keys the pages ask for.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "base/language.h"
#include "test_service.h"
#include "web/http/files.h"
#include "web/http/json_writer.h"

namespace fs = std::filesystem;
using testsupport::TestService;
using web::Json;

namespace {

const std::string SCRIPT_HEAD = "window.TEXTS = ";

// The tables of a page as the script must carry them.
std::vector<const LangTable*> tables_of(const std::string& page) {
  if (page == "print") return language::languages;
  std::vector<const LangTable*> out;
  for (const auto& p : language::page_texts)
    if (p.page == page)
      for (const LangTable& t : p.tables) out.push_back(&t);
  return out;
}

TEST(PageTexts, TheServedScriptCarriesEveryTableTextForText) {
  TestService service;
  // Nothing beside the program holds the texts: the service makes them.
  fs::remove_all(service.folder.root() / "static");
  fs::create_directory(service.folder.root() / "static");
  auto r = service.client().Get("/static/js/texts.js");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  const std::string& body = r->body;
  size_t at = body.find(SCRIPT_HEAD);
  ASSERT_NE(at, std::string::npos) << body;
  ASSERT_EQ(body.substr(body.size() - 2), ";\n");
  // Escaped as \uXXXX, the script reads the same in any page encoding.
  for (unsigned char ch : body.substr(at)) ASSERT_LT(ch, 0x80);
  Json texts = Json::parse(body.substr(at + SCRIPT_HEAD.size(), body.size() - 2 - at - SCRIPT_HEAD.size()));

  std::set<std::string> pages{"print"};
  for (const auto& p : language::page_texts) pages.insert(p.page);
  ASSERT_EQ(texts.size(), pages.size());
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    auto expected = tables_of(page);
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(texts[page].size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const Json& served = texts[page][i];
      EXPECT_EQ(served["id"], static_cast<int>(i));
      EXPECT_EQ(served.size(), expected[i]->text.size() + 1);  // + id
      for (const auto& [key, text] : expected[i]->text) EXPECT_EQ(served.value(key, "<missing>"), text) << key;
    }
  }
  EXPECT_EQ(texts["plt"][0]["title"], "上传plt文件");
  EXPECT_EQ(texts["print"][1]["updateProgress"], "Update Progress   ");
}

// Which page's tables a template or script takes its texts from.
struct Source {
  const char* file;
  const char* page;
  const char* pattern;  // its first group is a key
  bool has_keys = true;
};

TEST(PageTexts, EveryKeyThePagesAskForIsInTheirTables) {
  const std::string DATA_T = R"re(data-t="([^"]+)")re";
  const std::string LANG_VALUE = R"re(\{\{lang\.(\w+)\}\})re";
  const std::string MORE_VALUE = R"re(\{\{more\.(\w+)\}\})re";
  const std::string STATE_KEY = R"re(: "(state\w+)")re";
  const std::string MEMBER = R"re(\bt\.(\w+))re";
  const std::string CALL = R"re(\bt\("(\w+)"\))re";
  const std::string LIST_MEMBER = R"re(\blistTexts\.(\w+))re";
  const std::string STORAGE_MEMBER = R"re(\bstorageTexts\.(\w+))re";
  const std::string OWNER_MEMBER = R"re(\bownerTexts\.(\w+))re";
  const Source sources[] = {
      {"templates/login.html", "login", DATA_T.c_str()}, {"templates/manage.html", "manage+manage_list+manage_owner", DATA_T.c_str()},
      {"templates/_manage_storage.html", "manage_storage", DATA_T.c_str()},
      {"static/js/manage_list.js", "manage_list", LIST_MEMBER.c_str()},
      {"static/js/manage_list.js", "manage", MEMBER.c_str()},
      {"static/js/manage_storage.js", "manage_storage", STORAGE_MEMBER.c_str()},
      {"static/js/manage.js", "manage_owner", OWNER_MEMBER.c_str()},
      {"static/js/manage_list.js", "manage_owner", OWNER_MEMBER.c_str()},
      {"static/js/manage_storage.js", "manage_owner", OWNER_MEMBER.c_str()},
      {"templates/plt.html", "plt+plt_more", DATA_T.c_str()},
      {"templates/phone.html", "print", LANG_VALUE.c_str()},
      {"templates/phone.html", "customer", MORE_VALUE.c_str()},
      {"static/js/manage.js", "manage", MEMBER.c_str()}, {"static/js/plt.js", "plt+plt_more", MEMBER.c_str()},
      {"static/js/editor.js", "print+customer", CALL.c_str()},
      {"templates/ticket.html", "customer", DATA_T.c_str()},
      {"static/js/ticket.js", "customer", STATE_KEY.c_str()},
      {"templates/_manage_state.html", "manage_state", DATA_T.c_str()},
      {"static/js/manage_state.js", "manage_state", MEMBER.c_str()},
  };
  std::vector<Source> all(std::begin(sources), std::end(sources));
  // The print pages and their partials.
  std::vector<std::string> print_files;
  for (const auto& e : fs::directory_iterator(fs::path(SOURCE_DIR) / "templates")) {
    std::string name = e.path().filename().string();
    if (name.starts_with("print") || name.starts_with("_print")) print_files.push_back("templates/" + name);
  }
  ASSERT_GE(print_files.size(), 3u);
  for (const auto& f : print_files) {
    all.push_back({f.c_str(), "print+customer", DATA_T.c_str(), false});
    all.push_back({f.c_str(), "print", LANG_VALUE.c_str(), false});
  }

  for (const Source& s : all) {
    SCOPED_TRACE(s.file);
    std::string text = web::read_file(fs::path(SOURCE_DIR) / s.file);
    std::regex pattern(s.pattern);
    int keys = 0;
    // A page may take its texts from more than one table ("manage+manage_list").
    std::vector<std::vector<const LangTable*>> page_tables;
    std::string pages = s.page;
    for (size_t at = 0; at != std::string::npos;) {
      size_t plus = pages.find('+', at);
      page_tables.push_back(tables_of(pages.substr(at, plus == std::string::npos ? plus : plus - at)));
      at = plus == std::string::npos ? plus : plus + 1;
    }
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it, ++keys)
      for (size_t lang = 0; lang < 4; ++lang) {
        bool found = false;
        for (const auto& tables : page_tables) found = found || tables.at(lang)->text.count((*it)[1].str());
        EXPECT_TRUE(found) << (*it)[1].str() << " in table " << lang;
      }
    if (s.has_keys) {
      EXPECT_GT(keys, 0) << "no keys found: the pattern no longer fits the file";
    }
  }
}

}  // namespace
