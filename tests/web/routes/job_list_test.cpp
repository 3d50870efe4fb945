// The job list at any size through the real server: the first page, older
// pages, held jobs alone, a ticket number, and what arrived since.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_service.h"

using testsupport::TestService;

namespace {

// The client and the cookie are made from service, so service must stay the first member.
struct JobList : ::testing::Test {
  TestService service;
  httplib::Client http = service.client();
  httplib::Headers logged_in{{"Cookie", service.session_cookie()}};

  // 130 jobs, ticket numbers 1..130; every tenth held, the rest printed.
  JobList() {
    // One transaction around the 130 inserts spares SQLite a commit per row. In the fresh table
    // the ids come out equal to the ticket numbers, which the before, after and image checks below
    // rely on.
    std::string sql = "begin;";
    for (int n = 1; n <= 130; ++n)
      sql += "insert into printer(number,width,height,img,status) values(" + std::to_string(n) + ",50,80,'x'," +
             (n % 10 == 0 ? "0" : "1") + ");";
    service.folder.sql(sql + "commit;");
  }

  nlohmann::json jobs(const std::string& query) {
    auto r = http.Get("/manage/jobs?" + query, logged_in);
    // EXPECT does not stop a helper that returns a value, so after a wrong status the body is
    // still parsed, and a body that is not JSON ends the test with an exception.
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200) << query;
    return nlohmann::json::parse(r->body);
  }
  static std::vector<int> numbers(const nlohmann::json& answer) {
    std::vector<int> n;
    for (const auto& j : answer["jobs"]) n.push_back(j["number"]);
    return n;
  }
};

// Both ends are included: range_down(130, 10, 10) gives 130, 120 down to 10, the 13 held jobs.
std::vector<int> range_down(int from, int to, int step = 1) {
  std::vector<int> v;
  for (int n = from; n >= to; n -= step) v.push_back(n);
  return v;
}

}  // namespace

TEST_F(JobList, FirstAnswerHoldsTheNewestPageOnly) {
  auto r = http.Get("/manage", logged_in);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  size_t rows = 0;
  // Starting the next search one character past the last match is enough to count each row once.
  for (size_t at = 0; (at = r->body.find("<li class=\"job\"", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 50u);
  EXPECT_LT(r->body.find("#130 "), r->body.find("#129 "));
  // The page of 50 runs from 130 to 81, so 80 is the first job that must be absent.
  EXPECT_EQ(r->body.find("#80 "), std::string::npos);
  EXPECT_NE(r->body.find("id=\"waiting-count\">13<"), std::string::npos);
}

TEST_F(JobList, PagesFiltersAndArrivals) {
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
  // before and after leave out the named job itself: before=81 starts at 80. The waiting count
  // stays 13 whatever the filter, as it covers the whole table and not the rows returned.
  for (const auto& c : cases) {
    auto answer = jobs(c.query);
    EXPECT_EQ(numbers(answer), c.numbers) << c.query;
    EXPECT_EQ(answer["waiting"], 13) << c.query;
  }
  auto row = jobs("number=70")["jobs"][0];
  EXPECT_EQ(row["printed"], false);
  EXPECT_EQ(row["removed"], false);
  EXPECT_EQ(row["img"], "/manage/image/70");
}

// Jobs made while the clock was a day behind (or restored from another
// machine) list by when they were made, not by their ids; pages and
// arrivals go on from a job's place in that order.
TEST_F(JobList, TheListGoesByCreationTimeWithTheIdBreakingTies) {
  // Jobs 121 to 130 become the oldest, so the order is 120 down to 1, then 130 down to 121. That
  // is why before=1 still finds ten jobs, and after=1 with limit=3 gives 120 to 118: the newest
  // arrivals, not those next to job 1.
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
  EXPECT_LT(page->body.find("#120 "), page->body.find("#119 "));
  EXPECT_EQ(page->body.find("#130 "), std::string::npos);
}

TEST_F(JobList, BadValuesAndTheGate) {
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

TEST_F(JobList, AHeldJobPostedNowIsAmongTheArrivals) {
  // Mode 0 makes the service hold a posted job instead of printing it, so it shows up under
  // held=1.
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
  // The number is taken from the response header instead of being assumed to be 131, since the
  // fixture inserted its rows by SQL. Waiting goes from 13 to 14.
  EXPECT_EQ(answer["jobs"][0]["number"], std::stoi(posted->get_header_value("X-Ticket-Number")));
  EXPECT_EQ(answer["waiting"], 14);
}
