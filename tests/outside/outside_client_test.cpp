#include "outside/outside_client.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "../support/environment.h"
#include "../support/standin_process.h"
#include "../support/temp_folder.h"
#include "../support/test_ca.h"
#include "base/path_text.h"
#include "outside/certificate_store.h"

namespace {

namespace fs = std::filesystem;
using testsupport::StandinProcess;
using testsupport::test_ca;

constexpr std::chrono::milliseconds SHORT_DEADLINE{300};
// Far beyond the deadline, far below the stand-in's 30 s stall: the call
// ended because of the deadline and not because the peer gave up.
constexpr std::chrono::seconds ENDED_EARLY{5};

class OutsideClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new testsupport::TempFolder("corvanta-outside");
    fs::create_directories(*data_ / "model");
    std::ofstream(*data_ / "model" / path_of("a b#ü.plt")) << "IN;PU0,0;";
    std::ofstream(*data_ / "model" / "rect.plt") << "IN;PU0,0;PD4000,0;";
    standin_ = new StandinProcess(*data_);
  }
  static void TearDownTestSuite() {
    delete standin_;
    delete data_;
  }
  void SetUp() override {
    settings.CA_FILE = test_ca().ca_cert.string();
    standin_->requests(true);
  }

  std::string https(const std::string& path) const { return "https://" + standin_->https_host() + path; }
  std::string http(const std::string& path) const { return "http://" + standin_->http_host() + path; }

  Settings settings;
  static inline testsupport::TempFolder* data_ = nullptr;
  static inline StandinProcess* standin_ = nullptr;
};

TEST_F(OutsideClient, GetsOverVerifiedTls) {
  web::OutsideAnswer a = web::outside_get(settings, https("/model/rect.plt"));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "IN;PU0,0;PD4000,0;");
  // The status is not examined: a missing file is an answer like any other.
  web::OutsideAnswer missing = web::outside_get(settings, https("/model/none.plt"));
  EXPECT_EQ(missing.status, 404);
}

TEST_F(OutsideClient, RefusesCertificatesItCannotVerify) {
  Settings system_only = settings;
  system_only.CA_FILE.clear();
  EXPECT_THROW(web::outside_get(system_only, https("/model/rect.plt")), std::runtime_error);

  testsupport::TempFolder other_folder("corvanta-other-ca");
  testsupport::TestCa other = testsupport::make_test_ca(other_folder, "Another CA");
  Settings foreign = settings;
  foreign.CA_FILE = other.ca_cert.string();
  EXPECT_THROW(web::outside_get(foreign, https("/model/rect.plt")), std::runtime_error);

  Settings unreadable = settings;
  unreadable.CA_FILE = (other_folder / "absent.pem").string();
  EXPECT_THROW(web::outside_get(unreadable, https("/model/rect.plt")), std::runtime_error);

  // The system store still counts beside CA_FILE: OpenSSL's system store
  // follows SSL_CERT_FILE, so point it at the test CA.
  testsupport::set_env("SSL_CERT_FILE", test_ca().ca_cert.string());
  EXPECT_NO_THROW(web::outside_get(foreign, https("/model/rect.plt")));
  testsupport::unset_env("SSL_CERT_FILE");
}

TEST_F(OutsideClient, PreparedClientsVerifyToo) {
  httplib::Client trusting("https://" + standin_->https_host());
  web::prepare_client(trusting, settings);
  // The store is read once for the program: a prepared client holds the
  // same one as the outside calls.
  EXPECT_EQ(SSL_CTX_get_cert_store(trusting.ssl_context()), web::certificate_store(settings));
  auto res = trusting.Get("/model/rect.plt");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "IN;PU0,0;PD4000,0;");

  Settings system_only = settings;
  system_only.CA_FILE.clear();
  httplib::Client doubting("https://" + standin_->https_host());
  web::prepare_client(doubting, system_only);
  EXPECT_FALSE(doubting.Get("/model/rect.plt"));
}

TEST_F(OutsideClient, ChecksTheServersName) {
  // By name as well as by address.
  EXPECT_EQ(
      web::outside_get(settings, "https://localhost:" + std::to_string(standin_->https_port()) + "/model/rect.plt")
          .body,
      "IN;PU0,0;PD4000,0;");

  testsupport::TempFolder folder("corvanta-named-ca");
  testsupport::TestCa named = testsupport::make_test_ca(folder, "Named CA", "DNS:store.invalid");
  {
    StandinProcess elsewhere(*data_, testsupport::TEST_BLT_KEY, &named);
    Settings trusting = settings;
    trusting.CA_FILE = named.ca_cert.string();
    EXPECT_THROW(web::outside_get(trusting, "https://" + elsewhere.https_host() + "/model/rect.plt"),
                 std::runtime_error);
    EXPECT_TRUE(elsewhere.requests().empty());
  }
}

TEST_F(OutsideClient, EncodesWhatMayNotStandInAPath) {
  std::string file = "a b#ü.plt";
  web::OutsideAnswer a = web::outside_get(settings, https("/model/" + web::url_path_encode(file)));
  EXPECT_EQ(a.body, "IN;PU0,0;");
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["target"], "/model/a%20b%23%C3%BC.plt");
  EXPECT_EQ(seen[0]["method"], "GET");
}

TEST_F(OutsideClient, PostsFormFieldsInOrder) {
  web::outside_post(settings, http("/api/datalist/brand"), {{"series_id", "3 4&é"}, {"brand_id", "7"}});
  web::outside_post(settings, http("/banner/a.jpg"), {});
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["method"], "POST");
  EXPECT_EQ(seen[0]["body"], "series_id=3+4%26%C3%A9&brand_id=7");
  EXPECT_EQ(seen[0]["content_type"], "application/x-www-form-urlencoded");
  // Without fields: an empty body of length 0 and no content type.
  EXPECT_EQ(seen[1]["body"], "");
  EXPECT_EQ(seen[1]["content_type"], "");
  EXPECT_EQ(seen[1]["has_content_length"], true);
}

TEST_F(OutsideClient, DeadlineCoversTheWholeCall) {
  for (const char* path : {"/__stall", "/__trickle"}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(web::outside_get(settings, https(path), SHORT_DEADLINE), std::runtime_error) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, ENDED_EARLY) << path;
  }
}

TEST_F(OutsideClient, UnreachableServiceFails) {
  // The stand-in's own ports are known free of anything else once it is
  // gone; a port nobody listens on refuses at once.
  int port;
  {
    testsupport::TempFolder folder("corvanta-gone");
    StandinProcess gone(folder);
    port = gone.https_port();
  }
  EXPECT_THROW(web::outside_get(settings, "https://127.0.0.1:" + std::to_string(port) + "/model/rect.plt"),
               std::runtime_error);
  EXPECT_THROW(web::outside_get(settings, "ftp://127.0.0.1/x"), std::invalid_argument);
}

}  // namespace
