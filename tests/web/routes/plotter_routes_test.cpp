// Plotter upload, progress, the plotter-file list and downloads, through the
// real server; the cutter is a pseudo-terminal pair.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "absent_ports.h"
#include "base/path_text.h"
#include "pty_pair.h"
#include "raw_request.h"
#include "resident_memory.h"
#include "temp_folder.h"
#include "test_service.h"
#include "base/base64.h"
#include "web/http/files.h"
#include "web/routes/routes.h"

using testsupport::PtyPair;
using testsupport::TestService;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string FORMAT_ERROR = "格式错误，请上传plt格式文件";

// The test rig's cutters are ptys, which the system does not list.
void allow_ptys(web::Service& svc) {
  svc.settings.PLOTTER_PORTS = {"/dev/pts/*"};
}
const std::string CUT = "IN;PU0,0;\r\nPD100,100;\r\n";

httplib::MultipartFormDataItems upload_form(const std::string& filename, const std::string& content,
                                            const std::string& com, const std::string& boderate) {
  httplib::MultipartFormDataItems items{{"file", content, filename, "application/octet-stream"}};
  if (!com.empty()) items.push_back({"com", com, "", ""});
  if (!boderate.empty()) items.push_back({"boderate", boderate, "", ""});
  return items;
}

// The progress cell as /progress answers it, once it reads `expected` or
// the wait is over.
std::string progress_when(TestService& s, const std::string& expected) {
  auto client = s.client();
  std::string body;
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    auto r = client.Get("/progress");
    if (!r) return "no answer";
    body = r->body;
    if (body == expected) break;
    std::this_thread::sleep_for(10ms);
  }
  return body;
}

// The files of a folder and its subfolders, by their paths inside it.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (!e.is_directory()) names.push_back(e.path().lexically_relative(folder).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

nlohmann::json get_json(TestService& s, const char* path) {
  auto r = s.client().Get(path);
  return r && r->status == 200 ? nlohmann::json::parse(r->body) : nlohmann::json();
}

// Where the plotter page's uploads are kept.
fs::path uploads(const TestService& s) {
  return s.folder.root() / "plt" / "uploaded";
}

std::string hex_chunk(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

// The head of the answer to a request written straight to a socket: the
// client library would decode header values and stop at early answers.
std::string raw_answer_head(int port, const std::string& request,
                            const std::function<void(testsupport::Socket)>& send_body = {}) {
  std::string answer = testsupport::raw_exchange(port, request, send_body);
  return answer.substr(0, answer.find("\r\n\r\n"));
}

void put_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The diagnostic lines written while it lives.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("test", ring_);
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& m : ring_->last_raw()) out.emplace_back(m.payload.data(), m.payload.size());
    return out;
  }
  // The first line holding `part`, once one arrives within `wait`.
  std::optional<std::string> wait_for(const std::string& part, std::chrono::milliseconds wait = 5s) const {
    for (auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
      for (const auto& line : lines())
        if (line.find(part) != std::string::npos) return line;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  std::shared_ptr<spdlog::logger> previous_;
};

long long folder_bytes(const fs::path& folder) {
  long long total = 0;
  for (const auto& e : fs::directory_iterator(folder)) total += static_cast<long long>(e.file_size());
  return total;
}

}  // namespace

TEST(PlotterUpload, SavesTheFileAndStreamsItToThePortWithoutLineEnds) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s(allow_ptys);
  PtyPair pty;
  auto client = s.client();
  EXPECT_EQ(client.Get("/progress")->body, "0");

  auto r = client.Post("/plt/upload", upload_form("cut.plt", CUT, pty.name(), "9600"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("id=\"plt-form\""), std::string::npos);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_FALSE(r->has_header("X-Upload-Refused"));

  EXPECT_EQ(pty.read(19), "IN;PU0,0;PD100,100;");
  EXPECT_EQ(progress_when(s, "100"), "100");
  EXPECT_EQ(pty.speed(), 9600);
  EXPECT_EQ(web::read_file(uploads(s) / "cut.plt"), CUT);
  EXPECT_EQ(files_in(s.folder.root() / "plt"), std::vector<std::string>{"uploaded/cut.plt"});
  EXPECT_EQ(pty.read_for(50ms), "");
}

TEST(PlotterUpload, WithoutPortAndBaudRateItSendsOnCom1At38400) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s([](web::Service& svc) { svc.settings.PLOTTER_PORTS = {"com1"}; });
  PtyPair pty;
  // Port names are taken as the system gives them, relative to the program's
  // folder, which is the working directory: com1 there is the pty.
  const fs::path before = fs::current_path();
  fs::current_path(s.folder.root());
  fs::create_symlink(pty.name(), "com1");
  // A new pty starts at 38400: start from another rate to see the default.
  pty.set_speed(9600);
  auto r = s.client().Post("/plt/upload", upload_form("cut.plt", CUT, "", ""));
  std::string got = pty.read(19);
  std::string progress = progress_when(s, "100");
  fs::current_path(before);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(got, "IN;PU0,0;PD100,100;");
  EXPECT_EQ(progress, "100");
  EXPECT_EQ(pty.speed(), 38400);
}

