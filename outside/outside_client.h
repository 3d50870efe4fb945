// The one client for outside services (content store, catalogue, image list,
// version service): TLS verified against the system store plus CA_FILE, and
// a deadline on the whole call.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "base/settings.h"
#include "outside/url_encoding.h"

namespace web {

inline constexpr std::chrono::seconds OUTSIDE_DEADLINE{10};
// An answer body beyond this ends the call: the outside services send small
// lists and cut files, and a runaway body must not fill the memory.
inline constexpr size_t OUTSIDE_MAX_BODY = 64u << 20;

struct OutsideAnswer {
  int status = 0;
  std::string body;
  std::string content_type;
};

// GET of an absolute http:// or https:// URL. Throws when the service cannot
// be reached, TLS does not verify, the body is too large or the deadline
// passes; the answer's status is not examined. Characters that may not stand
// in the URL's path are sent percent-encoded as UTF-8 (see url_path_encode).
OutsideAnswer outside_get(const Settings& settings, const std::string& url,
                          std::chrono::milliseconds deadline = OUTSIDE_DEADLINE);

// POST of form fields in order (application/x-www-form-urlencoded); without
// fields an empty body and no content type. Failures as outside_get.
OutsideAnswer outside_post(const Settings& settings, const std::string& url, const FormFields& fields,
                           std::chrono::milliseconds deadline = OUTSIDE_DEADLINE);

}  // namespace web
