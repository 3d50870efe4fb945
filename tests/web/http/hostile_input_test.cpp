// Input a stranger on the network could send: the service answers with a
// plain status and keeps serving.
#include <gtest/gtest.h>

#include "test_service.h"

using testsupport::TestService;

namespace {

// Builds a body of one part between the delimiters of boundary XyZ, the one the test announces in
// its Content-Type. The disposition is inserted as it stands, so stray quotes and line breaks in
// it reach the server's parser unescaped. Without final_crlf the body ends right at the closing
// "--XyZ--".
std::string multipart(const std::string& disposition, const std::string& content, bool final_crlf = true) {
  return "--XyZ\r\nContent-Disposition: " + disposition + "\r\nContent-Type: application/octet-stream\r\n\r\n" +
         content + "\r\n--XyZ--" + (final_crlf ? "\r\n" : "");
}

}  // namespace

// Eight bodies go to three routes on one service, so damage done by an early one would show in a
// later answer. The routes judge the same body differently, hence the list of accepted statuses:
// what counts is that an answer arrives and is one of these.
TEST(HostileInput, OddMultipartBodiesGetAPlainAnswer) {
  TestService service;
  auto http = service.client();
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"no final CRLF", multipart(R"(form-data; name="file"; filename="a.plt")", "PU0,0;", false)},
      {"quote in the file name", multipart(R"(form-data; name="file"; filename="a\".plt")", "PU0,0;")},
      {"unquoted values", multipart("form-data; name=file; filename=a.plt", "PU0,0;")},
      {"CR LF in the file name", multipart("form-data; name=\"file\"; filename=\"a\r\nSet-Cookie: x=1.plt\"", "x")},
      {"no name", multipart(R"(form-data; filename="a.plt")", "x")},
      {"truncated", "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.plt\"\r\n"},
      {"no boundary at all", "just some bytes"},
      {"boundary only", "--XyZ--\r\n"},
  };
  for (const auto& c : cases) {
    for (const char* path : {"/plt/upload", "/login", "/photo/print"}) {
      // The header names the boundary XyZ for each row, also for those whose body is cut short or
      // never contains it.
      auto r = http.Post(path, c.body, "multipart/form-data; boundary=XyZ");
      ASSERT_TRUE(r) << c.what << " " << path;
      EXPECT_TRUE(r->status == 200 || r->status == 302 || r->status == 400 || r->status == 404 || r->status == 500)
          << c.what << " " << path << ": " << r->status;
      // If the file name with the line break were copied into a header, its second line would
      // become a Set-Cookie of its own, starting with x=1. The service may set its session cookie
      // here, so only that prefix counts as a failure.
      EXPECT_FALSE(r->has_header("Set-Cookie") && r->get_header_value("Set-Cookie").rfind("x=1", 0) == 0);
    }
  }
  // The same file name must not reach the disk either: no stored file may have a line feed in its
  // name.
  for (const auto& entry : std::filesystem::directory_iterator(service.folder.root() / "plt"))
    EXPECT_EQ(entry.path().filename().string().find('\n'), std::string::npos);
  auto alive = http.Get("/progress");
  ASSERT_TRUE(alive);
  EXPECT_EQ(alive->status, 200);
}

// Each value would pass under some careless reading. 4294967297 is 2^32 + 1 and becomes 1 when cut
// to 32 bits; "%2B-1" decodes to "+-1", with two signs; "1%00" decodes to a 1 and a zero byte,
// where a C string would end and read as 1.
TEST(HostileInput, HugeNumbersAndSignsAreRefused) {
  TestService service;
  auto http = service.client();
  httplib::Headers admin{{"Cookie", service.session_cookie()}};
  for (const char* mode : {"99999999999999999999999", "-99999999999999999999999", "4294967297", "--1", "%2B-1",
                           "1e9", "0x1", "%00", "1%00"}) {
    auto r = http.Post("/manage/change_mode", admin, std::string("mode=") + mode, "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500) << mode;
  }
  // The stored mode must still be 1. Values misread as 1 would leave it so too, which is why the
  // status is checked for each of them in the loop.
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 1);
}

TEST(HostileInput, LongPathsAndManyRangesAreRefused) {
  TestService service;
  auto http = service.client();
  auto long_path = http.Get(("/static/" + std::string(5000, 'a')).c_str());
  ASSERT_TRUE(long_path);
  EXPECT_EQ(long_path->status, 414);
  // Makes 51 ranges that each ask for the whole file, so serving them would send it 51 times over.
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 50; ++i) ranges += ",0-";
  auto many = http.Get("/static/css/site.css", httplib::Headers{{"Range", ranges}});
  ASSERT_TRUE(many);
  EXPECT_EQ(many->status, 416);
  // The library still answers each range with the short error text.
  EXPECT_LT(many->body.size(), 20000u);
}

// The library cuts the body right but would name the range asked for.
TEST(HostileInput, RangesAreAnsweredWithTheRangeSentAndErrorPagesWhole) {
  TestService service;
  auto http = service.client();
  // The expected texts are worked out from the file as served, so the stylesheet can change
  // without breaking the test. It must be longer than 10 bytes for the ranges below to be true
  // parts of it.
  const std::string whole = http.Get("/static/css/site.css")->body;
  const std::string n = std::to_string(whole.size());
  ASSERT_GT(whole.size(), 10u);
  struct Case {
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  } cases[] = {
      {"bytes=0-4", 206, "bytes 0-4/" + n, whole.substr(0, 5)},
      {"bytes=0-99999999999", 206, "bytes 0-" + std::to_string(whole.size() - 1) + "/" + n, whole},
      {"bytes=5-" + std::to_string(whole.size() + 10), 206, "bytes 5-" + std::to_string(whole.size() - 1) + "/" + n,
       whole.substr(5)},
      {"bytes=-3", 206, "bytes " + std::to_string(whole.size() - 3) + "-" + std::to_string(whole.size() - 1) + "/" + n,
       whole.substr(whole.size() - 3)},
      {"bytes=" + n + "-", 416, "bytes */" + n, ""},
  };
  for (const auto& c : cases) {
    auto r = http.Get("/static/css/site.css", httplib::Headers{{"Range", c.range}});
    ASSERT_TRUE(r) << c.range;
    EXPECT_EQ(r->status, c.status) << c.range;
    // Reading the value gives only the first header of that name, so a second, contradicting one
    // would go unnoticed without this count.
    EXPECT_EQ(r->get_header_value_count("Content-Range"), 1u) << c.range;
    EXPECT_EQ(r->get_header_value("Content-Range"), c.content_range) << c.range;
    if (c.status == 206) {
      EXPECT_EQ(r->body, c.body) << c.range;
    }
  }
  // Error pages are never cut to a range, nor the refusal of many ranges.
  auto missing = http.Get("/no/such/page", httplib::Headers{{"Range", "bytes=0-0"}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(missing->has_header("Content-Range"));
  // Cut to bytes=0-0, the page would be a single character, so it is compared with the answer to
  // the same request without a range.
  EXPECT_EQ(missing->body, http.Get("/no/such/page")->body);
  // The second range runs backwards, from 40 to 0. The first would leave one byte of the error
  // page, so finding its heading shows that the page was not cut.
  auto many = http.Get("/static/css/site.css", httplib::Headers{{"Range", "bytes=0-0,40-0"}});
  EXPECT_EQ(many->status, 416);
  EXPECT_NE(many->body.find("416 Range Not Satisfiable</h1>"), std::string::npos);
}