// A name of nothing but Chinese letters before the dot keeps no stem: it is
// saved under the upload's time, made unique, and the page names it. A name
// that keeps a stem follows the plain rule.
TEST(PlotterUpload, ANameWithNoStemLeftIsSavedUnderItsTimeAndNamedInThePage) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s([](web::Service& svc) {
    allow_ptys(svc);
    svc.clock = [] { return std::chrono::system_clock::from_time_t(1800000000); };
  });
  put_file(s.folder.root() / "plt" / "plt", "old content");
  std::vector<std::string> names;
  for (const char* upload : {"全包前膜.plt", "背膜.plt", "苹果15背膜.plt"}) {
    SCOPED_TRACE(upload);
    PtyPair pty;
    auto r = s.client().Post("/plt/upload", upload_form(upload, "PU0,0;\n", pty.name(), ""));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(pty.read(6), "PU0,0;");
    EXPECT_EQ(progress_when(s, "100"), "100");
    std::string name = r->get_header_value("X-Saved-Name");
    names.push_back(name);
    EXPECT_NE(r->body.find("<b>" + name + "</b>"), std::string::npos) << r->body;
    EXPECT_EQ(web::read_file(uploads(s) / name), "PU0,0;\n");
    // Wait for the port to be free before the next send claims it.
    for (int i = 0; i < 100 && !s.client().Get("/plt/sends")->body.ends_with("[]}"); ++i)
      std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{8}-\d{6}\.plt)"))) << names[0];
  EXPECT_EQ(names[1], names[0].substr(0, 15) + "-2.plt");
  EXPECT_EQ(names[2], "15.plt");
  EXPECT_EQ(web::read_file(s.folder.root() / "plt" / "plt"), "old content");
}

TEST(PlotterUpload, AFileThatIsNotPltIsRefusedAndNeitherSavedNorSent) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s;
  PtyPair pty;
  auto client = s.client();
  for (const char* name : {"cut.PLT", "cut.txt", "cut", ""}) {
    SCOPED_TRACE(name);
    auto r = client.Post("/plt/upload", upload_form(name, CUT, pty.name(), "9600"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, FORMAT_ERROR);
    // What the page tests: it never compares the sentence.
    EXPECT_EQ(r->get_header_value("X-Upload-Refused"), "format");
  }
  EXPECT_EQ(pty.read_for(50ms), "");
  EXPECT_TRUE(files_in(s.folder.root() / "plt").empty());
  EXPECT_EQ(client.Get("/progress")->body, "0");
}

TEST(PlotterUpload, FailuresOfTheRequestItself) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s(allow_ptys);
  PtyPair pty;
  auto client = s.client();
  // Not a whole number: 500.
  EXPECT_EQ(client.Post("/plt/upload", upload_form("cut.plt", CUT, pty.name(), "fast"))->status, 500);
  // No file field at all: 400, multipart or not.
  EXPECT_EQ(client.Post("/plt/upload", httplib::MultipartFormDataItems{{"com", pty.name(), "", ""}})->status, 400);
  EXPECT_EQ(client.Post("/plt/upload", "com=x", "application/x-www-form-urlencoded")->status, 400);
  // Nowhere to save: 500, and no send.
  fs::remove_all(s.folder.root() / "plt");
  EXPECT_EQ(client.Post("/plt/upload", upload_form("cut.plt", CUT, pty.name(), "9600"))->status, 500);
  EXPECT_EQ(pty.read_for(50ms), "");
  EXPECT_EQ(client.Get("/progress")->body, "0");
}

TEST(PlotterUpload, AChunkedBodyBeyondTheBoundIsRefusedAndLeavesNoFile) {
  TestService s;
  std::string head =
      "POST /plt/upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
      "Content-Type: multipart/form-data; boundary=B\r\n\r\n";
  std::string part =
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.plt\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n";
  head += hex_chunk(part);
  std::string answer = raw_answer_head(s.port(), head, [](testsupport::Socket sock) {
    const std::string chunk = hex_chunk(std::string(1 << 20, 'P'));
    for (size_t sent = 0; sent <= web::MAX_BODY_BYTES + (1 << 20); sent += 1 << 20)
      if (!testsupport::send_text(sock, chunk)) break;
  });
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 40);
  EXPECT_TRUE(files_in(s.folder.root() / "plt").empty());
}

