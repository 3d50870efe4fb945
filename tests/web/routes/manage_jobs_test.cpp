// The job list at any size through the real server: the first page, older
// pages, held jobs alone, a ticket number, and what arrived since.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "devices/picture.h"
#include "devices/thumbnail.h"
#include "test_service.h"
#include "base/base64.h"
#include "web/http/files.h"

using testsupport::TestService;

namespace {

// Every test gets its own service and database, filled by the constructor, so tests may change or
// delete rows freely. The service is declared first because the client and the session cookie are
// made from it.
struct ManageJobs : ::testing::Test {
  TestService service;
  httplib::Client http = service.client();
  httplib::Headers logged_in{{"Cookie", service.session_cookie()}};

  // 130 jobs, ticket numbers 1..130; every tenth held, the rest printed.
  ManageJobs() {
    // Building one script between begin and commit makes the 130 inserts a single transaction.
    // Inserted in order into an empty table, the rows get ids equal to their ticket numbers, which
    // the queries by id below depend on.
    std::string sql = "begin;";
    for (int n = 1; n <= 130; ++n)
      sql += "insert into printer(number,width,height,img,status) values(" + std::to_string(n) + ",50,80,'x'," +
             (n % 10 == 0 ? "0" : "1") + ");";
    service.folder.sql(sql + "commit;");
  }

  // The query goes into the URL as it stands, so callers must pass text that needs no escaping. An
  // empty query leaves a bare question mark, which asks for the defaults.
  nlohmann::json jobs(const std::string& query) {
    auto r = http.Get("/manage/jobs?" + query, logged_in);
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200) << query;
    return nlohmann::json::parse(r->body);
  }
  // The ticket numbers of the rows the management page comes rendered with.
  static std::vector<int> first_page(const std::string& page) {
    std::vector<int> n;
    // Bounds the search to the job list, so that rows of the same markup elsewhere on the page are
    // not counted.
    size_t at = page.find("<ul class=\"jobs\"");
    size_t end = page.find("</ul>", at);
    const std::string row = "<li class=\"job\"", number = "data-number=\"";
    // When no row is left, find returns npos, which is never below end, so the loop stops even if
    // the closing tag was not found.
    while ((at = page.find(row, at)) < end) {
      // Moves to just behind the opening quote. Twelve characters hold any int, and stoi stops at
      // the first character that is no digit: 130" and what follows gives 130.
      at = page.find(number, at) + number.size();
      n.push_back(std::stoi(page.substr(at, 12)));
    }
    return n;
  }
  static std::vector<int> numbers(const nlohmann::json& answer) {
    std::vector<int> n;
    for (const auto& j : answer["jobs"]) n.push_back(j["number"]);
    return n;
  }
};

// Counts down with both ends included; range_down(90, 70, 10) is 90, 80, 70.
std::vector<int> range_down(int from, int to, int step = 1) {
  std::vector<int> v;
  for (int n = from; n >= to; n -= step) v.push_back(n);
  return v;
}

}  // namespace

TEST_F(ManageJobs, FirstAnswerHoldsTheNewestPageOnly) {
  auto r = http.Get("/manage", logged_in);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  // Comparing the complete list checks the page size, the order and the absence of older jobs at
  // once: 130 down to 81 is 50 rows.
  EXPECT_EQ(first_page(r->body), range_down(130, 81));
  EXPECT_NE(r->body.find("id=\"waiting-count\">13<"), std::string::npos);
}

TEST_F(ManageJobs, PagesFiltersAndArrivals) {
  struct Case {
    const char* query;
    std::vector<int> numbers;
  } cases[] = {
      {"", range_down(130, 81)},
      {"limit=5", range_down(130, 126)},
      {"before=81&limit=50", range_down(80, 31)},
      {"before=31", range_down(30, 1)},
      {"before=1", {}},
      {"held=1", range_down(130, 10, 10)},
      {"held=1&before=100&limit=3", range_down(90, 70, 10)},
      {"number=77", {77}},
      {"number=777", {}},
      {"number=70&held=1", {70}},
      {"number=71&held=1", {}},
      {"after=125", range_down(130, 126)},
      {"after=115&held=1", {130, 120}},
  };
  // A job is left out of its own before or after query. Filters combine: number=71 with held=1 is
  // empty because 71 was printed. The 13 waiting jobs are counted over the whole table,
  // independent of the filter.
  for (const auto& c : cases) {
    auto answer = jobs(c.query);
    EXPECT_EQ(numbers(answer), c.numbers) << c.query;
    EXPECT_EQ(answer["waiting"], 13) << c.query;
  }
  // Job 70 is held and still has its picture, hence both flags are false. The image address is
  // built from the job's id, here the same as its number.
  auto row = jobs("number=70")["jobs"][0];
  EXPECT_EQ(row["printed"], false);
  EXPECT_EQ(row["removed"], false);
  EXPECT_EQ(row["img"], "/manage/image/70");
}

