// /api/phone/pltfile and /api/phone/card_img through the real service, with
// the stand-in content store on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "../support/png_reading.h"
#include "../support/standin_process.h"
#include "../support/temp_folder.h"
#include "../support/test_ca.h"
#include "../support/test_service.h"
#include "base/base64.h"
#include "base/path_text.h"
#include "web/preview/blt_cipher.h"

namespace {

namespace fs = std::filesystem;
using testsupport::StandinProcess;
using testsupport::TestService;

// In plotter units of 0.025 mm this outline is 4000 by 8000, so 100 by 200 mm, the same size most
// tests ask for with width=100 and height=200.
constexpr const char* RECTANGLE = "IN;PU0,0;PD4000,0;PD4000,8000;PD0,8000;PD0,0;";
constexpr const char* DATA_PREFIX = "data:image/png;base64,";

// Gives a service the address of the running store, the test CA that its TLS certificate is
// checked against, the key of the encrypted files and a deadline for outside calls. A test that
// needs something missing calls this first and then clears it.
void configure_for(web::Service& svc, const StandinProcess& store) {
  svc.settings.MODEL_STORE_HOST = store.https_host();
  svc.settings.CA_FILE = testsupport::test_ca().ca_cert.string();
  svc.settings.BLT_KEY = testsupport::TEST_BLT_KEY;
  svc.outside_deadline = testsupport::TLS_CALL_DEADLINE;
}

// One folder, one store process and one service are shared by the whole suite. Only the store's
// request log starts afresh for each test, so a test must not change the files or the settings.
class PreviewRoute : public ::testing::Test {
 protected:
  // The order matters: the folder is filled before the store starts on it, and the store must
  // exist before the service, whose configuration dereferences store_.
  static void SetUpTestSuite() {
    data_ = new testsupport::TempFolder("corvanta-store");
    fs::create_directories(*data_ / "model");
    // The temporary stream closes at the end of the statement, so each file is complete on disk
    // when put returns.
    auto put = [](const std::string& name, const std::string& text) {
      std::ofstream(*data_ / "model" / path_of(name)) << text;
    };
    const std::string known = web::encrypt_blt(RECTANGLE, testsupport::TEST_BLT_KEY);
    put("rect.plt", RECTANGLE);  // also served encrypted as rect.blt
    // Capitals: read as plain text. Not rect.BLT, which a file system that
    // ignores case (Windows) would give for rect.blt.
    put("caps.BLT", RECTANGLE);
    put("hex.BLT", known);       // ... so hexadecimal text has no points
    // toupper leaves the digits 0 to 9 alone and changes only a to f, so the bytes stay the same
    // and only their spelling differs.
    put("hex-upper.blt", [&] {
      std::string s = known;
      for (auto& c : s) c = static_cast<char>(toupper(c));
      return s;
    }());
    // One digit becomes x while the length stays as it was, so the digit itself is the only thing
    // wrong.
    put("bad-hex.blt", std::string(known).replace(10, 1, "x"));
    // One digit too many leaves half a byte at the end.
    put("odd.blt", known + "0");
    // Two digits less is one whole byte less: the text still reads as hexadecimal, but its last
    // cipher block is incomplete.
    put("blocks.blt", known.substr(0, known.size() - 2));
    // The first 32 digits are 16 whole bytes from the front of a good text, so the end that
    // carries the padding is gone.
    put("padding.blt", web::encrypt_blt(RECTANGLE, testsupport::TEST_BLT_KEY).substr(0, 32));
    put("empty.blt", "");
    put("nopoints.plt", "IN;SP1;");
    put("notanumber.plt", "PD 100,200;");
    // Points but no drawn line. SizesAtTheBoundsAreDrawn expects 200 for it, so a file needs
    // points, not strokes, to be accepted.
    put("penup.plt", "PU0,0;PU4000,8000;");
    put("a b#ü.plt", RECTANGLE);
    store_ = new StandinProcess(*data_);
    service_ = new TestService([](web::Service& svc) { configure_for(svc, *store_); });
  }
  // Taken down in the reverse order of building, because the service calls the store and the store
  // reads the folder.
  static void TearDownTestSuite() {
    delete service_;
    delete store_;
    delete data_;
  }
  void SetUp() override { store_->requests(true); }

  // The query goes out as written, so callers must percent-encode special characters themselves.
  static httplib::Result get(const std::string& route, const std::string& query) {
    return service_->client().Get(route + "?" + query);
  }
  // The models the store was asked for since the test began.
  static std::vector<std::string> fetched() {
    std::vector<std::string> targets;
    for (const auto& r : store_->requests()) targets.push_back(r["target"]);
    return targets;
  }

