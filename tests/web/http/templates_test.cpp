// The template loader: partials shared by pages, and the failures that must
// show at load rather than as a page with a part missing.
#include "web/http/templates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "temp_folder.h"

namespace fs = std::filesystem;
using web::Json;

namespace {

// GoogleTest builds a new fixture for each test, so no templates carry over from one test to the
// next.
struct TemplateFolder : ::testing::Test {
  testsupport::TempFolder folder{"corvanta-templates"};
  // The temporary stream closes at the end of the statement, so the text is on disk before load
  // runs. Writing an existing name replaces its contents.
  void write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
};

TEST_F(TemplateFolder, APartialRendersWithTheValuesWhereItIsTakenIn) {
  write("_row.html", "[{{name}}{{#lang}}/{{lang.title}}{{/lang}}]");
  write("page.html", "<{{#items}}{{> _row}}{{/items}}|{{> _row}}>");
  web::Templates templates;
  templates.load(folder);
  Json values{{"name", "page <b>"}, {"items", Json::array({{{"name", "a"}}, {{"name", "b"}}})}};
  // Inside items the partial takes each element's name; outside, it takes the outer one,
  // HTML-escaped. Without lang its section yields nothing.
  EXPECT_EQ(templates.render("page.html", values), "<[a][b]|[page &lt;b&gt;]>");
  values["lang"] = {{"title", "标题"}};
  // The items have no lang of their own, so the lookup must fall back to the enclosing values.
  EXPECT_EQ(templates.render("page.html", values), "<[a/标题][b/标题]|[page &lt;b&gt;/标题]>");
}

TEST_F(TemplateFolder, OnePageRendersTheSameOnManyThreads) {
  write("_part.html", "{{#items}}{{.}},{{/items}}");
  write("page.html", "{{> _part}}{{> _part}}");
  web::Templates templates;
  templates.load(folder);
  Json values{{"items", Json::array({"x", "y", "z"})}};
  // Sized before the threads start, so each thread's reference to its own slot stays valid.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) result = templates.render("page.html", values);
    });
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, "x,y,z,x,y,z,");
}

TEST_F(TemplateFolder, BrokenTemplatesAndMissingPartialsFailAtLoad) {
  struct Case {
    const char* page;
    const char* partial;
    const char* named;  // in the error
  } cases[] = {
      {"{{> _gone}}", "ok", "_gone"},
      {"{{>_gone }}", "ok", "_gone"},
      {"{{> _part}}", "{{#open}}", "_part.html"},
      {"{{#open}}", "ok", "page.html"},
  };
  // Both files are rewritten and a new loader made for each case. In the third the page itself is
  // sound, so the error must name the partial.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.page);
    write("page.html", k.page);
    write("_part.html", k.partial);
    web::Templates templates;
    try {
      templates.load(folder);
      // Returning from load at all is the failure here.
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(k.named), std::string::npos) << e.what();
    }
  }
}

}  // namespace
