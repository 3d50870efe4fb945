// One open serial port, written to with hardware flow control: the plotter
// paces the stream by holding CTS, so writes wait as long as it takes.
#pragma once

#include <memory>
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

class SerialPort {
 public:
  // Opens the port at once: 8 data bits, the given stop bits (1 or 2) and
  // parity, RTS/CTS on, XON/XOFF off, no time-outs. A port is named as the
  // system names it: a device path on Linux (/dev/ttyUSB0), COM3 on Windows.
  // Throws SerialError when the port is missing, busy or not a serial port.
  SerialPort(std::string com, int boderate, int stopbits = 1, Parity parity = Parity::none);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Writes all of `data` (UTF-8 bytes), waiting while the device holds the
  // line; returns the number of bytes written. Throws SerialError.
  size_t write(std::string_view data);
  // Waits until everything written has left the port, then closes it: some
  // cutters stop the moment the port closes and would lose the end.
  void close();
  // Opens the port again with the same settings.
  void open();
  bool is_open() const;
  const std::string& name() const { return com_; }

  // The serial ports the system lists, without opening any of them; empty
  // when there is none.
  static std::vector<std::string> find();

 private:
  struct Handle;  // the platform's open port
  std::string com_;
  int boderate_;
  int stopbits_;
  Parity parity_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace devices
