/*
 * Both calls throw std::runtime_error naming the URL before any network traffic, and
 * prepare_client leaves its client unchanged; settings, form fields and deadlines are not read.
 */
#include "web/outside_client.h"

#include <stdexcept>

namespace web {

// Placeholder until the outside-service client lands.
OutsideAnswer outside_get(const Settings&, const std::string& url, std::chrono::milliseconds) {
  throw std::runtime_error("outside calls are not available yet: " + url);
}

OutsideAnswer outside_post(const Settings&, const std::string& url, const FormFields&, std::chrono::milliseconds) {
  throw std::runtime_error("outside calls are not available yet: " + url);
}

void prepare_client(httplib::Client&, const Settings&) {}

}  // namespace web
