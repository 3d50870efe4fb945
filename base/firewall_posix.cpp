#include "base/firewall.h"

// Linux: the program does not look at a packet filter; the README says what
// to allow.
FirewallAnswer phones_blocked_by_firewall(const std::filesystem::path&, int) {
  return FirewallAnswer::unknown;
}

bool allow_phones_through_firewall(const std::filesystem::path&) {
  return false;
}
