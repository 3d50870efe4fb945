// The plotter sends under way, one per port: a second send to a port that is
// sending is refused, a send can be cancelled, and a page loaded later can
// still see which port sends which file and how far it is.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devices/plt_proc.h"

namespace shop {

struct SendView {
  std::string port;
  std::string file;
  int percent = 0;
  bool cancelling = false;
};

class PlotterSends {
 public:
  // Claims `port` for a send of `file`, which `token` may cancel; nullptr
  // when a send holds it. The claim lasts until release(), which the send's
  // thread calls at its end.
  std::shared_ptr<devices::SendControl> claim(const std::string& port, const std::string& file,
                                              const std::string& token = {});
  void release(const std::shared_ptr<devices::SendControl>& send);
  enum class Cancel { NoSend, NotItsToken, Asked };
  // Asks the send on `port` to stop after the piece it is writing. With a
  // token, only when it is the send's own; without one, whoever started it.
  Cancel cancel(const std::string& port, const std::optional<std::string>& token = std::nullopt);
  // The sends under way, by port.
  std::vector<SendView> list() const;

 private:
  mutable std::mutex m_;
  std::map<std::string, std::shared_ptr<devices::SendControl>> sends_;  // by SerialPort::port_key
};

struct Shop;

// The serial ports the system lists, for the plotter page and the
// window's settings.
std::vector<std::string> serial_ports();
// Whether a send may go to `port`: one of the `listed` ports, or a name the
// shop's PLOTTER_PORTS setting allows.
bool port_allowed(const Shop& shop, const std::string& port, const std::vector<std::string>& listed);

// Sends `file` to `port` at `baud` on a thread of its own, under the
// claim `control` made in the shop's sends, and returns at once; the claim
// is released when the send ends.
void start_send(Shop& shop, const std::filesystem::path& file, const std::string& port, int baud,
                std::shared_ptr<devices::SendControl> control);

}  // namespace shop
