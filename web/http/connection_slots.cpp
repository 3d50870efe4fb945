#include "web/http/connection_slots.h"

namespace web {

bool ConnectionSlots::take(const std::string& address) {
  std::lock_guard<std::mutex> lock(m_);
  size_t& n = held_[address];
  if (n >= per_address_) return false;
  ++n;
  return true;
}

void ConnectionSlots::give_back(const std::string& address) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = held_.find(address);
  if (it == held_.end()) return;
  // Forgotten at zero, so that many addresses seen once leave nothing.
  if (--it->second == 0) held_.erase(it);
}

size_t ConnectionSlots::held(const std::string& address) const {
  std::lock_guard<std::mutex> lock(m_);
  auto it = held_.find(address);
  return it == held_.end() ? 0 : it->second;
}

}  // namespace web
