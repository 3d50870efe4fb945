#include "shop/plotter_sends.h"

#include <algorithm>

#include <sodium.h>

#include "devices/plotter_ports.h"
#include "devices/serial_port.h"
#include "shop/shop.h"

namespace shop {

namespace {

// The same port may be named in more than one way (COM3 and com3).
std::string key_of(const std::string& port) {
  return devices::SerialPort::port_key(port).value_or(port);
}

}  // namespace

std::shared_ptr<devices::SendControl> PlotterSends::claim(const std::string& port, const std::string& file,
                                                          const std::string& token) {
  std::lock_guard<std::mutex> lock(m_);
  auto& slot = sends_[key_of(port)];
  if (slot) return nullptr;
  slot = std::make_shared<devices::SendControl>();
  slot->port = port;
  slot->file = file;
  slot->token = token;
  return slot;
}

void PlotterSends::release(const std::shared_ptr<devices::SendControl>& send) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = sends_.find(key_of(send->port));
  if (it != sends_.end() && it->second == send) sends_.erase(it);
}

PlotterSends::Cancel PlotterSends::cancel(const std::string& port, const std::optional<std::string>& token) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = sends_.find(key_of(port));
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
  for (const auto& [key, send] : sends_) views.push_back({send->port, send->file, send->percent, send->cancel});
  return views;
}

void start_send(Shop& shop, const std::filesystem::path& file, const std::string& port, int baud,
                std::shared_ptr<devices::SendControl> control) {
  auto stall =
      std::chrono::milliseconds(std::max(1LL, static_cast<long long>(shop.settings.PLOTTER_STALL_SECONDS * 1000)));
  devices::SendThread send(file, port, baud, shop.sendPercent, stall);
  send.track(control, [&sends = shop.plotter_sends, control] { sends.release(control); });
  send.start();
}

std::vector<std::string> serial_ports() { return devices::SerialPort::find(); }

bool port_allowed(const Shop& shop, const std::string& port, const std::vector<std::string>& listed) {
  return devices::port_allowed(port, listed, shop.settings.PLOTTER_PORTS);
}

}  // namespace shop
