// Failures that end a request with a status of their own; any other
// exception ends it with 500.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace web {

struct HttpError : std::runtime_error {
  int status;
  // Headers the failure's answer keeps (every other header is dropped), for
  // a page that tells one failure from another without a body of its own.
  std::vector<std::pair<std::string, std::string>> headers;
  explicit HttpError(int status_, const std::string& why = "") : std::runtime_error(why), status(status_) {}
};

}  // namespace web
