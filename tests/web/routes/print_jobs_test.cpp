// The print job routes through the real service, printing on the simulated
// printer.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "devices/picture.h"
#include "tests/support/close_watch.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/picture_bombs.h"
#include "tests/support/pictures.h"
#include "tests/support/test_service.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// At 300 dpi, 2480 by 3508 dots is an A4 page. The output lies under the service's own root, so
// services running side by side do not mix their pages.
void simulated_printer(web::Service& svc) {
  auto& p = svc.settings.printer;
  p.backend = PrinterBackend::simulated;
  p.name = "Test printer";
  p.dpi = {300, 300};
  p.page = {2480, 3508};
  p.offset = {50, 50};
  p.output = (svc.root / "photo" / "printed").string();
}

std::string picture_url() {
  // The largest values are 29 * 8 = 232 and 19 * 12 = 228, so no colour wraps round in its byte.
  auto p = make_picture(30, 20, [](int x, int y) { return Rgba{uint8_t(x * 8), uint8_t(y * 12), 200, 255}; });
  return data_url(png_bytes(p));
}

// A service with the simulated printer already set. The usual printer comes first, then change,
// then configure, so a test can override any of its values. Either function may be left empty.
struct PrintService : TestService {
  explicit PrintService(std::function<void(PrinterSettings&)> change = {},
                        std::function<void(web::Service&)> configure = {})
      : TestService([&](web::Service& svc) {
          simulated_printer(svc);
          if (change) change(svc.settings.printer);
          if (configure) configure(svc);
        }) {}

  fs::path output() const { return svc.settings.printer.output; }
  // Reads one JSON object per line for each printed page. If the file does not exist the loop
  // never runs, so an empty result means that nothing was printed.
  std::vector<nlohmann::json> pages() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(output() / "jobs.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  // Holds the last number given, not the next one: with 16 here the next job gets 17.
  long long counter() const { return folder.sql_int("select num from number"); }
  // Counts held and printed jobs alike; the status column tells them apart.
  long long jobs() const { return folder.sql_int("select count(*) from printer"); }

  // Sizes are passed as text so that tests can also send values that are not numbers, such as
  // "70mm".
  httplib::Result post_print(const std::string& width, const std::string& height, const std::string& image) {
    return client().Post("/photo/print", httplib::Params{{"width", width}, {"height", height}, {"image", image}});
  }
  // Sends the session cookie, because without it the log-in gate answers 302 and the job is never
  // reached.
  httplib::Result confirm(long long id) {
    httplib::Headers h{{"Cookie", session_cookie()}};
    return client().Post("/photo/confirm", h, httplib::Params{{"print_id", std::to_string(id)}});
  }
  std::string get(const std::string& path) {
    auto r = client().Get(path.c_str());
    return r ? r->body : "(no answer)";
  }
};

TEST(PrintMargin, AnswersTheOffsetsInMillimetres) {
  PrintService s;
  auto r = s.client().Get("/print/margin");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The offset of 50 dots at 300 dpi is 50 / 300 * 25.4 = 4.2333 mm, given here to full double
  // precision.
  EXPECT_EQ(r->body, R"({"width": 4.233333333333333, "height": 4.233333333333333})");
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");

  PrintService none([](PrinterSettings& p) { p.backend = PrinterBackend::none; });
  EXPECT_EQ(none.client().Post("/print/margin")->status, 500);
}

TEST(PhotoPrint, ModeOnePrintsAndStoresTheNextNumber) {
  PrintService s;
  // Mode 1 prints a job as it arrives and mode 0 holds it for a confirmation. The counter starts
  // at 16 so that the expected 17 cannot come from a fresh table.
  s.folder.sql("update number set num=16; update tab_mode set mode=1");
  std::string image = picture_url();
  auto r = s.post_print("70", "150", image);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"ret": 0, "info": "success"})");
  EXPECT_EQ(r->get_header_value("X-Ticket-Number"), "17");

  EXPECT_EQ(s.counter(), 17);
  EXPECT_EQ(s.folder.sql_int("select count(*) from printer where number=17 and status=1 and width=70 and height=150"),
            1);
  EXPECT_EQ(s.get("/photo/print_number"), "17");
  EXPECT_EQ(s.events.lines(), std::vector<std::string>{"print_img()被成功调用，来源:127.0.0.1"});

  auto pages = s.pages();
  ASSERT_EQ(pages.size(), 1u);
  // Compared as paths, not strings, so that either kind of separator passes on Windows.
  EXPECT_EQ(fs::path(pages[0]["document"].get<std::string>()), fs::path("photo") / "upload_img.png");