// A cut file is a few MB, and a send holds its file in memory whole: one
// past the bound is refused before it is read, and nothing is kept or sent.
TEST(PlotterUpload, AFileBeyondTheUploadBoundIsRefusedUnread) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s(allow_ptys);
  PtyPair pty;
  std::string part =
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.plt\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n";
  std::string head = "POST /plt/upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                     "Content-Length: " +
                     std::to_string(web::MAX_PLT_UPLOAD_BYTES + web::PLT_FORM_ROOM + 1) + "\r\n\r\n" + part;
  std::string answer =
      raw_answer_head(s.port(), head, [](testsupport::Socket sock) { testsupport::send_filler(sock, 1 << 20); });
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 40);
  EXPECT_TRUE(files_in(s.folder.root() / "plt").empty());
  EXPECT_EQ(pty.read_for(100ms), "");
  // Within the bound, it goes.
  auto within = s.client().Post("/plt/upload", upload_form("cut.plt", std::string(web::MAX_PLT_UPLOAD_BYTES - 1, 'P'),
                                                           pty.name(), "9600"));
  ASSERT_TRUE(within);
  EXPECT_EQ(within->status, 200);
  EXPECT_EQ(files_in(s.folder.root() / "plt"), std::vector<std::string>{"uploaded/cut.plt"});
  // The send ends before the service does.
  auto sending = [&] {
    auto r = s.client().Get("/plt/sends");
    return r && r->body != R"({"sends": []})";
  };
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end && sending();)
    pty.read_for(20ms);
  EXPECT_FALSE(sending());
}

TEST(PlotterUpload, TheGetPageListsThePortsAndTheBaudRates) {
  TestService s;
  auto r = s.client().Get("/plt/upload");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  for (const char* part : {"name=\"com\"", "name=\"boderate\"", "<option selected>38400</option>", "name=\"file\"",
                           "accept=\".plt\"", "/static/js/plt.js", "<html lang=\"zh\">"})
    EXPECT_NE(r->body.find(part), std::string::npos) << part;
}

TEST(PlotterList, TheFiveFilesWithEscapedNamesAndCrossDomainHeaders) {
  TestService s([](web::Service& svc) { svc.settings.PLT_LIST_HOST = "192.168.1.20"; });
  auto client = s.client();
  std::string expected =
      R"({"data": [{"phone": "\u534e\u4e3amate30pro\u5168\u5305\u524d\u819c", )"
      R"("url": "http://192.168.1.20:5000/plt_send/\u534e\u4e3amate30pro\u5168\u5305\u524d\u819c.plt"}, )"
      R"({"phone": "LeagooM5Plus\u5168\u5305\u524d\u819c", )"
      R"("url": "http://192.168.1.20:5000/plt_send/LeagooM5Plus\u5168\u5305\u524d\u819c.plt"}, )"
      R"({"phone": "MasstelX1\u5168\u5305\u524d\u819c", )"
      R"("url": "http://192.168.1.20:5000/plt_send/MasstelX1\u5168\u5305\u524d\u819c.plt"}, )"
      R"({"phone": "oppoA59s\u5168\u5305\u524d\u819c", )"
      R"("url": "http://192.168.1.20:5000/plt_send/oppoA59s\u5168\u5305\u524d\u819c.plt"}, )"
      R"({"phone": "\u82f9\u679c6\u5168\u5305\u524d\u819c", )"
      R"("url": "http://192.168.1.20:5000/plt_send/\u82f9\u679c6\u5168\u5305\u524d\u819c.plt"}]})";
  for (const char* method : {"GET", "POST"}) {
    auto r = method == std::string("GET") ? client.Get("/plt_list") : client.Post("/plt_list");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, expected);
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Methods"), "PUT,GET,POST,DELETE");
  }
}

TEST(PlotterList, WithoutItsHostSettingTheListFails) {
  TestService s;
  EXPECT_EQ(s.client().Get("/plt_list")->status, 500);
}

