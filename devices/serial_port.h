// One open serial port, written to with hardware flow control: the plotter
// paces the stream by holding CTS, so writes wait as long as it takes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace devices {

enum class Parity { none, odd, even };

// Opening, writing or closing failed; the text names the port and the reason.
struct SerialError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Sorts port names as a person reads them: the digits at the end by their
// number, so COM2 comes before COM10 (and ttyUSB2 before ttyUSB10).
void sort_port_names(std::vector<std::string>& names);

class SerialPort {
 public:
  // Opens the port at once: 8 data bits, the given stop bits (1 or 2) and
  // parity, RTS/CTS on, XON/XOFF off, no time-outs. A port is named as the
  // system names it: a device path on Linux (/dev/ttyUSB0), COM3 on Windows.
  // Throws SerialError when the port is missing, busy or not a serial port.
  SerialPort(std::string port, int baud, int stopbits = 1, Parity parity = Parity::none);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Writes all of `data` (UTF-8 bytes), waiting while the device holds the
  // line; returns the number of bytes written. Throws SerialError, also when
  // a stall time-out is set and the port accepted nothing for that long.
  size_t write(std::string_view data);
  // Waits until everything written has left the port, then closes it: some
  // cutters stop the moment the port closes and would lose the end. With a
  // stall time-out, output still waiting after that long is dropped.
  void close();
  // How long a write or the final drain may go without the port accepting
  // anything; zero (the default) waits as long as it takes.
  void set_stall_timeout(std::chrono::milliseconds timeout);
  // Opens the port again with the same settings.
  void open();
  bool is_open() const;
  const std::string& name() const { return port_; }

  // The serial ports the system lists, without opening any of them; empty
  // when there is none.
  static std::vector<std::string> find();
  // The form in which port names are compared (COM names ignore case on
  // Windows), or nullopt for a name that cannot be a port of this system.
  static std::optional<std::string> port_key(const std::string& port);
  // A pattern of port names in the same form.
  static std::string pattern_key(const std::string& pattern);

 private:
  struct Handle;  // the platform's open port
  std::string port_;
  int baud_;
  int stopbits_;
  Parity parity_;
  std::chrono::milliseconds stall_{0};
  std::unique_ptr<Handle> handle_;
};

}  // namespace devices