#ifndef _WIN32
  // An exact match: the owner may read and write, and group and others have no rights at all.
  EXPECT_EQ(fs::status(s.svc.root / "photo" / "upload_img.png").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  // Sizes are cut to whole dots: 70 mm is 826.77, so 826, and 150 mm is 1771.65, so 1771. Centred
  // on the page, x is (2480 - 826) / 2 = 827.
  EXPECT_EQ(pages[0]["x"], 827);
  EXPECT_EQ(pages[0]["width"], 826);
  EXPECT_EQ(pages[0]["height"], 1771);
  // The bitmap keeps the picture's own 30 pixels; stretching it to 826 dots is left to the
  // printing.
  EXPECT_EQ(pages[0]["bitmap_width"], 30);
}

TEST(PhotoPrint, AnyPictureFormatLeavesA300DpiPng) {
  auto original = make_picture(40, 25, [](int x, int y) { return Rgba{uint8_t(x * 6), 100, uint8_t(y * 9), 255}; });
  const std::pair<const char*, std::string> cases[] = {
      {"png", png_bytes(original)},
      {"jpeg", jpeg_bytes(original)},
      {"bmp", bmp_bytes(original)},
  };
  PrintService s;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // The media type is not trusted; the bytes say what the picture is.
    ASSERT_EQ(s.post_print("50", "30", data_url(bytes, "image/png"))->status, 200);
    std::string saved = read_bytes(s.svc.root / "photo" / "upload_img.png");
    EXPECT_EQ(devices::sniff_format(saved), devices::PictureFormat::png);
    // PNG stores its resolution in pixels per metre: 300 / 0.0254 is 11811 when rounded.
    EXPECT_EQ(png_ppm(saved), 11811);
    auto picture = devices::decode_picture(saved, devices::PixelLayout::stored);
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(picture.height, 25);
    // Pages are appended, so the last line belongs to the picture just posted.
    EXPECT_EQ(s.pages().back()["bitmap_width"], 40);
  }
  EXPECT_EQ(s.pages().size(), 3u);
}

TEST(PhotoPrint, FailuresInModeOneChangeNothing) {
  // An empty printer function means the usual printer. The two members with defaults stand last so
  // that most cases can leave them out.
  struct Case {
    const char* name;
    std::string width;
    std::string image;
    std::function<void(PrinterSettings&)> printer;
    bool printer_failed = false;  // the page is told so (X-Print-Failure)
    std::string height = "150";
  };
  std::string image = picture_url();
  // The cases fail at successive stages: reading the sizes, splitting the data URL, decoding
  // Base64, decoding the picture and printing. Cutting two characters leaves a Base64 length that
  // is not a multiple of four.
  const Case cases[] = {
      {"width 70mm", "70mm", image, {}},
      {"negative width", "-11", image, {}},
      {"negative height", "70", image, {}, false, "-1"},
      {"no comma", "70", "data:image/png;base64 iVBORw0KGgo", {}},
      {"bad padding", "70", image.substr(0, image.size() - 2), {}},
      {"not a picture", "70", data_url("just some text, not a picture"), {}},
      {"no default printer", "70", image, [](PrinterSettings& p) { p.backend = PrinterBackend::none; }, true},
      {"printer fails after StartPage", "70", image, [](PrinterSettings& p) { p.fail_at = "draw"; }, true},
  };
  // Cases with the usual printer share one service: a failure leaves no trace.
  PrintService shared;
  shared.folder.sql("update number set num=16; update tab_mode set mode=1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round only. A case with its own printer gets a new service, and the rest fall
    // back to the shared one.
    std::optional<PrintService> own;
    if (c.printer) {
      own.emplace(c.printer);
      // The same start as the shared service, since the checks below expect 16 whichever service
      // is used.
      own->folder.sql("update number set num=16; update tab_mode set mode=1");
    }
    PrintService& s = own ? *own : shared;
    auto r = s.post_print(c.width, c.height, c.image);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    // get_header_value gives an empty string for an absent header, so the other cases require that
    // the page is not told of a printer failure.
    EXPECT_EQ(r->get_header_value("X-Print-Failure"), c.printer_failed ? "printer" : "");
    EXPECT_EQ(r->body.find("simulated"), std::string::npos) << "the failure's text stays out of the answer";
    // A failed print must not use up a number, or the customers' tickets would have gaps.
    EXPECT_EQ(s.counter(), 16);
    EXPECT_EQ(s.jobs(), 0);
    EXPECT_TRUE(s.events.lines().empty());
    EXPECT_TRUE(s.pages().empty());
  }
}