  static inline testsupport::TempFolder* data_ = nullptr;
  static inline StandinProcess* store_ = nullptr;
  static inline TestService* service_ = nullptr;
};

// Takes the picture out of the JSON answer. A wrong prefix only records a failure and goes on,
// while data that is not Base64 throws and so ends the test.
testsupport::DecodedPng png_of(const std::string& answer) {
  auto j = nlohmann::json::parse(answer);
  std::string url = j["data"];
  EXPECT_EQ(url.rfind(DATA_PREFIX, 0), 0u);
  auto bytes = base64_decode(url.substr(std::string(DATA_PREFIX).size()));
  if (!bytes) throw std::runtime_error("data is not Base64");
  return testsupport::decode_png(*bytes);
}

TEST_F(PreviewRoute, AnswersTheWorkedExample) {
  auto res = get("/api/phone/pltfile", "file=rect.plt&width=100&height=200");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // Compared as text, since parsing would hide the blanks and the ".0". The canvas has 3 pixels to
  // the millimetre: 100 mm gives 300.0 and 200 mm gives 600.0.
  const std::string head = std::string(R"({"width": 300.0, "height": 600.0, "data": ")") + DATA_PREFIX;
  EXPECT_EQ(res->body.substr(0, head.size()), head);
  EXPECT_EQ(res->body.substr(res->body.size() - 2), "\"}");
  auto png = png_of(res->body);
  EXPECT_EQ(png.width, 300);
  EXPECT_EQ(png.height, 600);
  // Halfway down the picture, the left side of the outline is in column 30 and has ended by column
  // 31.
  EXPECT_TRUE(png.is_black(30, 300));
  EXPECT_TRUE(png.is_white(31, 300));
  EXPECT_EQ(fetched(), std::vector<std::string>{"/model/rect.plt"});

  // The same by POST, values in the form body.
  auto posted = service_->client().Post("/api/phone/pltfile", "file=rect.plt&width=100&height=200",
                                        "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->body, res->body);
  EXPECT_TRUE(service_->events.lines().empty());
}

TEST_F(PreviewRoute, EncryptedFilesAreDecryptedByTheirLowerCaseName) {
  std::string plain = get("/api/phone/pltfile", "file=rect.plt&width=100&height=200")->body;
  for (const char* file : {"rect.blt", "hex-upper.blt", "caps.BLT"}) {
    auto res = get("/api/phone/pltfile", std::string("file=") + file + "&width=100&height=200");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << file;
    EXPECT_EQ(res->body, plain) << file;
  }
  // Capitals are not the encrypted kind: hexadecimal text read as a cut file
  // has no point.
  EXPECT_EQ(get("/api/phone/pltfile", "file=hex.BLT&width=100&height=200")->status, 500);
}

TEST_F(PreviewRoute, BrokenFilesAndStoresEndWith500) {
  // The last two names have no file in the suite's folder, so those cases rest on how the store
  // itself answers them.
  for (const char* file : {"bad-hex.blt", "odd.blt", "blocks.blt", "padding.blt", "empty.blt", "nopoints.plt",
                           "notanumber.plt", "stall.plt", "trickle.plt"}) {
    auto res = get("/api/phone/pltfile", std::string("file=") + file + "&width=100&height=200");
    ASSERT_TRUE(res) << file;
    EXPECT_EQ(res->status, 500) << file;
    // Nothing of ours in the answer: the pipeline's generic text only.
    EXPECT_EQ(res->body.find("hex"), std::string::npos) << file;
    EXPECT_EQ(res->body.find("cut file"), std::string::npos) << file;
  }
  // The service goes on serving.
  EXPECT_EQ(get("/api/phone/pltfile", "file=rect.blt&width=100&height=200")->status, 200);
  EXPECT_TRUE(service_->events.lines().empty());
}

TEST_F(PreviewRoute, ValuesAreCheckedBeforeAnythingIsFetched) {
  // A missing value gives 400 and a present but unusable one gives 500. Sizes run from 1 to 1000,
  // so 0 and 1001 are just outside. The 20-digit height does not fit in 64 bits either.
  const struct {
    std::string query;
    int status;
  } cases[] = {
      {"width=100&height=200", 400},
      {"file=rect.plt&height=200", 400},
      {"file=rect.plt&width=100", 400},
      {"file=rect.plt&width=abc", 400},  // a missing value goes first
      {"file=rect.plt&width=abc&height=200", 500},
      {"file=rect.plt&width=1.5&height=200", 500},
      {"file=rect.plt&width=0&height=200", 500},
      {"file=rect.plt&width=-100&height=200", 500},
      {"file=rect.plt&width=1001&height=200", 500},
      {"file=rect.plt&width=100&height=1001", 500},
      {"file=rect.plt&width=100&height=99999999999999999999", 500},
  };
  for (const auto& c : cases) {
    for (const char* route : {"/api/phone/pltfile", "/api/phone/card_img"}) {
      auto res = get(route, c.query);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, c.status) << route << "?" << c.query;
    }
  }
  // One check after all 22 requests: had a single one reached the store, its target would be in
  // the log.
  EXPECT_TRUE(fetched().empty());
}

TEST_F(PreviewRoute, SizesAtTheBoundsAreDrawn) {
  // The last query decodes to "+7" and " 9 ": a plus sign and surrounding blanks are accepted in a
  // size.
  for (const char* query : {"width=1&height=1000", "width=1000&height=1", "width=%2B7&height=%209%20"}) {
    auto res = get("/api/phone/pltfile", std::string("file=penup.plt&") + query);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << query;
  }
  auto res = get("/api/phone/pltfile", "file=penup.plt&width=1000&height=1");
  auto png = png_of(res->body);
  // 1000 mm by 3 pixels is 3000, and 1 mm is still 3 pixels high.
  EXPECT_EQ(png.width, 3000);
  EXPECT_EQ(png.height, 3);
}

TEST_F(PreviewRoute, FileNameIsSentPercentEncoded) {
  auto res = get("/api/phone/pltfile", "file=a%20b%23%C3%BC.plt&width=100&height=200");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The store logs the raw target. A bare # would have begun a fragment and cut the name short,
  // and ü must travel as its two UTF-8 bytes, C3 BC.
  EXPECT_EQ(fetched(), std::vector<std::string>{"/model/a%20b%23%C3%BC.plt"});
}

TEST_F(PreviewRoute, CardIsCentredOnTheWholeCanvas) {
  auto res = get("/api/phone/card_img", "file=rect.plt&width=100&height=200");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const std::string head = R"({"width": 300.0, "height": 600.0, "data": ")";
  EXPECT_EQ(res->body.substr(0, head.size()), head);
  // Without the 20 mm edge the outline fills the canvas: x 0 to 300, mirrored.
  auto png = png_of(res->body);
  EXPECT_TRUE(png.is_black(0, 300));
  EXPECT_TRUE(png.is_white(1, 300));
  // Columns run from 0 to 299, so this looks just inside the right edge.
  EXPECT_TRUE(png.is_white(298, 300));
}

