// Faults around the service: nothing is lost or half-written.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "pictures.h"
#include "program_folder.h"
#include "program_process.h"
#include "test_service.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Replaces the whole settings.toml, and is called before the service starts so that the posts need
// no real printer.
void simulated_printer_settings(const fs::path& dir) {
  std::ofstream(dir / "settings.toml") << "[printer]\nbackend = \"simulated\"\noutput = \"photo/printed\"\n";
}

std::string small_picture() {
  auto p = make_picture(40, 30, [](int x, int y) { return Rgba{uint8_t(x * 6), uint8_t(y * 8), 90, 255}; });
  return data_url(png_bytes(p));
}

}  // namespace

TEST(Faults, KilledDuringConcurrentPrintsLeavesAConsistentDatabase) {
  auto dir = fresh_install();
  ASSERT_EQ(run_program(dir, "--init-db", "pw\n").status, 0);
  simulated_printer_settings(dir);
  int port = free_port();
  auto service = start_service(dir, port);
  ASSERT_TRUE(wait_for_service(port));

  const std::string picture = small_picture();
  std::atomic<int> answered{0};
  std::vector<std::thread> posts;
  for (int i = 0; i < 100; ++i)
    posts.emplace_back([&] {
      // A client for each thread lets the posts run at the same time instead of queuing on one
      // connection.
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(20, 0);
      auto r = c.Post("/photo/print", httplib::Params{{"width", "30"}, {"height", "20"}, {"image", picture}});
      // r is null when the kill cuts the connection, so only prints confirmed to the client are
      // counted.
      if (r && r->status == 200) ++answered;
    });
  // Kill it in the middle of the burst.
  for (int i = 0; i < 400 && answered < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Reached after 10 confirmed prints or about 2 seconds (400 waits of 5 ms), whichever comes
  // first.
  end_service_now(service);
  // The threads use locals by reference, and answered is final only once they have ended.
  for (auto& t : posts) t.join();

  auto db = dir / "db" / "printer.db";
  {
    // Opened for writing because SQLite may first have to recover from a journal left by the kill.
    // The block closes the database before the service starts again.
    SQLite::Database check(db.string(), SQLite::OPEN_READWRITE);
    EXPECT_EQ(check.execAndGet("pragma integrity_check").getString(), "ok");
    long long jobs = check.execAndGet("select count(*) from printer").getInt64();
    // More jobs than answers is fine, since a print can be stored and its answer lost. Fewer would
    // mean a confirmed print has vanished.
    EXPECT_GE(jobs, answered.load());
    EXPECT_EQ(check.execAndGet("select count(distinct number) from printer").getInt64(), jobs);
    // The counter must match the highest number handed out; coalesce turns the null max of an
    // empty table into 0.
    EXPECT_EQ(check.execAndGet("select num from number").getInt64(),
              check.execAndGet("select coalesce(max(number),0) from printer").getInt64());
  }
  // And it starts again and goes on counting.
  service = start_service(dir, port);
  ASSERT_TRUE(wait_for_service(port));
  httplib::Client c("127.0.0.1", port);
  auto r = c.Post("/photo/print", httplib::Params{{"width", "30"}, {"height", "20"}, {"image", picture}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  if (auto status = stop_service(service)) {
    EXPECT_EQ(*status, 0);
  }
}
