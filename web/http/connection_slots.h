// The connections each client address holds at once, bounded, so that one
// client opening thousands of connections cannot take the service from the
// others.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace web {

class ConnectionSlots {
 public:
  explicit ConnectionSlots(size_t per_address) : per_address_(per_address) {}
  // Takes a slot for a new connection from `address`; false when it holds
  // all of its own already.
  bool take(const std::string& address);
  void give_back(const std::string& address);
  size_t held(const std::string& address) const;

 private:
  const size_t per_address_;
  mutable std::mutex m_;
  std::unordered_map<std::string, size_t> held_;
};

}  // namespace web
