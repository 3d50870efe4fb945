// Sending a plotter file to the cutter, and the thread that does it for one
// upload.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "devices/serial_port.h"

namespace devices {

// One send's own state, shared by its thread and the registry.
struct SendControl {
  std::string port;
  std::string file;   // the file's name, as the page shows it
  std::string token;  // what the device that started it was given, to cancel it
  std::atomic<int> percent{0};
  std::atomic<bool> cancel{false};
};

// Characters per write; the progress moves once per piece.
inline constexpr size_t PLT_PIECE_CHARS = 16;
// A send ends when the port has accepted nothing for this long: a device
// that never reads would otherwise hold the port for good.
inline constexpr std::chrono::milliseconds PLT_STALL_TIMEOUT{60000};

// The characters of a plotter file with every line end removed.
std::u32string plt_characters(const std::u32string& text);

// Writes the characters in pieces through `write` (which returns the bytes
// written) and sets `sendPercent` after each piece to bytes so far × 100 /
// characters. Nothing happens for no characters. With a `control`, its
// percent follows too, and a cancel stops the send before the next piece;
// returns false when it did.
bool send_pieces(const std::u32string& chars, const std::function<size_t(const std::string&)>& write,
                 std::atomic<int>& sendPercent, SendControl* control = nullptr);

class PltProc {
 public:
  // Opens the port (1 stop bit, no parity); throws SerialError.
  PltProc(std::filesystem::path plt_name, std::string port, int baud,
          std::chrono::milliseconds stall = PLT_STALL_TIMEOUT);
  // Streams the file and closes the port, also when it fails (a file that
  // cannot be read or decoded, a write that fails: these throw). A cancelled
  // send drains what it wrote and closes the port as a finished one does;
  // returns false for it.
  bool send(std::atomic<int>& sendPercent, SendControl* control = nullptr);

 private:
  std::filesystem::path plt_file;
  SerialPort port;
};

class SendThread {
 public:
  SendThread(std::filesystem::path file, std::string port, int baud, std::atomic<int>& sendPercent,
             std::chrono::milliseconds stall = PLT_STALL_TIMEOUT);
  // Makes the send report its progress to `control` and obey its cancel;
  // `at_end` runs once the port is closed (it releases the claim on the port).
  void track(std::shared_ptr<SendControl> control, std::function<void()> at_end);
  // Runs the send on a thread of its own and returns at once. The thread is
  // not waited for: a send under way when the process ends is cut off.
  void start();
  // The send itself: a failure (a stall included) is logged as a warning
  // naming the port and the reason, and otherwise leaves everything as it is.
  void run();

 private:
  std::filesystem::path file;
  std::string port;
  int baud;
  std::atomic<int>& sendPercent;
  std::chrono::milliseconds stall;
  std::function<void()> at_end;
  std::shared_ptr<SendControl> control;
};

}  // namespace devices