// Jobs made while the clock was a day behind (or restored from another
// machine) list by when they were made, not by their ids; pages and
// arrivals go on from a job's place in that order.
TEST_F(ManageJobs, TheListGoesByCreationTimeWithTheIdBreakingTies) {
  // Ages ten jobs so that ids and creation times disagree: the list now runs 120 to 1, then 130 to
  // 121. A page cut by id alone would go wrong here, as before=10 must still reach held job 130,
  // and after=125 must find jobs with smaller ids.
  service.folder.sql("update printer set create_time=datetime('now','-1 day') where number>120");
  struct Case {
    const char* query;
    std::vector<int> numbers;
  } cases[] = {
      {"", range_down(120, 71)},
      {"before=71", range_down(70, 21)},
      {"before=1", range_down(130, 121)},
      {"before=125", range_down(124, 121)},
      {"before=121", {}},
      {"after=1&limit=3", range_down(120, 118)},
      {"after=130&limit=3", range_down(120, 118)},
      {"after=125", range_down(120, 71)},
      {"held=1", {120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 130}},
      {"held=1&before=10", {130}},
      {"held=1&after=130&limit=2", {120, 110}},
  };
  for (const auto& c : cases) EXPECT_EQ(numbers(jobs(c.query)), c.numbers) << c.query;
  auto page = http.Get("/manage", logged_in);
  ASSERT_TRUE(page);
  EXPECT_EQ(first_page(page->body), range_down(120, 71));
}

TEST_F(ManageJobs, BadValuesAndTheGate) {
  // The client's mistake, not the service's.
  for (const char* q : {"before=abc", "after=1.5", "number=x1", "limit=ten", "before=99999999999999999999"}) {
    auto r = http.Get(std::string("/manage/jobs?") + q, logged_in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << q;
  }
  auto r = http.Get("/manage/jobs");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
}

TEST_F(ManageJobs, AHeldJobPostedNowIsAmongTheArrivals) {
  // Without mode 0 the posted job would go to the printer and not count as waiting.
  service.folder.sql("update tab_mode set mode=0");
  auto posted = http.Post(
      "/photo/print", httplib::Params{{"width", "50"},
                                      {"height", "80"},
                                      {"image",
                                       "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4"
                                       "nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg=="}});
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 200);
  auto answer = jobs("after=130&held=1");
  ASSERT_EQ(answer["jobs"].size(), 1u);
  // The row is matched with the number the customer was given in the header, which ties the list
  // to that very post.
  EXPECT_EQ(answer["jobs"][0]["number"], std::stoi(posted->get_header_value("X-Ticket-Number")));
  EXPECT_EQ(answer["waiting"], 14);
}

namespace {

// A 300 x 400 design: its left half opaque red, its right half transparent,
// as a print page posts it.
std::string design_data_url(const std::filesystem::path& folder) {
  devices::Picture p;
  p.width = 300;
  p.height = 400;
  p.channels = 4;
  p.stride = 300 * 4;
  // Zero in all four channels is transparent black, so the right half needs no further writing and
  // the loop sets just red and alpha on the left.
  p.pixels.assign(p.stride * p.height, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width / 2; ++x) {
      // Byte offset of a pixel: y whole rows of 1200 bytes plus 4 bytes per pixel. Pixel (2, 1)
      // starts at 1208.
      uint8_t* px = p.pixels.data() + y * p.stride + x * 4;
      px[0] = 255;
      px[3] = 255;
    }
  auto file = folder / "design.png";
  devices::write_png(p, file, std::nullopt);
  return "data:image/png;base64," + base64_encode(web::read_file(file));
}

}  // namespace