TEST(PreviewRouteSettings, MissingSettingsOrStoreEndWith500) {
  testsupport::TempFolder data("corvanta-store");
  fs::create_directories(data / "model");
  std::ofstream(data / "model" / "rect.plt") << RECTANGLE;
  // Read while the store is running and used after the block has ended it, hence declared outside.
  int gone_port;
  {
    StandinProcess store(data);
    gone_port = store.https_port();
    // No key: the encrypted file is not even asked for; plain files still work.
    TestService no_key([&](web::Service& svc) {
      configure_for(svc, store);
      svc.settings.BLT_KEY.clear();
    });
    EXPECT_EQ(no_key.client().Get("/api/phone/pltfile?file=rect.blt&width=100&height=200")->status, 500);
    // Must come before the plain request below, which does reach the store and would fill the log.
    EXPECT_TRUE(store.requests().empty());
    EXPECT_EQ(no_key.client().Get("/api/phone/pltfile?file=rect.plt&width=100&height=200")->status, 200);
  }
  // The store is gone: nothing listens on its port any more.
  TestService unreachable([&](web::Service& svc) {
    // No key is set here, but rect.plt needs none, as the service above has just shown. The 500
    // therefore comes from the dead port.
    svc.settings.MODEL_STORE_HOST = "127.0.0.1:" + std::to_string(gone_port);
    svc.settings.CA_FILE = testsupport::test_ca().ca_cert.string();
    svc.outside_deadline = testsupport::TLS_CALL_DEADLINE;
  });
  EXPECT_EQ(unreachable.client().Get("/api/phone/pltfile?file=rect.plt&width=100&height=200")->status, 500);
}

}  // namespace
