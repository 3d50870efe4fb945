// Static files through the real server: validators, a lifetime, and 304 for
// a version the browser already holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_service.h"

using testsupport::TestService;
namespace fs = std::filesystem;

TEST(StaticFiles, ValidatorsAndNotModified) {
  TestService service;
  fs::create_directories(service.folder.root() / "static" / "js");
  fs::path file = service.folder.root() / "static" / "js" / "page.js";
  std::ofstream(file, std::ios::binary) << "first();\n";
  auto http = service.client();

  for (const char* path : {"/static/js/page.js"}) {
    SCOPED_TRACE(path);
    auto r = http.Get(path);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    std::string etag = r->get_header_value("ETag");
    ASSERT_GE(etag.size(), 3u);
    EXPECT_EQ(etag.front(), '"');
    EXPECT_NE(r->get_header_value("Cache-Control").find("max-age="), std::string::npos);

    struct Case {
      std::string if_none_match;
      int status;
    } cases[] = {{etag, 304},          {"W/" + etag, 304}, {"\"other\", " + etag, 304},
                 {"*", 304},           {"\"other\"", 200}, {etag.substr(0, etag.size() - 1) + "x\"", 200}};
    for (const auto& c : cases) {
      auto again = http.Get(path, httplib::Headers{{"If-None-Match", c.if_none_match}});
      ASSERT_TRUE(again);
      EXPECT_EQ(again->status, c.status) << c.if_none_match;
      EXPECT_EQ(again->get_header_value("ETag"), etag);
      if (c.status == 304) {
        EXPECT_EQ(again->body, "");
      } else {
        EXPECT_EQ(again->body, r->body);
      }
    }
  }

  // A changed file is a new version.
  auto first = http.Get("/static/js/page.js");
  std::ofstream(file, std::ios::binary) << "second(); // longer\n";
  auto changed = http.Get("/static/js/page.js", httplib::Headers{{"If-None-Match", first->get_header_value("ETag")}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "second(); // longer\n");
  EXPECT_NE(changed->get_header_value("ETag"), first->get_header_value("ETag"));
  // What is not there stays a 404 whatever the request holds.
  EXPECT_EQ(http.Get("/static/js/none.js", httplib::Headers{{"If-None-Match", "*"}})->status, 404);
}
