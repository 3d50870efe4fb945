// The pages' texts come from the program's tables, in the shop's language:
// the markup as the templates write it and the block the scripts read, and
// every key the templates and scripts name.
#include <gtest/gtest.h>

#include <regex>

#include "base/language.h"
#include "test_service.h"
#include "web/http/files.h"
#include "web/http/json_writer.h"
#include "web/routes/page_texts.h"

namespace fs = std::filesystem;
using testsupport::TestService;
using web::Json;

namespace {

// The JSON of <script type="application/json" id="texts">.
Json texts_block(const std::string& html) {
  const std::string head = R"(<script type="application/json" id="texts">)";
  size_t at = html.find(head);
  if (at == std::string::npos) return nullptr;
  at += head.size();
  return Json::parse(html.substr(at, html.find("</script>", at) - at));
}

struct Language {
  explicit Language(int i) { language::make_current(i); }
  ~Language() { language::make_current(0); }
};

TEST(PageTexts, EveryPageIsInTheShopsLanguageInItsMarkupAndItsScriptsTexts) {
  // The print pages need a printer for their offsets.
  TestService service([](web::Service& svc) { svc.settings.printer.backend = PrinterBackend::simulated; });
  const std::string cookie = service.session_cookie("admin");
  struct Case {
    const char* path;
    std::vector<const char*> tables;  // what the page's scripts get; none: a page without scripts
    const char* table;                // a text the markup shows
    const char* key;
  } cases[] = {
      {"/login", {}, "login", "password"},
      {"/manage", {"manage", "manage_jobs", "manage_storage", "manage_printer"}, "manage_jobs", "heldOnly"},
      {"/plt/upload", {"plt"}, "plt", "baud"},
      {"/photo/print_page", {"main", "customer"}, "main", "zoomOut"},
      {"/photo/print_other", {"main", "customer"}, "main", "printSize"},
      {"/photo/phone", {}, "customer", "otherPage"},
  };
  const char* const HTML_LANG[] = {"zh", "en", "es", "pt"};
  // Switched while the service runs: the next page of each is in the new language.
  for (int lang : {0, 2, 1}) {
    Language current(lang);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + " in language " + std::to_string(lang));
      auto r = service.client().Get(c.path, httplib::Headers{{"Cookie", cookie}});
      ASSERT_TRUE(r);
      ASSERT_EQ(r->status, 200);
      EXPECT_NE(r->body.find(std::string("<html lang=\"") + HTML_LANG[lang] + "\""), std::string::npos);
      EXPECT_NE(r->body.find(language::page_texts_of(c.table).at(lang)[c.key]), std::string::npos);
      Json block = texts_block(r->body);
      if (c.tables.empty()) {
        EXPECT_TRUE(block.is_null()) << "a page without scripts carries no texts for them";
        continue;
      }
      ASSERT_TRUE(block.is_object());
      ASSERT_EQ(block.size(), c.tables.size());
      for (const char* table : c.tables) {
        const LangTable& expected = language::page_texts_of(table).at(lang);
        ASSERT_EQ(block[table].size(), expected.text.size()) << table;
        for (const auto& [key, text] : expected.text) EXPECT_EQ(block[table].value(key, "<missing>"), text) << key;
      }
    }
  }
}

TEST(PageTexts, TheBlockCannotBeEndedByAText) {
  // No text holds "<" today; the block is written so that one could.
  TestService service;
  auto r = service.client().Get("/plt/upload");
  ASSERT_TRUE(r);
  const std::string head = R"(<script type="application/json" id="texts">)";
  size_t at = r->body.find(head);
  ASSERT_NE(at, std::string::npos);
  std::string block = r->body.substr(at + head.size(), r->body.find("</script>", at) - at - head.size());
  EXPECT_EQ(block.find('<'), std::string::npos);
  EXPECT_EQ(web::script_json(Json{{"x", "</script><!--"}}), R"({"x": "\u003c/script>\u003c!--"})");
}

TEST(PageTexts, EveryTextTheTemplatesAndScriptsNameIsInItsTableInEveryLanguage) {
  // {{t.table.key}} in a template, t.table.key in a script.
  const std::regex reference(R"(\bt\.(\w+)\.(\w+))");
  int files = 0;
  for (const char* folder : {"templates", "static/js"}) {
    for (const auto& e : fs::directory_iterator(fs::path(SOURCE_DIR) / folder)) {
      const std::string name = e.path().filename().string();
      SCOPED_TRACE(name);
      std::string text = web::read_file(e.path());
      int keys = 0;
      for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it, ++keys) {
        const std::string table = (*it)[1].str(), key = (*it)[2].str();
        const std::vector<LangTable>* tables = nullptr;
        try {
          tables = &language::page_texts_of(table);
        } catch (const std::out_of_range&) {
          ADD_FAILURE() << "no table " << table;
          continue;
        }
        for (const LangTable& t : *tables) EXPECT_TRUE(t.text.count(key)) << table << "." << key << " in " << t.id;
      }
      files += keys > 0;
    }
  }
  // The pattern still fits the files.
  EXPECT_GT(files, 10);
}

}  // namespace