TEST(PhotoPrint, OneAddressStoresAtMostItsShareOfTheHourAndALowDiskStoresNothing) {
  TestService s([](web::Service& svc) {
    simulated_printer(svc);
    // Each job carries 300 * 1024 = 307,200 characters. Three make 921,600 and fit in one
    // megabyte; a fourth would make 1,228,800 and does not.
    svc.settings.STORE_MB_PER_HOUR = 1;
  });
  s.folder.sql("update number set num=16; update tab_mode set mode=0");
  // A held job is stored as it came: any text of this size is one.
  httplib::Params job{
      {"width", "70"}, {"height", "150"}, {"image", "data:image/png;base64," + std::string(300 << 10, 'A')}};
  // Makes a new client for each call and binds its socket to the given loopback address, so that
  // the service sees a different sender.
  auto from = [&](const char* source) {
    httplib::Client c("127.0.0.1", s.port());
    c.set_socket_options([source](socket_t sock) { bind_source(sock, source); });
    return c;
  };
  auto jobs = [&] { return s.folder.sql_int("select count(*) from printer"); };
  auto counter = [&] { return s.folder.sql_int("select num from number"); };

  for (int i = 0; i < 3; ++i) EXPECT_EQ(from("127.0.0.1").Post("/photo/print", job)->status, 200) << i;
  auto refused = from("127.0.0.1").Post("/photo/print", job);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->get_header_value("X-Print-Failure"), "quota");
  EXPECT_EQ(jobs(), 3);
  // 16 plus the three stored jobs: the refused one took no number.
  EXPECT_EQ(counter(), 19);
  // Another phone has a share of its own.
  EXPECT_EQ(from("127.0.0.2").Post("/photo/print", job)->status, 200);
  EXPECT_EQ(counter(), 20);

  // A print that fails stores nothing and takes nothing of the share.
  s.folder.sql("update tab_mode set mode=1");
  httplib::Params bad{
      {"width", "70"}, {"height", "150"}, {"image", data_url("not a picture" + std::string(500 << 10, ' '))}};
  // The 512,013 bytes become 682,684 characters of Base64. Were they charged to this address, the
  // second of the three jobs below would already pass the megabyte and be refused.
  EXPECT_EQ(from("127.0.0.3").Post("/photo/print", bad)->status, 500);
  s.folder.sql("update tab_mode set mode=0");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(from("127.0.0.3").Post("/photo/print", job)->status, 200) << i;

  // Below the floor of free space nothing is stored, whoever asks.
  s.svc.settings.FREE_SPACE_FLOOR_MB = 1LL << 40;
  auto full = from("127.0.0.4").Post("/photo/print", job);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 507);
  EXPECT_EQ(full->get_header_value("X-Print-Failure"), "disk");
  EXPECT_EQ(counter(), 23);
}

TEST(PhotoPrint, PictureBombsAreRefusedAndChangeNothing) {
  PrintService s;
  s.folder.sql("update number set num=16; update tab_mode set mode=1");
  auto bombs = picture_bombs();
  for (auto& work : work_bombs()) bombs.push_back(std::move(work));
  for (const auto& bomb : bombs) {
    SCOPED_TRACE(bomb.name);
    auto r = s.post_print("70", "150", data_url(bomb.bytes));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    // Checked after each bomb, so that the trace names the one that moved the counter.
    EXPECT_EQ(s.counter(), 16);
  }
  EXPECT_EQ(s.jobs(), 0);
  EXPECT_TRUE(s.events.lines().empty());
  EXPECT_TRUE(s.pages().empty());
  // The refusal comes before the picture file is written, so not even a partial one is left
  // behind.
  EXPECT_FALSE(fs::exists(s.svc.root / "photo" / "upload_img.png"));

  // Held, a bomb is stored as it came; confirming it fails and it stays held.
  s.folder.sql("update tab_mode set mode=0");
  ASSERT_EQ(s.post_print("70", "150", data_url(picture_bombs().front().bytes))->status, 200);
  // The refused bombs left no rows, so this is the only job and the query needs no condition.
  long long id = s.folder.sql_int("select id from printer");
  EXPECT_EQ(s.confirm(id)->status, 500);
  // "is not 1" is also true when status is null, where an ordinary <> would give null instead of
  // true.
  EXPECT_EQ(s.folder.sql_int("select status is not 1 and update_time is null from printer"), 1);
  EXPECT_TRUE(s.pages().empty());
}