TEST(Downloads, SendEachFolderFileAsAnAttachmentWithItsType) {
  TestService s;
  const fs::path root = s.folder.root();
  put_file(root / "plt" / "cut.plt", CUT);
  put_file(root / "photo" / "net_img" / "a.png", "\x89PNG-bytes");
  put_file(root / "photo" / "ico_img" / "i.ico", "ico-bytes");
  put_file(root / "photo" / "net_img" / path_of("苹果.JPG"), "jpeg-bytes");
  struct Case {
    std::string path, body, type, disposition;
  };
  auto client = s.client();
  for (const Case& k : {
           Case{"/plt_send/cut.plt", CUT, "application/octet-stream", "attachment; filename=\"cut.plt\""},
           Case{"/net_img/a.png", "\x89PNG-bytes", "image/png", "attachment; filename=\"a.png\""},
           Case{"/ico_img/i.ico", "ico-bytes", "image/vnd.microsoft.icon", "attachment; filename=\"i.ico\""},
           // The client decodes header values; the raw header is checked below.
           Case{"/net_img/%E8%8B%B9%E6%9E%9C.JPG", "jpeg-bytes", "image/jpeg",
                "attachment; filename=\".JPG\"; filename*=UTF-8''苹果.JPG"},
       }) {
    SCOPED_TRACE(k.path);
    for (const char* method : {"GET", "POST"}) {
      auto r = method == std::string("GET") ? client.Get(k.path) : client.Post(k.path);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(r->body, k.body);
      EXPECT_EQ(r->get_header_value("Content-Type"), k.type);
      EXPECT_EQ(r->get_header_value("Content-Disposition"), k.disposition);
      EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"), "Referer,Accept,Origin,User-Agent");
    }
  }
  std::string head = raw_answer_head(s.port(), "GET /net_img/%E8%8B%B9%E6%9E%9C.JPG HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(head.find("\r\nContent-Disposition: attachment; filename=\".JPG\"; "
                      "filename*=UTF-8''%E8%8B%B9%E6%9E%9C.JPG\r\n"),
            std::string::npos)
      << head;
  EXPECT_EQ(client.Get("/plt_send/none.plt")->status, 500);
  EXPECT_EQ(client.Get("/net_img/none.png")->status, 500);
}

// The files are made under their true names (UTF-16 on Windows), as a shop
// PC's own tools would make them, and asked for by the URLs the lists give.
TEST(Downloads, FilesWithNamesBeyondAsciiAreServedAndListed) {
  TestService s;
  const fs::path root = s.folder.root();
  put_file(root / "plt" / path_of("苹果6全包前膜.plt"), CUT);
  put_file(root / "photo" / "ico_img" / path_of("图.png"), "ico-png");
  put_file(root / "photo" / "net_img" / path_of("café.png"), "cafe-png");
  fs::create_directories(root / "static" / path_of("图"));
  put_file(root / "static" / path_of("图") / path_of("café.css"), "body{}");
  auto client = s.client();
  struct Case {
    const char* path;
    std::string body;
  } cases[] = {
      {"/plt_send/%E8%8B%B9%E6%9E%9C6%E5%85%A8%E5%8C%85%E5%89%8D%E8%86%9C.plt", CUT},
      {"/ico_img/%E5%9B%BE.png", "ico-png"},
      {"/net_img/caf%C3%A9.png", "cafe-png"},
      {"/static/%E5%9B%BE/caf%C3%A9.css", "body{}"},
  };
  for (const auto& c : cases) {
    auto r = client.Get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
  }
  // The page's own list leaves out names it could not send again, and such a
  // name does not break it.
  put_file(root / "plt" / "cut.plt", CUT);
  auto files = nlohmann::json::parse(client.Get("/plt/files")->body)["files"];
  ASSERT_EQ(files.size(), 1u) << files;
  EXPECT_EQ(files[0]["name"], "cut.plt");
}

TEST(Downloads, NamesThatLeaveTheirFolderAreNotFound) {
  TestService s;
  const fs::path root = s.folder.root();
  put_file(root / "photo" / "secret.txt", "SECRET");
  auto client = s.client();
  for (const char* path : {
           "/plt_send/..%5cdb%5cprinter.db",
           "/plt_send/..\\db\\printer.db",
           "/plt_send/%2e%2e/db/printer.db",
           "/plt_send/..%2fdb%2fprinter.db",
           "/plt_send/..",
           "/net_img/..%2fsecret.txt",
           "/ico_img/%2e%2e%2f%2e%2e%2fdb%2fprinter.db",
           "/plt_send//etc/passwd",
           "/plt_send/%2fetc%2fpasswd",
           "/net_img/C:%5cWindows%5cwin.ini",
           "/net_img/cut.plt%00.png",
       }) {
    SCOPED_TRACE(path);
    auto r = client.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body.find("SQLite"), std::string::npos);
    EXPECT_EQ(r->body.find("SECRET"), std::string::npos);
    EXPECT_FALSE(r->has_header("Content-Disposition"));
  }
}

