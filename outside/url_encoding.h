// The URLs and form bodies of outside calls: what may stand in a path or a
// query as it is, and what is sent percent-encoded as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes (as the bytes of the UTF-8 text) every character that may
// not stand in a URL path: all but letters, digits, "-._~!$&'()*+,;=:@/" and
// a "%" that already starts an escape. Encoding twice changes nothing.
std::string url_path_encode(std::string_view text);

// The body of an HTML form: name=value pairs in order, joined by "&", each
// percent-encoded with "+" for a blank.
std::string form_encode(const FormFields& fields);

// An absolute http:// or https:// URL taken apart for a request.
struct OutsideUrl {
  std::string origin;  // scheme://host[:port]
  std::string host;    // without brackets or port, for the certificate check
  std::string target;  // path and query, encoded, as sent in the request line
};
// Throws std::invalid_argument for a URL that is not absolute, not http or
// https, or has no host. The fragment is dropped.
OutsideUrl split_url(const std::string& url);

}  // namespace web