// A TIFF within every bound of its header that is still decoding when its
// time is up: refused like a bomb, and the next customer's print goes on.
TEST(PhotoPrint, APictureStillDecodingAtItsDeadlineIsRefused) {
  // The limit of one millisecond holds for the whole service, including the small picture at the
  // end, which must still decode within it.
  PrintService s({}, [](web::Service& svc) { svc.decode_time_limit = std::chrono::milliseconds(1); });
  s.folder.sql("update number set num=16; update tab_mode set mode=1");
  std::string slow = deflate_tiff(2000, 2000, 8, false);
  // Shows that the size check lets this picture through, so the 500 below is not a refusal for its
  // size.
  ASSERT_NO_THROW(devices::check_picture_size(slow));
  auto r = s.post_print("70", "150", data_url(slow));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(s.counter(), 16);
  EXPECT_EQ(s.jobs(), 0);
  EXPECT_TRUE(s.pages().empty());
  EXPECT_EQ(s.post_print("70", "150", picture_url())->status, 200);
  EXPECT_EQ(s.counter(), 17);
}

TEST(PhotoPrint, OrdinaryPrintsSucceedWhileBombsArrive) {
  constexpr int PRINTS = 10, BOMBS_OF_EACH = 2;
  PrintService s;
  s.folder.sql("update tab_mode set mode=1");
  std::string image = picture_url();
  auto bombs = picture_bombs();
  for (auto& work : work_bombs()) bombs.push_back(std::move(work));
  std::atomic<int> printed{0}, refused{0};
  std::vector<std::thread> posts;
  // Rounds 0 and 1 start a print and one of each bomb, and rounds 2 to 9 only a print, so good and
  // bad requests overlap.
  for (int round = 0; round < std::max(PRINTS, BOMBS_OF_EACH); ++round) {
    if (round < PRINTS)
      posts.emplace_back([&] {
        auto r = s.post_print("70", "150", image);
        if (r && r->status == 200) ++printed;
      });
    if (round < BOMBS_OF_EACH)
      for (const auto& bomb : bombs)
        posts.emplace_back([&] {
          auto r = s.post_print("70", "150", data_url(bomb.bytes));
          if (r && r->status == 500) ++refused;
        });
  }
  // The threads hold references to the service, the pictures and both counters, so all must be
  // joined before anything is compared or destroyed.
  for (auto& t : posts) t.join();
  EXPECT_EQ(printed, PRINTS);
  EXPECT_EQ(refused, BOMBS_OF_EACH * int(bombs.size()));
  // The counter of a new service starts at 0, so it must equal the number of good prints: no bomb
  // took a number.
  EXPECT_EQ(s.counter(), PRINTS);
  EXPECT_EQ(s.folder.sql_int("select count(*) from printer where status=1"), PRINTS);
  EXPECT_EQ(s.pages().size(), size_t(PRINTS));
  EXPECT_EQ(s.events.lines().size(), size_t(PRINTS));
}

TEST(PhotoPrint, ThePictureFileIsWrittenOnceAndNotReadBack) {
  auto original = make_picture(40, 25, [](int x, int y) { return Rgba{uint8_t(x * 6), 100, uint8_t(y * 9), 255}; });
  // The test is skipped with the reason given where closing of files cannot be watched.
  if (auto why = CloseWatch::unavailable()) GTEST_SKIP() << *why;
  PrintService s;
  s.folder.sql("update tab_mode set mode=1");
  fs::path photo = s.svc.root / "photo";
  // Started after the service is up, so files touched during its start are not counted.
  CloseWatch watch(photo);
  const std::pair<const char*, std::string> cases[] = {
      {"png", png_bytes(original)}, {"jpeg", jpeg_bytes(original)}, {"webp", webp_bytes(original)}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(s.post_print("50", "30", data_url(bytes))->status, 200);
    // One closing after writing and none after reading. Asking also sets the counts back to zero,
    // so each picture is judged alone.
    EXPECT_EQ(watch.closed(), std::make_pair(1, 0));
    // The watch sees this reading by the test as well, which is why the next line drops it before
    // the next picture.
    EXPECT_EQ(png_ppm(read_bytes(photo / "upload_img.png")), 11811);
    watch.closed();  // the reading just done
    EXPECT_EQ(s.pages().back()["bitmap_width"], 40);
  }
  // Catches temporary files left behind by a save. Folders are passed over, as the printer's
  // output folder lies in here too.
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(photo))
    if (entry.is_regular_file()) files.insert(entry.path().filename().string());
  EXPECT_EQ(files, std::set<std::string>{"upload_img.png"});
}