// A clean name can still lead out of its folder through a link placed in
// it; what it reaches is not served, while a link that stays inside is.
TEST(Downloads, LinksThatLeaveAServedFolderAreNotFound) {
  TestService s;
  const fs::path root = s.folder.root();
  const testsupport::TempFolder outside_folder("corvanta-outside");
  const fs::path outside = outside_folder;
  put_file(outside / "secret.txt", "SECRET");
  fs::create_directories(outside / "dir");
  put_file(outside / "dir" / "x.js", "SECRET");
  // The test folder's static/ is the source tree's: make one of its own.
  fs::remove_all(root / "static");
  fs::create_directories(root / "static" / "js");
  put_file(root / "static" / "js" / "ok.js", "ok");
  struct Case {
    fs::path link;
    fs::path target;
    std::string url;
  } cases[] = {
      {root / "plt" / "a.plt", outside / "secret.txt", "/plt_send/a.plt"},
      {root / "plt" / "db.plt", root / "db" / "printer.db", "/plt_send/db.plt"},
      {root / "photo" / "net_img" / "a.png", outside / "secret.txt", "/net_img/a.png"},
      {root / "photo" / "ico_img" / "a.ico", outside / "secret.txt", "/ico_img/a.ico"},
      {root / "static" / "a.js", outside / "secret.txt", "/static/a.js"},
      {root / "static" / "out", outside / "dir", "/static/out/x.js"},
  };
  std::error_code no_links;
  fs::create_symlink(outside / "secret.txt", root / "probe", no_links);
  if (no_links) GTEST_SKIP() << "no symbolic links here: " << no_links.message();
  fs::remove(root / "probe");
  auto client = s.client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    fs::create_symlink(c.target, c.link);
    auto r = client.Get(c.url);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body.find("SECRET"), std::string::npos);
    EXPECT_EQ(r->body.find("SQLite"), std::string::npos);
  }
  put_file(root / "plt" / "real.plt", "PU;");
  fs::create_symlink("real.plt", root / "plt" / "alias.plt");
  fs::create_symlink(root / "static" / "js", root / "static" / "scripts");
  EXPECT_EQ(client.Get("/plt_send/alias.plt")->body, "PU;");
  EXPECT_EQ(client.Get("/static/scripts/ok.js")->body, "ok");
}