TEST_F(ManageJobs, ThumbnailsFitTheBoxAndGoWithTheirPicture) {
  std::string design = design_data_url(service.folder.root());
  service.folder.sql("insert into printer(id,number,width,height,img,status) values(500,500,50,80,'" + design +
                     "',1),(501,501,50,80,'not a picture',1)");
  auto r = http.Get("/manage/thumb/500", logged_in);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_NE(r->get_header_value("Cache-Control").find("private"), std::string::npos);
  // The thumbnail must be less than a quarter of the data URL's length, so that serving the stored
  // design unchanged would fail.
  EXPECT_LT(r->body.size() * 4, design.size());
  devices::Picture thumb = devices::decode_picture(r->body, devices::PixelLayout::stored);
  EXPECT_EQ(thumb.width, devices::THUMBNAIL_WIDTH);
  EXPECT_EQ(thumb.height, devices::THUMBNAIL_HEIGHT);
  // Red on the left; the transparent half laid over white.
  const uint8_t* left = thumb.pixels.data() + 64 * thumb.stride + 10 * 3;
  // Three bytes per pixel after decoding, as JPEG has no alpha. Row 64 is sampled at x 10 and x
  // 85, well away from the colour edge in the middle.
  const uint8_t* right = thumb.pixels.data() + 64 * thumb.stride + 85 * 3;
  // JPEG is lossy, so the colours are checked against bounds. Green tells the right half apart:
  // white has 255, while transparent black merely stripped of its alpha would have 0.
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[1], 60);
  EXPECT_GT(right[1], 200);
  // The same bytes from the cache.
  EXPECT_EQ(http.Get("/manage/thumb/500", logged_in)->body, r->body);

  // Gone with the picture, even from the cache; no thumbnail of what does not decode.
  service.folder.sql("update printer set img='', img_removed_time=datetime('now') where id=500");
  // Three ways to have no thumbnail: a picture removed after its thumbnail was served, one that
  // never decoded, and an id without a row. The first would still answer 200 if the cache were
  // asked before the database.
  for (const char* path : {"/manage/thumb/500", "/manage/thumb/501", "/manage/thumb/9999"})
    EXPECT_EQ(http.Get(path, logged_in)->status, 404) << path;
  EXPECT_EQ(http.Get("/manage/thumb/1")->status, 302);
  // The list names each job's thumbnail; the design's own route stays.
  auto first = jobs("limit=1")["jobs"][0];
  // Jobs 500 and 501 came from one insert, so the higher id comes first and limit=1 gives 501. Its
  // thumbnail is named although fetching it gives 404.
  EXPECT_EQ(first["thumb"], "/manage/thumb/501");
  EXPECT_EQ(first["img"], "/manage/image/501");
}

TEST_F(ManageJobs, HeldJobRemovedWithItsPictureTicketsKeepTheirNumbers) {
  auto post = [&](const std::string& body) {
    return http.Post("/manage/remove_job", logged_in, body, "application/x-www-form-urlencoded");
  };
  // The fixture fills the printer table directly, so the ticket counter is set by hand to its last
  // number. Mode 0 keeps the job posted further down from being printed.
  service.folder.sql("update number set num=130; update tab_mode set mode=0");
  long long held = service.folder.sql_int("select id from printer where number=120");
  long long printed = service.folder.sql_int("select id from printer where number=119");
  // Asking for the thumbnail first makes sure that a failed attempt does not get in the way of the
  // removal.
  ASSERT_EQ(http.Get("/manage/thumb/" + std::to_string(held), logged_in)->status, 404);  // 'x' is no picture

  auto removed = post("print_id=" + std::to_string(held));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->body, R"({"ret": 0, "info": "success"})");
  EXPECT_EQ(service.folder.sql_int("select count(*) from printer where number=120"), 0);
  EXPECT_EQ(http.Get("/manage/image/" + std::to_string(held), logged_in)->status, 404);
  EXPECT_EQ(jobs("held=1&limit=50")["waiting"], 12);

  struct Case {
    std::string body;
    int status;
    const char* answer;
  } refused[] = {
      {"print_id=" + std::to_string(printed), 200, R"({"ret": -1, "info": "printed"})"},
      {"print_id=" + std::to_string(held), 200, R"({"ret": -1, "info": "no such job"})"},
      {"", 400, ""},
      {"print_id=x", 500, ""},
  };
  // A printed job stays in the list, and a second removal of the same job finds nothing; both are
  // ordinary answers with ret -1. A missing id is 400 and one that is no number is 500.
  for (const auto& c : refused) {
    auto r = post(c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.body;
    if (c.status == 200) {
      EXPECT_EQ(r->body, c.answer) << c.body;
    }
  }
  // 130 jobs less the one removed: none of the refused requests deleted a row.
  EXPECT_EQ(service.folder.sql_int("select count(*) from printer"), 129);
  // The counter is untouched: the next ticket is 131, not 120 again.
  EXPECT_EQ(service.folder.sql_int("select num from number"), 130);
  auto next = http.Post("/photo/print", "width=50&height=80&image=" + std::string("data%3Aimage%2Fpng%3Bbase64%2CiVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk%2BM9QDwADhgGAWjR9awAAAABJRU5ErkJggg%3D%3D"),
                        "application/x-www-form-urlencoded");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->get_header_value("X-Ticket-Number"), "131");
  // Without a session nothing is removed.
  auto stranger = http.Post("/manage/remove_job", "print_id=" + std::to_string(held - 10),
                            "application/x-www-form-urlencoded");
  // The id is ten below the removed one, job 110, which is held and could be removed with a
  // session. The redirect is thus due to the missing session alone. The total of 130 is the 129
  // left plus the job just posted.
  EXPECT_EQ(stranger->status, 302);
  EXPECT_EQ(service.folder.sql_int("select count(*) from printer"), 130);
}
