#include "devices/plotter_sends.h"

#include <sodium.h>

#include "devices/serial_port.h"

namespace devices {

namespace {

// The same port may be named in more than one way (COM3 and com3).
std::string key_of(const std::string& com) {
  return SerialPort::port_key(com).value_or(com);
}

}  // namespace

std::shared_ptr<SendControl> PlotterSends::claim(const std::string& com, const std::string& file,
                                                 const std::string& token) {
  std::lock_guard<std::mutex> lock(m_);
  auto& slot = sends_[key_of(com)];
  if (slot) return nullptr;
  slot = std::make_shared<SendControl>();
  slot->com = com;
  slot->file = file;
  slot->token = token;
  return slot;
}

void PlotterSends::release(const std::shared_ptr<SendControl>& send) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = sends_.find(key_of(send->com));
  // Compared by pointer, so a late release cannot drop a newer claim on the port.
  if (it != sends_.end() && it->second == send) sends_.erase(it);
}

PlotterSends::Cancel PlotterSends::cancel(const std::string& com, const std::optional<std::string>& token) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = sends_.find(key_of(com));
  if (it == sends_.end()) return Cancel::NoSend;
  if (token) {
    const std::string& own = it->second->token;
    // Compared in constant time: the answer must not tell how much of a
    // guess was right.
    if (own.empty() || own.size() != token->size() || sodium_memcmp(own.data(), token->data(), own.size()) != 0)
      return Cancel::NotItsToken;
  }
  it->second->cancel = true;
  return Cancel::Asked;
}

std::vector<SendView> PlotterSends::list() const {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<SendView> views;
  for (const auto& [key, send] : sends_) views.push_back({send->com, send->file, send->percent, send->cancel});
  return views;
}

}  // namespace devices