TEST(PhotoPrint, GetDoesNoWork) {
  PrintService s;
  auto r = s.client().Get("/photo/print?width=70&height=150&image=x");
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(s.counter(), 0);
  EXPECT_TRUE(s.events.lines().empty());
}

TEST(PhotoConfirm, HeldJobPrintsOnEachConfirmation) {
  PrintService s;
  s.folder.sql("update tab_mode set mode=0");
  ASSERT_EQ(s.post_print("70", "150", picture_url())->status, 200);
  // The number is given when the job is stored, not when it is confirmed, so the customer has a
  // ticket while waiting.
  EXPECT_EQ(s.counter(), 1);
  EXPECT_TRUE(s.pages().empty());
  EXPECT_EQ(s.events.lines().size(), 1u);
  long long id = s.folder.sql_int("select id from printer");
  EXPECT_EQ(s.folder.sql_int("select status is not 1 and update_time is null from printer"), 1);

  // Without a session the log-in gate answers; nothing is printed.
  auto gated = s.client().Post("/photo/confirm", httplib::Params{{"print_id", std::to_string(id)}});
  EXPECT_EQ(gated->status, 302);
  EXPECT_TRUE(s.pages().empty());

  // The second round confirms a job that already has status 1: it is printed again, not refused.
  for (size_t n = 1; n <= 2; ++n) {
    auto r = s.confirm(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "success");
    EXPECT_EQ(s.pages().size(), n);
  }
  EXPECT_EQ(s.folder.sql_int("select status = 1 and update_time is not null from printer"), 1);
  // The same 826 dots for 70 mm as when printing at once, so the stored size is treated alike on
  // both ways.
  EXPECT_EQ(s.pages().back()["width"], 826);
  EXPECT_EQ(s.events.lines().size(), 1u);  // confirmations write no event line
}

TEST(PhotoConfirm, UnprintableHeldJobFailsAndStaysHeld) {
  PrintService s;
  s.folder.sql("update tab_mode set mode=0");
  // Held jobs are stored as received, not checked.
  ASSERT_EQ(s.post_print("70", "150", "not a data url")->status, 200);
  long long id = s.folder.sql_int("select id from printer");
  EXPECT_EQ(s.confirm(id)->status, 500);
  EXPECT_EQ(s.folder.sql_int("select status is not 1 and update_time is null from printer"), 1);
  // The table holds a single job, so the next id cannot exist.
  EXPECT_EQ(s.confirm(id + 1)->status, 500);  // no such job
  EXPECT_TRUE(s.pages().empty());
}

// Each answer names the ticket stored with its own job, however the
// submissions interleave: asking /photo/print_number afterwards could give
// another phone's number.
TEST(PhotoPrint, ConcurrentHeldJobsGetDistinctConsecutiveNumbersEachToldItsOwn) {
  constexpr int POSTS = 50;
  PrintService s;
  s.folder.sql("update number set num=100; update tab_mode set mode=0");
  std::vector<std::thread> posts;
  // Sized before the threads start: each writes only its own element, so no lock is needed and the
  // vector never moves its contents.
  std::vector<std::string> told(POSTS);
  std::atomic<int> ok{0};
  // The thread takes i by value, because the loop has moved on by the time it runs; the rest is
  // shared by reference.
  for (int i = 0; i < POSTS; ++i)
    posts.emplace_back([&, i] {
      // The width tells the jobs apart.
      auto r = s.post_print(std::to_string(10 + i), "10", "data:image/png;base64,QUJD");
      if (r && r->status == 200) {
        ++ok;
        told[i] = r->get_header_value("X-Ticket-Number");
      }
    });
  for (auto& t : posts) t.join();
  EXPECT_EQ(ok, POSTS);
  EXPECT_EQ(s.counter(), 100 + POSTS);
  // With the lowest at 101 and the highest at 150, fifty different numbers leave no room for a gap
  // or a duplicate.
  EXPECT_EQ(s.folder.sql_int("select count(distinct number) from printer"), POSTS);
  EXPECT_EQ(s.folder.sql_int("select min(number) from printer"), 101);
  EXPECT_EQ(s.folder.sql_int("select max(number) from printer"), 100 + POSTS);
  // Looks up each job by its width and compares its stored number with the one its sender was
  // told: post 7, for example, is the row with width 17.
  for (int i = 0; i < POSTS; ++i)
    EXPECT_EQ(told[i],
              std::to_string(s.folder.sql_int("select number from printer where width=" + std::to_string(10 + i))))
        << "width " << 10 + i;
}

}  // namespace