// A name from the form reaches the port only when the system lists it as a
// serial port or PLOTTER_PORTS allows it: any other terminal or file is
// refused before the upload is kept or anything is written to it.
TEST(PlotterUpload, APortNeitherListedNorAllowedIsRefusedAndNothingIsWritten) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  PtyPair pty;
  const std::string number = fs::path(pty.name()).filename().string();
  struct Case {
    std::vector<std::string> patterns;
    std::string com;
  } cases[] = {
      {{}, pty.name()},
      {{"/dev/ttyUSB*"}, pty.name()},
      {{"/dev/*"}, pty.name()},  // a pattern does not reach into subfolders
      {{"/dev/pts/*"}, "/dev/pts/../pts/" + number},
      {{"/dev/pts/*"}, pty.name() + "\n"},
      {{"/dev/pts/*"}, "/etc/hostname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.com);
    TestService s([&](web::Service& svc) { svc.settings.PLOTTER_PORTS = c.patterns; });
    auto r = s.client().Post("/plt/upload", upload_form("cut.plt", CUT, c.com, "9600"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->get_header_value("X-Upload-Refused"), "port");
    EXPECT_TRUE(files_in(s.folder.root() / "plt").empty());
    EXPECT_EQ(pty.read_for(100ms), "");
    EXPECT_EQ(s.client().Get("/progress")->body, "0");
  }
}

// A cutter that takes nothing must not hold the port for ever: the send
// gives up after the stall time, says so, keeps the cell, frees the port.
TEST(PlotterUpload, ASendThatNobodyReadsEndsAfterTheStallTimeAndFreesThePort) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  LogCapture log;
  TestService s([](web::Service& svc) {
    allow_ptys(svc);
    svc.settings.PLOTTER_STALL_SECONDS = 0.3;
  });
  PtyPair pty;
  s.svc.sendPercent = 42;
  pty.fill();
  auto r = s.client().Post("/plt/upload", upload_form("cut.plt", CUT, pty.name(), "9600"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  auto warning = log.wait_for("accepted nothing");
  ASSERT_TRUE(warning) << "no warning about the stalled send";
  EXPECT_NE(warning->find(pty.name()), std::string::npos) << *warning;
  EXPECT_EQ(s.client().Get("/progress")->body, "42");

  pty.read_for(200ms);  // the cutter reads again
  auto again = s.client().Post("/plt/upload", upload_form("cut.plt", CUT, pty.name(), "9600"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(pty.read(19), "IN;PU0,0;PD100,100;");
  EXPECT_EQ(progress_when(s, "100"), "100");
}

// A port name is a value from the form: with a line break in it, it must
// stay one escaped diagnostic line, not start a forged one.
TEST(PlotterUpload, APortNameWithLineBreaksLogsOneEscapedLine) {
  LogCapture log;
  TestService s(allow_ptys);
  const std::string forged = "/dev/pts/x\r\n[2026-01-01 00:00:00.000] [corvanta] [error] forged\x1b[2J";
  auto r = s.client().Post("/plt/upload", upload_form("cut.plt", CUT, forged, "9600"));
  ASSERT_TRUE(r);
  std::vector<std::string> naming;
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
    if (line.find("forged") != std::string::npos) naming.push_back(line);
  }
  ASSERT_EQ(naming.size(), 1u);
  EXPECT_NE(naming[0].find("\"/dev/pts/x\\r\\n[2026-01-01 00:00:00.000] [corvanta] [error] forged\\x1b[2J\""),
            std::string::npos)
      << naming[0];
}

// Uploads are kept apart from the shop's own files in plt: an upload never
// replaces one (the same name is saved under another, which /plt_send and the
// list still offer), PLT_FOLDER_LIMIT_MB bounds the uploads alone, the oldest
// uploads make room for new ones, one larger than the limit is refused and
// leaves nothing, and parallel uploads cannot all pass the same check. The
// management page shows what the uploads hold.
TEST(PlotterUpload, UploadsKeepToTheirOwnFolderWhereTheOldestMakeRoom) {
  TestService s([](web::Service& svc) {
    // Allowed ports whose sends fail at once; one per upload, so that no
    // upload is refused for a port still busy with the one before.
    svc.settings.PLOTTER_PORTS = {testsupport::absent_port_pattern()};
    svc.settings.PLT_FOLDER_LIMIT_MB = 1;
  });
  const fs::path plt = s.folder.root() / "plt";
  const long long limit = 1 << 20;
  put_file(plt / "shop.plt", std::string(600 * 1024, 'S'));
  put_file(plt / "cut.plt", CUT);
  const std::string third(300 * 1024, 'P');
  int port = 0;
  auto upload = [&](const std::string& name, const std::string& content) {
    return s.client().Post("/plt/upload", upload_form(name, content, testsupport::absent_port(port++), ""));
  };
  auto post = [&](const std::string& name) {
    auto r = upload(name, third);
    return r ? r->status : -1;
  };

  for (const char* name : {"a.plt", "b.plt", "c.plt", "d.plt", "e.plt"}) EXPECT_EQ(post(name), 200) << name;
  EXPECT_EQ(files_in(uploads(s)), (std::vector<std::string>{"c.plt", "d.plt", "e.plt"}));
  EXPECT_EQ(web::read_file(plt / "shop.plt").size(), 600u * 1024);

  auto same_name = upload("cut.plt", "PU1,1;");
  ASSERT_TRUE(same_name);
  EXPECT_EQ(same_name->status, 200);
  EXPECT_EQ(same_name->get_header_value("X-Saved-Name"), "cut-2.plt");
  EXPECT_EQ(web::read_file(plt / "cut.plt"), CUT);
  EXPECT_EQ(s.client().Get("/plt_send/cut.plt")->body, CUT);
  EXPECT_EQ(s.client().Get("/plt_send/cut-2.plt")->body, "PU1,1;");
  EXPECT_EQ(s.client().Get("/plt_send/e.plt")->body, third);
  EXPECT_EQ(s.client().Get("/plt_send/a.plt")->status, 500);
  std::set<std::string> listed;
  auto files = get_json(s, "/plt/files")["files"];
  for (const auto& f : files) listed.insert(f["name"].get<std::string>());
  EXPECT_EQ(listed, (std::set<std::string>{"shop.plt", "cut.plt", "cut-2.plt", "c.plt", "d.plt", "e.plt"}));

  auto manage = s.client().Get("/manage", httplib::Headers{{"Cookie", s.session_cookie()}});
  ASSERT_TRUE(manage);
  EXPECT_NE(manage->body.find("0.9 MB / 1 MB"), std::string::npos);

  auto too_big = upload("big.plt", std::string(limit + 1, 'P'));
  ASSERT_TRUE(too_big);
  EXPECT_EQ(too_big->status, 507);
  EXPECT_EQ(too_big->get_header_value("X-Upload-Refused"), "folder-full");
  EXPECT_EQ(files_in(uploads(s)), (std::vector<std::string>{"c.plt", "cut-2.plt", "d.plt", "e.plt"}));

  std::vector<std::future<int>> together;
  for (int i = 0; i < 6; ++i) together.push_back(std::async(std::launch::async, post, "p" + std::to_string(i) + ".plt"));
  for (auto& f : together) {
    int status = f.get();
    EXPECT_TRUE(status == 200 || status == 507) << status;
  }
  EXPECT_LE(folder_bytes(uploads(s)), limit);
  EXPECT_EQ(web::read_file(plt / "shop.plt").size(), 600u * 1024);
  EXPECT_EQ(web::read_file(plt / "cut.plt"), CUT);
  for (const auto& name : files_in(plt)) EXPECT_EQ(name.find(".upload-"), std::string::npos) << "left behind: " << name;
}

namespace {

// A file of the folder is drawn for the page before it is cut; only the
// folder's plain plotter files are.
TEST(PlotterSends, AFileOfTheFolderIsPreviewed) {
  TestService s;
  const fs::path plt = s.folder.root() / "plt";
  put_file(plt / "shop.plt", "IN;PU0,0;PD2000,0;PD2000,2000;PU;");
  put_file(plt / "empty.plt", "IN;");
  put_file(s.folder.root() / "outside.plt", CUT);
  auto preview = get_json(s, "/plt/preview?name=shop.plt");
  std::string data = preview["data"].get<std::string>();
  ASSERT_TRUE(data.starts_with("data:image/png;base64,"));
  // The canvas fits the outline (50 × 50 mm) with room around it, wherever
  // the file puts it.
  auto png = base64_decode(std::string_view(data).substr(data.find(',') + 1));
  ASSERT_TRUE(png && png->size() > 24);
  auto be32 = [&](size_t at) {
    return (unsigned char)(*png)[at] << 24 | (unsigned char)(*png)[at + 1] << 16 | (unsigned char)(*png)[at + 2] << 8 |
           (unsigned char)(*png)[at + 3];
  };
  double outline = preview["width"].get<double>();
  EXPECT_GT(outline, 100);
  EXPECT_GT(be32(16), outline);
  EXPECT_LT(be32(16), outline + 100);
  EXPECT_EQ(be32(16), be32(20));
  for (const char* name : {"..%2Foutside.plt", "missing.plt", "notes.txt"}) {
    SCOPED_TRACE(name);
    auto refused = s.client().Get(std::string("/plt/preview?name=") + name);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404);
  }
  EXPECT_EQ(s.client().Get("/plt/preview")->status, 400);
  EXPECT_EQ(s.client().Get("/plt/preview?name=empty.plt")->status, 500);
}

}  // namespace

// A port that is sending keeps its send: a second upload to it is told so
// and keeps nothing; the page reloaded sees the send, and cancels it.
TEST(PlotterSends, ABusyPortRefusesAnUploadAndTheSendCanBeSeenAndCancelled) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s(allow_ptys);
  PtyPair pty;
  size_t filler = pty.fill();
  const fs::path plt = s.folder.root() / "plt";
  auto first = s.client().Post("/plt/upload", upload_form("cut.plt", CUT, pty.name(), "9600"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);

  auto sends = get_json(s, "/plt/sends")["sends"];
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0]["com"], pty.name());
  EXPECT_EQ(sends[0]["file"], "cut.plt");
  EXPECT_EQ(sends[0]["percent"], 0);

  auto busy = s.client().Post("/plt/upload", upload_form("second.plt", CUT, pty.name(), "9600"));
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 409);
  EXPECT_EQ(busy->get_header_value("X-Upload-Refused"), "busy");
  EXPECT_EQ(files_in(plt), std::vector<std::string>{"uploaded/cut.plt"});

  const std::string token = first->get_header_value("X-Send-Token");
  auto cancel = s.client().Post("/plt/cancel", httplib::Params{{"com", pty.name()}, {"token", token}});
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->status, 200);
  EXPECT_TRUE(get_json(s, "/plt/sends")["sends"][0]["cancelling"]);
  // The piece under way still goes, when the send had got as far as
  // writing it; nothing after it.
  std::string got = pty.read(filler);
  for (int i = 0; i < 200 && !get_json(s, "/plt/sends")["sends"].empty(); ++i) got += pty.read_for(10ms);
  got += pty.read_for(100ms);
  got = got.substr(filler);
  EXPECT_TRUE(got.empty() || got == "IN;PU0,0;PD100,1") << got;
  EXPECT_TRUE(get_json(s, "/plt/sends")["sends"].empty());
  EXPECT_EQ(s.client().Post("/plt/cancel", httplib::Params{{"com", pty.name()}, {"token", token}})->status, 404);
  // A link on another site cannot stop a send.
  auto forged = s.client().Post("/plt/cancel", httplib::Headers{{"Origin", "http://elsewhere.example"}},
                                httplib::Params{{"com", pty.name()}, {"token", token}});
  EXPECT_EQ(forged->status, 403);
}

