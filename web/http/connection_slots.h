// The connections each client address holds at once, bounded, so that one
// client opening thousands of connections (a thread each) cannot take the
// service from the others.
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

// A slot for as long as a connection lasts.
class ConnectionSlot {
 public:
  ConnectionSlot(ConnectionSlots& slots, std::string address)
      : slots_(slots), address_(std::move(address)), taken_(slots.take(address_)) {}
  ~ConnectionSlot() {
    if (taken_) slots_.give_back(address_);
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  explicit operator bool() const { return taken_; }

 private:
  ConnectionSlots& slots_;
  std::string address_;
  bool taken_;
};

}  // namespace web
