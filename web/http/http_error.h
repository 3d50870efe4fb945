// Failures that end a request with a status of their own; any other
// exception ends it with 500.
#pragma once

#include <stdexcept>
#include <string>

namespace web {

struct HttpError : std::runtime_error {
  int status;
  explicit HttpError(int status_, const std::string& why = "") : std::runtime_error(why), status(status_) {}
};

}  // namespace web
