// SerialPort on POSIX termios. Pseudo-terminals are accepted so that the
// plotter can be stood in for by a pty pair.
#include <fcntl.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/log_text.h"
#include "devices/serial_port.h"

namespace devices {

namespace {

const char* SYS_CLASS_TTY = "/sys/class/tty";

struct Speed {
  int baud;
  speed_t code;
};

constexpr Speed SPEEDS[] = {
    {50, B50},           {75, B75},         {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000},
};

SerialError failure(const std::string& port, const std::string& what, int err) {
  return SerialError("serial port " + port + ": " + what + ": " + std::strerror(err));
}

void close_quietly(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
}

// Output still queued in the driver waits this long between two looks.
constexpr std::chrono::milliseconds DRAIN_LOOK{10};

SerialError stalled(const std::string& port, std::chrono::milliseconds stall) {
  return SerialError("serial port " + port + ": the port accepted nothing for " + std::to_string(stall.count()) +
                     " ms");
}

// Waits until the driver has sent all it holds; with a stall limit, gives up
// (dropping the rest) once the queue has not shrunk for that long. A tcdrain
// alone would wait for as long as the device holds CTS.
void drain(int fd, const std::string& port, std::chrono::milliseconds stall) {
  if (stall.count() > 0) {
    int queued = -1;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
      int now = 0;
      if (ioctl(fd, TIOCOUTQ, &now) != 0 || now == 0) break;
      if (now != queued) {
        queued = now;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since >= stall) {
        tcflush(fd, TCOFLUSH);
        throw stalled(port, stall);
      }
      std::this_thread::sleep_for(DRAIN_LOOK);
    }
  }
  int drained;
  do drained = tcdrain(fd);
  while (drained != 0 && errno == EINTR);
  if (drained != 0) throw failure(port, "cannot drain", errno);
}

}  // namespace

struct SerialPort::Handle {
  int fd = -1;
};

SerialPort::SerialPort(std::string port, int baud, int stopbits, Parity parity)
    : port_(std::move(port)), baud_(baud), stopbits_(stopbits), parity_(parity) {
  open();
}

SerialPort::~SerialPort() {
  try {
    close();
  } catch (const std::exception& e) {
    spdlog::warn("{}", log_text(e.what()));
  }
}

bool SerialPort::is_open() const {
  return handle_ != nullptr;
}

void SerialPort::open() {
  if (handle_) return;
  auto speed = std::find_if(std::begin(SPEEDS), std::end(SPEEDS), [&](const Speed& s) { return s.baud == baud_; });
  if (speed == std::end(SPEEDS))
    throw SerialError("serial port " + port_ + ": unsupported baud rate " + std::to_string(baud_));
  if (stopbits_ != 1 && stopbits_ != 2)
    throw SerialError("serial port " + port_ + ": unsupported stop bits " + std::to_string(stopbits_));

  // Non-blocking: a real UART would otherwise wait here for its carrier
  // line, and writes wait in poll() instead.
  int fd = ::open(port_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw failure(port_, "cannot open", errno);
  // The name comes from a form: never configure or write anything that is
  // not a terminal device.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) {
    close_quietly(fd);
    throw SerialError("serial port " + port_ + ": not a serial port");
  }
  // TIOCEXCL does not hold back root, the advisory lock does; together they
  // keep a second sender off a port in use.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close_quietly(fd);
    throw failure(port_, "in use", err);
  }
  ioctl(fd, TIOCEXCL);

  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    int err = errno;
    ioctl(fd, TIOCNXCL);
    close_quietly(fd);
    throw failure(port_, "cannot read settings", err);
  }
  cfmakeraw(&t);
  cfsetispeed(&t, speed->code);
  cfsetospeed(&t, speed->code);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= CS8 | CLOCAL | CREAD | CRTSCTS;
  if (stopbits_ == 2) t.c_cflag |= CSTOPB;
  if (parity_ != Parity::none) t.c_cflag |= PARENB;
  if (parity_ == Parity::odd) t.c_cflag |= PARODD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    int err = errno;
    ioctl(fd, TIOCNXCL);
    close_quietly(fd);
    throw failure(port_, "cannot apply settings", err);
  }

  int lines = TIOCM_RTS | TIOCM_DTR;
  if (ioctl(fd, TIOCMBIS, &lines) != 0)
    spdlog::debug("serial port {}: no modem lines ({}), not a UART", log_text(port_), std::strerror(errno));

  // The descriptor stays non-blocking: write() waits in poll(), where a
  // stall limit can end the wait.
  handle_ = std::make_unique<Handle>();
  handle_->fd = fd;
}

size_t SerialPort::write(std::string_view data) {
  if (!handle_) throw SerialError("serial port " + port_ + ": not open");
  size_t total = 0;
  while (total < data.size()) {
    ssize_t n = ::write(handle_->fd, data.data() + total, data.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) throw failure(port_, "write failed", errno);
      pollfd p{handle_->fd, POLLOUT, 0};
      int wait = stall_.count() > 0 ? static_cast<int>(std::min<long long>(stall_.count(), INT_MAX)) : -1;
      int ready = ::poll(&p, 1, wait);
      if (ready < 0 && errno != EINTR) throw failure(port_, "write failed", errno);
      if (ready == 0) {
        // What the driver still holds would keep close() waiting.
        tcflush(handle_->fd, TCOFLUSH);
        throw stalled(port_, stall_);
      }
      continue;
    }
    total += static_cast<size_t>(n);
  }
  return total;
}

void SerialPort::set_stall_timeout(std::chrono::milliseconds timeout) {
  stall_ = timeout;
}

void SerialPort::close() {
  if (!handle_) return;
  int fd = handle_->fd;
  handle_.reset();
  std::exception_ptr drain_failure;
  try {
    drain(fd, port_, stall_);
  } catch (...) {
    drain_failure = std::current_exception();
  }
  ioctl(fd, TIOCNXCL);  // the flag outlives us while another holder keeps the tty
  int closed = ::close(fd);
  int close_err = errno;
  if (drain_failure) std::rethrow_exception(drain_failure);
  if (closed != 0) throw failure(port_, "cannot close", close_err);
}

std::optional<std::string> SerialPort::port_key(const std::string& port) {
  if (port.empty()) return std::nullopt;
  for (unsigned char c : port)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  for (const auto& part : std::filesystem::path(port))
    if (part == "." || part == "..") return std::nullopt;
  return port;
}

std::string SerialPort::pattern_key(const std::string& pattern) {
  return pattern;
}

std::vector<std::string> SerialPort::find() {
  namespace fs = std::filesystem;
  std::vector<std::string> ports;
  std::error_code ec;
  for (fs::directory_iterator it(SYS_CLASS_TTY, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    // Virtual terminals and ptys have no device behind them.
    if (!fs::exists(entry / "device", ec)) continue;
    // The 8250 driver lists every possible ttyS line; type 0 means no UART
    // answered there.
    std::ifstream type(entry / "type");
    int uart = -1;
    if (type >> uart && uart == 0) continue;
    fs::path dev = fs::path("/dev") / entry.filename();
    if (fs::exists(dev, ec)) ports.push_back(dev.string());
  }
  sort_port_names(ports);
  return ports;
}

}  // namespace devices
