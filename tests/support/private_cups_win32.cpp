#include <stdexcept>

#include "private_cups.h"

// Windows prints through its spooler; under wine that reaches a private
// CUPS scheduler started from the Linux side (tests/windows/run.sh).
namespace testsupport {

std::optional<std::string> PrivateCups::unavailable() {
  return "no CUPS scheduler of a test's own on Windows";
}

PrivateCups::PrivateCups(std::filesystem::path folder) : folder_(std::move(folder)) {
  throw std::runtime_error(*unavailable());
}
PrivateCups::~PrivateCups() = default;
void PrivateCups::add_queue(const std::string&, const std::filesystem::path&) const {}
void PrivateCups::set_default(const std::string&) const {}
void PrivateCups::stop_queue(const std::string&, const std::string&) const {}
void PrivateCups::reject_jobs(const std::string&, const std::string&) const {}
bool PrivateCups::wait_until_idle(double) const {
  return false;
}
void PrivateCups::run_client(const std::string&) const {}

}  // namespace testsupport
