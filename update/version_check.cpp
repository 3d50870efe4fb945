/*
 * Fetches the version document over HTTP, reads its version number and carries the outcome to the
 * version tab. Both checks parse the text and pass it through the same ordered steps, which change
 * the tab as they go. They differ in what they show when there is no newer version and after a
 * failure. Exceptions from fetching, parsing or applying end in the log and do not reach the
 * caller.
 */
#include "update/version_check.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace update {

namespace {

using nlohmann::json;

struct CheckFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Applies a document in its fixed order; a step that fails throws and leaves
// the earlier steps applied. True when the version is newer than ours.
bool apply_document(VersionTab& tab, const LangTable& lang, const json& doc) {
  if (!doc.is_object()) throw CheckFailed("the version document is not an object");
  auto version = doc.find("version");
  if (version == doc.end()) throw CheckFailed("the version document has no version");
  auto number = read_version(*version);
  if (!number) throw CheckFailed("the version in the version document is not a number");
  // Stored before the comparison, so the tab learns the number even when it is not newer.
  tab.set_new_version(*number);
  if (!(*number > APP_VERSION)) return false;
  // The label is set before the url is examined: a newer version without a url throws with the
  // label already showing it and the update not yet enabled.
  tab.set_label(version_label(*number, lang));
  auto url = doc.find("url");
  if (url == doc.end() || !url->is_string() || url->get_ref<const std::string&>().empty())
    throw CheckFailed("the version document has no usable url");
  std::string text = url->get<std::string>();
  std::replace(text.begin(), text.end(), '\\', '/');
  tab.set_update_url(text);
  tab.enable_update(true);
  return true;
}

// Zero, blank text, {} and [] count as empty along with null and false. The button check asks this
// first, because apply_document would throw on each of them.
bool empty_or_false(const json& doc) {
  switch (doc.type()) {
    case json::value_t::null:
      return true;
    case json::value_t::boolean:
      return !doc.get<bool>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return doc.get<double>() == 0.0;
    case json::value_t::string:
      return doc.get_ref<const std::string&>().empty();
    case json::value_t::object:
    case json::value_t::array:
      return doc.empty();
    default:
      return false;
  }
}

}  // namespace

Fetch outside_fetch(const Settings& settings) {
  // Settings are captured by reference and must outlive the returned callable.
  return [&settings](const std::string& url, std::chrono::milliseconds timeout) {
    return web::outside_get(settings, url, timeout);
  };
}

std::string version_document_url(const Settings& settings) {
  return "http://" + settings.require("VERSION_HOST") + "/pt_version";
}

std::string fetch_version_document(const Settings& settings, const Fetch& fetch) {
  auto answer = fetch(version_document_url(settings), VERSION_TIMEOUT);
  if (answer.status < 200 || answer.status > 299)
    throw CheckFailed("the version service answered with status " + std::to_string(answer.status));
  return answer.body;
}

std::optional<double> read_version(const json& value) {
  double number = 0;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    auto first = text.find_first_not_of(" \t\r\n");
    auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars accepts neither a leading plus nor surrounding white space, so both are stepped
    // over by hand.
    if (*begin == '+') ++begin;  // "+1.7" is a decimal number too
    auto r = std::from_chars(begin, end, number);
    // The whole trimmed text must be consumed: "1.7b" stops at the b and has no value.
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // from_chars also accepts "inf" and "nan", which must not count as versions.
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

std::string version_label(double new_version, const LangTable& lang) {
  if (!(new_version > APP_VERSION)) return "";
  return lang["newVersion"] + version_text(new_version);
}

void check_at_start(VersionTab& tab, const LangTable& lang, const std::function<std::string()>& document) {
  try {
    if (!apply_document(tab, lang, json::parse(document()))) {
      tab.set_label("");
      tab.enable_update(false);
    }
  } catch (const std::exception& e) {
    spdlog::warn("version check at start failed: {}", e.what());
    // Only the label is reset here; a version number stored before the failure stays in the tab.
    tab.set_label("");
  }
}

void check_at_button(VersionTab& tab, const LangTable& lang, const std::function<std::string()>& document) {
  try {
    auto doc = json::parse(document());
    if (empty_or_false(doc) || !apply_document(tab, lang, doc)) {
      tab.set_label(lang["isLatest"]);
      tab.enable_update(false);
    }
  } catch (const std::exception& e) {
    spdlog::warn("version check failed: {}", e.what());
  }
}

}  // namespace update