// The page needs no log-in, so any phone sees every send: only the device
// that started one (its upload's token) or a logged-in owner may cancel it.
TEST(PlotterSends, OnlyTheStarterOrTheOwnerCancelsASend) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s(allow_ptys);
  PtyPair pty;
  // More than the pty holds: a send waits for the test to read.
  std::string big;
  while (big.size() < 400000) big += CUT;
  auto started = [&](const char* name) {
    auto r = s.client().Post("/plt/upload", upload_form(name, big, pty.name(), "9600"));
    EXPECT_TRUE(r && r->status == 200);
    return r ? r->get_header_value("X-Send-Token") : "";
  };
  auto cancel = [&](const httplib::Params& fields, const httplib::Headers& headers = {}) {
    auto r = s.client().Post("/plt/cancel", headers, fields);
    return r ? r->status : -1;
  };
  auto until_free = [&] {
    for (int i = 0; i < 500 && !get_json(s, "/plt/sends")["sends"].empty(); ++i) pty.read_for(10ms);
    return get_json(s, "/plt/sends")["sends"].empty();
  };

  const std::string token = started("cut.plt");
  EXPECT_EQ(token.size(), 32u);
  const std::string com = pty.name();
  for (const auto& fields : {httplib::Params{{"com", com}}, httplib::Params{{"com", com}, {"token", ""}},
                             httplib::Params{{"com", com}, {"token", std::string(32, '0')}},
                             httplib::Params{{"com", com}, {"token", token.substr(0, 31)}}}) {
    EXPECT_EQ(cancel(fields), 403);
  }
  auto sends = get_json(s, "/plt/sends")["sends"];
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_FALSE(sends[0]["cancelling"]) << "a refused cancel stops nothing";
  EXPECT_EQ(cancel({{"com", com}, {"token", token}}), 200);
  EXPECT_TRUE(until_free());

  // A second send has a token of its own; the first one's is spent.
  const std::string second = started("second.plt");
  EXPECT_NE(second, token);
  EXPECT_EQ(cancel({{"com", com}, {"token", token}}), 403);
  EXPECT_EQ(cancel({{"com", com}}, {{"Cookie", s.session_cookie()}}), 200);
  EXPECT_TRUE(until_free());
}

