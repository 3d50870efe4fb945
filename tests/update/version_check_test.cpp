#include "update/version_check.h"

#include <gtest/gtest.h>

#include <cmath>

#include "update_standin.h"

namespace {

using namespace update;
using updatetest::NEWER_TEXT;
using updatetest::NEWER_VERSION;
using updatetest::OLDER_TEXT;
using updatetest::OLDER_VERSION;
using updatetest::UpdateStandin;

// The tab as the window would show it.
struct Tab : VersionTab {
  double new_version = 0;
  std::string update_url;
  std::string label;
  bool enabled = false;
  void set_new_version(double v) override { new_version = v; }
  void set_update_url(const std::string& url) override { update_url = url; }
  void set_label(const std::string& text) override { label = text; }
  void enable_update(bool on) override { enabled = on; }
};

const LangTable& english() {
  return *language::languages[1];
}
const std::string NEWER = "There is a newer version:Ver ";
const std::string LATEST = "Already the latest version";

class VersionCheck : public ::testing::Test {
 protected:
  UpdateStandin standin;
  Settings settings;
  VersionCheck() { settings.VERSION_HOST = standin.host(); }

  std::function<std::string()> document() {
    return [this] { return fetch_version_document(settings, updatetest::loopback_get); };
  }
  Tab at_start(const std::string& body, int status = 200) {
    standin.serve("/pt_version", body, status);
    Tab tab;
    check_at_start(tab, english(), document());
    return tab;
  }
  // The button is pressed on a tab that already shows an earlier state.
  Tab at_button(const std::string& body, int status = 200) {
    standin.serve("/pt_version", body, status);
    Tab tab;
    tab.label = "earlier";
    tab.enabled = true;
    tab.update_url = "http://earlier/pkg.zip";
    check_at_button(tab, english(), document());
    return tab;
  }
};

struct Expect {
  std::string label;
  bool enabled;
  double new_version;
  std::string update_url;
};

void expect_tab(const Tab& tab, const Expect& e, const std::string& doc) {
  EXPECT_EQ(tab.label, e.label) << doc;
  EXPECT_EQ(tab.enabled, e.enabled) << doc;
  EXPECT_EQ(tab.new_version, e.new_version) << doc;
  EXPECT_EQ(tab.update_url, e.update_url) << doc;
}

TEST_F(VersionCheck, DocumentsAtStartAndAtTheButton) {
  const std::string earlier = "http://earlier/pkg.zip";
  const std::string running = APP_VERSION_LABEL;
  // A whole number above the running version, and one with two decimals.
  const double next_major = std::floor(APP_VERSION) + 1, two_decimals = updatetest::version_beside(15);
  const std::string major_text = std::to_string(static_cast<int>(next_major));
  const std::string two_decimals_text = version_text(two_decimals);
  struct Case {
    std::string doc;
    Expect start, button;
  } cases[] = {
      // a text version and a URL written with backslashes
      {R"({"version": ")" + NEWER_TEXT + R"(", "url": "http:\\\\host\\pkg.zip"})",
       {NEWER + NEWER_TEXT, true, NEWER_VERSION, "http://host/pkg.zip"},
       {NEWER + NEWER_TEXT, true, NEWER_VERSION, "http://host/pkg.zip"}},
      {R"({"version": )" + running + R"(, "url": "http://host/pkg.zip"})",
       {"", false, APP_VERSION, ""},
       {LATEST, false, APP_VERSION, earlier}},
      {R"({})", {"", false, 0, ""}, {LATEST, false, 0, earlier}},
      // a number, not a list of parts: a trailing zero makes it no newer
      {R"({"version": ")" + OLDER_TEXT + R"(0", "url": "http://host/pkg.zip"})",
       {"", false, OLDER_VERSION, ""},
       {LATEST, false, OLDER_VERSION, earlier}},
      {R"({"version": )" + major_text + R"(, "url": "http://host/pkg.zip"})",
       {NEWER + major_text + ".0", true, next_major, "http://host/pkg.zip"},
       {NEWER + major_text + ".0", true, next_major, "http://host/pkg.zip"}},
      {R"({"version": " )" + two_decimals_text + R"( ", "url": "https://host/a b.zip"})",
       {NEWER + two_decimals_text, true, two_decimals, "https://host/a b.zip"},
       {NEWER + two_decimals_text, true, two_decimals, "https://host/a b.zip"}},
      // newer, but no usable url: the label was set before the url failed
      {R"({"version": )" + NEWER_TEXT + "}",
       {"", false, NEWER_VERSION, ""},
       {NEWER + NEWER_TEXT, true, NEWER_VERSION, earlier}},
      {R"({"version": )" + NEWER_TEXT + R"(, "url": 5})",
       {"", false, NEWER_VERSION, ""},
       {NEWER + NEWER_TEXT, true, NEWER_VERSION, earlier}},
      // empty or false documents say "latest" only at the button
      {R"([])", {"", false, 0, ""}, {LATEST, false, 0, earlier}},
      {R"("")", {"", false, 0, ""}, {LATEST, false, 0, earlier}},
      {R"(0)", {"", false, 0, ""}, {LATEST, false, 0, earlier}},
      {R"(false)", {"", false, 0, ""}, {LATEST, false, 0, earlier}},
      {R"(null)", {"", false, 0, ""}, {LATEST, false, 0, earlier}},
      // failed checks
      {R"([{"version": 1.7}])", {"", false, 0, ""}, {"earlier", true, 0, earlier}},
      {R"({"version": "1.7a", "url": "http://host/pkg.zip"})", {"", false, 0, ""}, {"earlier", true, 0, earlier}},
      {R"({"version": true, "url": "http://host/pkg.zip"})", {"", false, 0, ""}, {"earlier", true, 0, earlier}},
      {R"({"version": "nan", "url": "http://host/pkg.zip"})", {"", false, 0, ""}, {"earlier", true, 0, earlier}},
      {"", {"", false, 0, ""}, {"earlier", true, 0, earlier}},
      {"<html>", {"", false, 0, ""}, {"earlier", true, 0, earlier}},
  };
  for (const auto& c : cases) {
    expect_tab(at_start(c.doc), c.start, "at start: " + c.doc);
    expect_tab(at_button(c.doc), c.button, "at the button: " + c.doc);
  }
}

TEST_F(VersionCheck, AnErrorStatusIsAFailedCheck) {
  expect_tab(at_start(R"({"version": 1.7, "url": "http://host/pkg.zip"})", 500), {"", false, 0, ""}, "500");
  expect_tab(at_button("{}", 404), {"earlier", true, 0, "http://earlier/pkg.zip"}, "404");
}

TEST_F(VersionCheck, UnreachableServiceAtStartAndAtTheButton) {
  settings.VERSION_HOST = "127.0.0.1:1";
  Tab start;
  check_at_start(start, english(), document());
  expect_tab(start, {"", false, 0, ""}, "unreachable at start");

  Tab button;
  button.label = NEWER + "1.7";
  button.enabled = true;
  button.new_version = 1.7;
  button.update_url = "http://earlier/pkg.zip";
  check_at_button(button, english(), document());
  expect_tab(button, {NEWER + "1.7", true, 1.7, "http://earlier/pkg.zip"}, "unreachable at the button");

  settings.VERSION_HOST.clear();
  Tab no_host;
  check_at_start(no_host, english(), document());
  expect_tab(no_host, {"", false, 0, ""}, "no VERSION_HOST");
}

TEST_F(VersionCheck, OlderVersionAfterANewerOneThenALanguageSwitch) {
  Tab tab;
  standin.serve("/pt_version", R"({"version": ")" + NEWER_TEXT + R"(", "url": "http://host/pkg.zip"})");
  check_at_button(tab, english(), document());
  EXPECT_EQ(tab.label, NEWER + NEWER_TEXT);
  EXPECT_EQ(version_label(tab.new_version, *language::languages[0]), "存在更新版本:Ver " + NEWER_TEXT);

  standin.serve("/pt_version", R"({"version": ")" + OLDER_TEXT + R"(", "url": "http://host/old.zip"})");
  check_at_button(tab, english(), document());
  expect_tab(tab, {LATEST, false, OLDER_VERSION, "http://host/pkg.zip"}, "older after newer");
  EXPECT_EQ(version_label(tab.new_version, *language::languages[2]), "");
}

TEST(VersionNumbers, ReadAndShown) {
  using nlohmann::json;
  EXPECT_EQ(read_version(json("1.10")), 1.1);
  EXPECT_EQ(read_version(json(2)), 2.0);
  EXPECT_EQ(read_version(json("+1.7")), 1.7);
  EXPECT_EQ(read_version(json("")), std::nullopt);
  EXPECT_EQ(read_version(json("1.7 beta")), std::nullopt);
  EXPECT_EQ(read_version(json("inf")), std::nullopt);
  EXPECT_EQ(read_version(json(nullptr)), std::nullopt);
}

TEST(VersionCheckUrl, FromTheVersionHost) {
  Settings settings;
  settings.VERSION_HOST = "versions.example:8080";
  EXPECT_EQ(version_document_url(settings), "http://versions.example:8080/pt_version");
}

}  // namespace
