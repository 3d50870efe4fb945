// The one client for outside services (content store, catalogue, image list,
// version service): TLS verified against the system store plus CA_FILE, and
// a deadline on the whole call.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"

namespace web {

inline constexpr std::chrono::seconds OUTSIDE_DEADLINE{10};

struct OutsideAnswer {
  int status = 0;
  std::string body;
  std::string content_type;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// GET of an absolute http:// or https:// URL. Throws when the service cannot
// be reached, TLS does not verify, or the deadline passes; the answer's
// status is not examined.
OutsideAnswer outside_get(const Settings& settings, const std::string& url,
                          std::chrono::milliseconds deadline = OUTSIDE_DEADLINE);

// POST of form fields in order (application/x-www-form-urlencoded); without
// fields an empty body and no content type. Failures as outside_get.
OutsideAnswer outside_post(const Settings& settings, const std::string& url, const FormFields& fields,
                           std::chrono::milliseconds deadline = OUTSIDE_DEADLINE);

// Certificate verification for a client of our own (system store + CA_FILE).
void prepare_client(httplib::Client& client, const Settings& settings);

}  // namespace web
