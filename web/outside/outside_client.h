// The one client for outside services (content store, catalogue, image list,
// version service): TLS verified against the system store plus CA_FILE, and
// a deadline on the whole call.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings.h"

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

using FormFields = std::vector<std::pair<std::string, std::string>>;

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

// Certificate verification for a client of our own (system store + CA_FILE).
// Throws when CA_FILE is set but cannot be read. Does nothing to a plain
// http client.
void prepare_client(httplib::Client& client, const Settings& settings);

// Percent-encodes (as the bytes of the UTF-8 text) every character that may
// not stand in a URL path: all but letters, digits, "-._~!$&'()*+,;=:@/" and
// a "%" that already starts an escape. Encoding twice changes nothing.
std::string url_path_encode(std::string_view text);

// The body of an HTML form: name=value pairs in order, joined by "&", each
// percent-encoded with "+" for a blank.
std::string form_encode(const FormFields& fields);

}  // namespace web
