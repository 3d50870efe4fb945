// The print pages through the real server: event lines, the values handed
// to the templates, and the order of the failures.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_outside.h"
#include "test_service.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::FakeOutside;
using testsupport::TestService;

namespace {

// The name contains a closing script tag, so a page that inserts it without escaping would end its
// own script block early.
const char* IMAGE_LIST = R"({"data": [{"name": "Sea </script>", "images": [{"name": "Wave", "path": "/pics/w.png"}]}]})";

// Templates that show exactly which values a route passed.
void probe_templates(web::Service& svc) {
  fs::path folder = svc.path(web::TEMPLATE_FOLDER);
  fs::remove_all(folder);
  fs::create_directory(folder);
  const char* probe =
      "margin={{margin.width}},{{margin.height}} first={{#net_img.data}}{{name}};{{/net_img.data}} "
      "t={{t.main.submit}} t_json={{{t_json}}} margin_json={{{margin_json}}} net_img_json={{{net_img_json}}}";
  for (const char* name : {"print.html", "print_card.html", "print_other.html"}) std::ofstream(folder / name) << probe;
}

struct PrintPages : ::testing::Test {
  FakeOutside outside;
  // The returned function keeps a pointer to the fixture and reads the address of its fake host,
  // so it must not be used after the fixture is gone.
  std::function<void(web::Service&)> configure(PrinterBackend backend, bool probe) {
    return [this, backend, probe](web::Service& svc) {
      svc.settings.IMG_API_HOST = outside.host();
      svc.settings.printer.backend = backend;
      // Resolution and offset differ between the axes on purpose: 50 / 300 and 100 / 600 are both
      // a sixth of an inch. If the axes were mixed up, the margins would come out as 2.1167 and
      // 8.4667 mm.
      svc.settings.printer.dpi = {300, 600};
      svc.settings.printer.offset = {50, 100};  // 4.2333 mm left, 4.2333 mm top
      // Shorter than the 1500 ms delay used in the time-out test below, so that test ends by the
      // deadline and not by the answer.
      svc.outside_deadline = 300ms;
      if (probe) probe_templates(svc);
    };
  }
};

struct PageCase {
  const char* path;
  const char* event;
};
const PageCase pages[] = {
    {"/photo/print_page", "/photo/print_page 被访问，来源:127.0.0.1"},
    {"/photo/print_card", "/photo/print_card 被访问，来源:127.0.0.1"},
    {"/photo/print_other", "/photo/print_other 被访问，来源:127.0.0.1"},
};

TEST_F(PrintPages, RenderTheirValuesAfterTheirEventLine) {
  outside.answer(200, IMAGE_LIST);
  TestService service(configure(PrinterBackend::simulated, true));
  for (const auto& p : pages) {
    for (const char* method : {"GET", "POST"}) {
      auto res = std::string(method) == "GET" ? service.client().Get(p.path) : service.client().Post(p.path);
      ASSERT_TRUE(res) << p.path;
      ASSERT_EQ(res->status, 200) << p.path << " " << method;
      const std::string& html = res->body;
      EXPECT_NE(html.find("margin=4.233333333333333,4.233333333333333 "), std::string::npos) << html;
      EXPECT_NE(html.find("first=Sea &lt;/script&gt;;"), std::string::npos) << html;
      EXPECT_NE(html.find(R"(margin_json={"width": 4.233333333333333, "height": 4.233333333333333})"),
                std::string::npos)
          << html;
      // The JSON text cannot close the script block that carries it.
      EXPECT_NE(html.find(R"("name": "Sea \u003c/script>")"), std::string::npos) << html;
      // Every print page is in the shop's language, its scripts' texts too.
      EXPECT_NE(html.find("t=\xE6\x8F\x90\xE4\xBA\xA4\xE6\x89\x93\xE5\x8D\xB0 "), std::string::npos) << html;
      EXPECT_NE(html.find(R"(t_json={"main": {)"), std::string::npos) << html;
    }
  }
  std::vector<std::string> expected;
  for (const auto& p : pages) expected.insert(expected.end(), 2, p.event);
  EXPECT_EQ(service.events.lines(), expected);
  ASSERT_EQ(outside.seen().size(), 6u);
  for (const auto& seen : outside.seen()) {
    EXPECT_EQ(seen.path, "/api/img/api");
    EXPECT_EQ(seen.body, "");
  }
}

// Without the picture service each page still renders, after its event
// line, and says that the shop's pictures are unavailable.
TEST_F(PrintPages, AnImageListThatIsNotJsonOrDoesNotComeStillRendersThePage) {
  struct Case {
    const char* body;
    std::chrono::milliseconds delay;
  } cases[] = {{"<html>busy</html>", 0ms}, {IMAGE_LIST, 1500ms}};
  for (const auto& k : cases) {
    outside.answer(200, k.body, k.delay);
    TestService service(configure(PrinterBackend::simulated, false));
    for (const auto& p : pages) {
      SCOPED_TRACE(p.path);
      auto res = service.client().Get(p.path);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_NE(res->body.find("id=\"pictures-down\""), std::string::npos);
      EXPECT_NE(res->body.find("id=\"btn-submit\""), std::string::npos);
    }
    ASSERT_EQ(service.events.lines().size(), 3u);
    EXPECT_EQ(service.events.lines()[2], pages[2].event);
  }
}

TEST_F(PrintPages, WithoutADefaultPrinterEndWith500AfterEventLineAndImageList) {
  outside.answer(200, IMAGE_LIST);
  TestService service(configure(PrinterBackend::none, false));
  for (const auto& p : pages) {
    auto res = service.client().Get(p.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500) << p.path;
  }
  EXPECT_EQ(service.events.lines().size(), 3u);
  // The list was fetched for all three pages although no printer exists, which fixes the order:
  // event line, image list, then the margin that fails.
  EXPECT_EQ(outside.seen().size(), 3u);
}

TEST_F(PrintPages, TheRealTemplatesRender) {
  outside.answer(200, IMAGE_LIST);
  TestService service(configure(PrinterBackend::simulated, false));
  struct Case {
    const char* path;
    const char* root;  // the editor's kind and outline route
    bool catalogue;
  } cases[] = {
      {"/photo/print_page", R"(data-editor="phone" data-outline="/api/phone/pltfile")", true},
      {"/photo/print_card", R"(data-editor="card" data-outline="/api/phone/card_img")", true},
      {"/photo/print_other", R"(data-editor="other" data-outline="")", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    auto res = service.client().Get(k.path);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const std::string& html = res->body;
    EXPECT_EQ(html.find("Sea </script>"), std::string::npos);
    // The editor the three pages share, whole, ahead of its scripts.
    std::vector<const char*> parts{k.root,
                                   "id=\"status\"",
                                   "id=\"sel-size\"",
                                   "id=\"design\"",
                                   "id=\"btn-restore\"",
                                   "id=\"sel-color\"",
                                   "id=\"ticket-number\"",
                                   "id=\"margin-values\"",
                                   "id=\"texts\"",
                                   "/static/js/editor.js"};
    size_t at = 0;
    for (const char* part : parts) {
      size_t found = html.find(part, at);
      EXPECT_NE(found, std::string::npos) << part;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(html.find("id=\"sel-category\"") != std::string::npos, k.catalogue);
    EXPECT_EQ(html.find("{{"), std::string::npos);
    // In the shop's language, Chinese here; the shop's pictures came.
    EXPECT_NE(html.find(R"(<html lang="zh" data-editor=")"), std::string::npos);
    EXPECT_EQ(html.find("pictures-down"), std::string::npos);
  }
}

}  // namespace