// A send reads its file a block at a time: sending a large file of the
// folder again takes memory far below the file's size (it once took nine
// times the size, decoded into characters twice).
TEST(PlotterSends, ALargeFileIsSentAgainWithMemoryBelowItsSize) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s(allow_ptys);
  PtyPair pty;
  constexpr size_t SIZE = 32u << 20;
  {
    std::ofstream out(s.folder.root() / "plt" / "shop.plt", std::ios::binary);
    const std::string line = "PD1234,5678;PU0,0;\r\n";
    for (size_t n = 0; n < SIZE; n += line.size()) out << line;
  }
  std::atomic<bool> done{false};
  const long before = testsupport::resident_kib();
  std::atomic<long> peak{before};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), testsupport::resident_kib());
      std::this_thread::sleep_for(2ms);
    }
  });
  auto r = s.client().Post("/plt/resend", httplib::Params{{"name", "shop.plt"}, {"com", pty.name()}});
  size_t received = 0;
  for (auto end = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < end && !get_json(s, "/plt/sends")["sends"].empty();)
    received += pty.read_for(20ms).size();
  done = true;
  sampler.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_GT(received, SIZE / 2);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(peak - before, static_cast<long>(SIZE / 2 / 1024));
#endif
}

// A file of the plt folder goes again with one request; names that are not
// a plain plotter file of the folder are not found.
TEST(PlotterSends, AFileOfTheFolderIsSentAgain) {
  if (auto why = PtyPair::unavailable()) GTEST_SKIP() << *why;
  TestService s(allow_ptys);
  PtyPair pty;
  const fs::path plt = s.folder.root() / "plt";
  put_file(plt / "shop.plt", CUT);
  put_file(plt / "notes.txt", "not a cut file");
  put_file(s.folder.root() / "outside.plt", CUT);

  auto files = get_json(s, "/plt/files")["files"];
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["name"], "shop.plt");
  EXPECT_EQ(files[0]["size"], CUT.size());
  // Its modification time, seconds since 1970.
  auto written = std::chrono::file_clock::to_sys(fs::last_write_time(plt / "shop.plt"));
  EXPECT_EQ(files[0]["time"], std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count());

  auto r =
      s.client().Post("/plt/resend", httplib::Params{{"name", "shop.plt"}, {"com", pty.name()}, {"boderate", "9600"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"ret": 0, "info": "success"})");
  EXPECT_EQ(pty.read(19), "IN;PU0,0;PD100,100;");
  EXPECT_EQ(progress_when(s, "100"), "100");

  for (const char* name : {"notes.txt", "../outside.plt", "missing.plt", "sub/../shop.plt", "/etc/hosts.plt"}) {
    SCOPED_TRACE(name);
    auto refused = s.client().Post("/plt/resend", httplib::Params{{"name", name}, {"com", pty.name()}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404);
  }
  auto port = s.client().Post("/plt/resend", httplib::Params{{"name", "shop.plt"}, {"com", "/dev/tty0"}});
  ASSERT_TRUE(port);
  EXPECT_EQ(port->status, 400);
  EXPECT_EQ(port->get_header_value("X-Upload-Refused"), "port");
  EXPECT_EQ(pty.read_for(100ms), "");
}
