// The version check of the version tab: the document from the version
// service, and how a check at start and one at the check button change the
// tab. Without the window toolkit, so it is tested without a window.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/language.h"
#include "base/settings.h"
#include "base/version.h"
#include "outside/outside_client.h"

namespace update {

// Both checks wait on the GUI thread, so the document has to come quickly.
inline constexpr std::chrono::seconds VERSION_TIMEOUT{5};

// What a check changes; the window implements it over its widgets and its
// `new_version` / `update_url`.
class VersionTab {
 public:
  virtual ~VersionTab() = default;
  virtual void set_new_version(double version) = 0;
  virtual void set_update_url(const std::string& url) = 0;
  virtual void set_label(const std::string& text) = 0;
  virtual void enable_update(bool enabled) = 0;
};

// One GET of an absolute URL; throws when the service cannot be reached.
using Fetch = std::function<web::OutsideAnswer(const std::string& url, std::chrono::milliseconds timeout)>;

// The outside-service client with the installation's settings.
Fetch outside_fetch(const Settings& settings);

// "http://" + VERSION_HOST + "/pt_version"; throws when the host has no value.
std::string version_document_url(const Settings& settings);

// The document's text; throws when it cannot be fetched or is not answered
// with a success status.
std::string fetch_version_document(const Settings& settings, const Fetch& fetch);

// A version value as a decimal number: a JSON number, or a text holding one
// ("1.10" is 1.1). Anything else has no value.
std::optional<double> read_version(const nlohmann::json& value);

// The label for a known version: `newVersion` and the version when it is
// newer than this program, else empty (also what a language switch shows).
std::string version_label(double new_version, const LangTable& lang);

// The check while the window is built: `document` is a callable giving the
// document's text (it may throw). Failures end in an empty label.
void check_at_start(VersionTab& tab, const LangTable& lang, const std::function<std::string()>& document);

// The check button: an empty or false document means this is the latest
// version; a failure leaves the tab as far as it was changed.
void check_at_button(VersionTab& tab, const LangTable& lang, const std::function<std::string()>& document);

}  // namespace update
