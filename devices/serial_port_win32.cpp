// SerialPort on the Win32 communications API.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <spdlog/spdlog.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "base/log_text.h"
#include "base/utf16_win32.h"
#include "devices/serial_port.h"

namespace devices {

namespace {

// Opens a COM port for raw 8-bit output under CTS/RTS flow control, writes to it and lists the
// ports found in the registry. open() sets the line format and time-outs before it stores the
// handle, so a port that reports itself open is fully configured. The stall limit ties the rest
// together: it becomes the driver's write time-out and also bounds the drain in close(), and zero
// means waiting without limit in both. Failures of the port itself come out as SerialError
// carrying the system's own message.
const wchar_t* SERIALCOMM_KEY = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr DWORD MAX_REGISTRY_NAME = 256;  // characters of a value name or port name

std::string error_text(DWORD err) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores the address of its own allocation through this
  // argument, hence the cast; LocalFree releases it once the text has been copied.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, err, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : L"error " + std::to_wstring(err);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  // Text that does not convert falls back to the bare number, so building the message does not
  // hide the error being reported.
  try {
    return utf8_text(text);
  } catch (const std::runtime_error&) {
    return "error " + std::to_string(err);
  }
}

SerialError failure(const std::string& port, const std::string& what, DWORD err) {
  return SerialError("serial port " + port + ": " + what + ": " + error_text(err));
}

SerialError stalled(const std::string& port, std::chrono::milliseconds stall) {
  return SerialError("serial port " + port + ": the port accepted nothing for " + std::to_string(stall.count()) +
                     " ms");
}

// Output still queued in the driver waits this long between two looks.
constexpr std::chrono::milliseconds DRAIN_LOOK{10};

// Zero: a write waits as long as the plotter holds CTS. Otherwise one
// WriteFile returns after that long with what it got through.
COMMTIMEOUTS timeouts_for(std::chrono::milliseconds stall) {
  COMMTIMEOUTS t{};
  // With every field left at zero the driver applies no time-out. The cap keeps a very long limit
  // from wrapping when it is narrowed to a DWORD.
  if (stall.count() > 0)
    t.WriteTotalTimeoutConstant = static_cast<DWORD>(std::min<long long>(stall.count(), MAXDWORD - 1));
  return t;
}

// Waits for the driver's queue to empty; with a stall limit, drops it once it
// has not shrunk for that long (FlushFileBuffers alone waits for CTS forever).
void drain(HANDLE h, const std::string& port, std::chrono::milliseconds stall) {
  if (stall.count() > 0) {
    // A start value no ordinary queue length matches, so the first look counts as a change and
    // starts the clock.
    DWORD queued = MAXDWORD;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
      COMSTAT status{};
      DWORD errors = 0;
      if (!ClearCommError(h, &errors, &status) || status.cbOutQue == 0) break;
      // Any change restarts the clock, so the limit bounds the time without progress, not the
      // whole drain. With 1000 ms, lengths of 500, 300, 300 fail only once 300 has stood for a
      // second.
      if (status.cbOutQue != queued) {
        queued = status.cbOutQue;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since >= stall) {
        PurgeComm(h, PURGE_TXABORT | PURGE_TXCLEAR);
        throw stalled(port, stall);
      }
      std::this_thread::sleep_for(DRAIN_LOOK);
    }
  }
  // Also reached when the queue length cannot be read; the flush alone then decides whether the
  // drain succeeded.
  if (!FlushFileBuffers(h)) throw failure(port, "cannot drain", GetLastError());
}

}  // namespace

struct SerialPort::Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
};

SerialPort::SerialPort(std::string port, int baud, int stopbits, Parity parity)
    : port_(std::move(port)), baud_(baud), stopbits_(stopbits), parity_(parity) {
  // If this throws, the destructor does not run, so open() itself closes the handle on each
  // failure after CreateFileW.
  open();
}

SerialPort::~SerialPort() {
  // An exception leaving a destructor would end the program, so a failed drain or close is only
  // logged here. A caller that must know about it calls close() first.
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
  if (baud_ <= 0) throw SerialError("serial port " + port_ + ": unsupported baud rate " + std::to_string(baud_));
  if (stopbits_ != 1 && stopbits_ != 2)
    throw SerialError("serial port " + port_ + ": unsupported stop bits " + std::to_string(stopbits_));
  // The name comes from a form: only a device name of its own, never a path.
  if (port_.empty() || port_.find_first_of("\\/:") != std::string::npos)
    throw SerialError("serial port " + port_ + ": not a port name");

  // The device namespace reaches COM10 and above, which the plain name
  // cannot; share mode 0 makes a second open fail while we hold the port.
  std::wstring path;
  try {
    path = L"\\\\.\\" + utf16_text(port_);
  } catch (const std::runtime_error&) {
    throw SerialError("serial port " + port_ + ": not a port name");
  }
  // Opened without FILE_FLAG_OVERLAPPED, so writes and flushes block until they finish, fail or
  // time out.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw failure(port_, "cannot open", GetLastError());

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) {
    // Saved first, because CloseHandle may replace the thread's last error.
    DWORD err = GetLastError();
    CloseHandle(h);
    throw failure(port_, "not a serial port", err);
  }
  dcb.BaudRate = static_cast<DWORD>(baud_);
  dcb.ByteSize = 8;
  dcb.Parity = parity_ == Parity::none ? NOPARITY : parity_ == Parity::odd ? ODDPARITY : EVENPARITY;
  dcb.fParity = parity_ == Parity::none ? FALSE : TRUE;
  dcb.StopBits = stopbits_ == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  // The driver holds output while CTS is off and works RTS itself, so write() needs no pacing of
  // its own.
  dcb.fOutxCtsFlow = TRUE;
  dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  // Software flow control stays off, so bytes that equal XON or XOFF pass as plain data.
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  // If set, a line error would stop all further reads and writes until ClearCommError is called.
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(h, &dcb)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    throw failure(port_, "cannot apply settings", err);
  }
  COMMTIMEOUTS timeouts = timeouts_for(stall_);
  if (!SetCommTimeouts(h, &timeouts)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    throw failure(port_, "cannot set time-outs", err);
  }
  handle_ = std::make_unique<Handle>();
  handle_->h = h;
}

size_t SerialPort::write(std::string_view data) {
  if (!handle_) throw SerialError("serial port " + port_ + ": not open");
  size_t total = 0;
  while (total < data.size()) {
    // WriteFile takes a 32-bit length, so longer data goes out in several calls.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - total, MAXDWORD));
    DWORD written = 0;
    if (!WriteFile(handle_->h, data.data() + total, chunk, &written, nullptr))
      throw failure(port_, "write failed", GetLastError());
    // A WriteFile that times out still succeeds and reports a partial count, so only a call that
    // moved nothing is a stall. The purge keeps close() from waiting on leftovers. Without a
    // limit, zero bytes is an error, since the loop would otherwise spin.
    if (written == 0) {
      if (stall_.count() == 0) throw SerialError("serial port " + port_ + ": write failed: nothing written");
      PurgeComm(handle_->h, PURGE_TXABORT | PURGE_TXCLEAR);
      throw stalled(port_, stall_);
    }
    total += written;
  }
  return total;
}

void SerialPort::set_stall_timeout(std::chrono::milliseconds timeout) {
  // Kept even while the port is closed; open() applies it to the next handle.
  stall_ = timeout;
  if (!handle_) return;
  COMMTIMEOUTS timeouts = timeouts_for(stall_);
  if (!SetCommTimeouts(handle_->h, &timeouts)) throw failure(port_, "cannot set time-outs", GetLastError());
}

void SerialPort::close() {
  if (!handle_) return;
  HANDLE h = handle_->h;
  // Cleared before the drain, so the port counts as closed even when draining fails, and a later
  // close(), such as the destructor's, does nothing.
  handle_.reset();
  std::exception_ptr drain_failure;
  try {
    drain(h, port_, stall_);
  } catch (...) {
    drain_failure = std::current_exception();
  }
  BOOL closed = CloseHandle(h);
  // Read at once, before another call can replace it. When both steps fail, the drain failure is
  // the one reported.
  DWORD close_err = closed ? 0 : GetLastError();
  if (drain_failure) std::rethrow_exception(drain_failure);
  if (!closed) throw failure(port_, "cannot close", close_err);
}

// Returns the upper-case form, so com3 and COM3 share one key. The length bounds leave one to five
// digits: COM12 passes, COM and COM123456 do not.
std::optional<std::string> SerialPort::port_key(const std::string& port) {
  // Only COMn: the device namespace also holds disks, pipes and consoles.
  if (port.size() < 4 || port.size() > 8) return std::nullopt;
  std::string key = pattern_key(port);
  if (key.compare(0, 3, "COM") != 0) return std::nullopt;
  for (size_t i = 3; i < key.size(); ++i)
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
  return key;
}

// Folds only ASCII a to z; other bytes, including those of multi-byte UTF-8 characters, stay as
// they are.
std::string SerialPort::pattern_key(const std::string& pattern) {
  std::string key = pattern;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

std::vector<std::string> SerialPort::find() {
  std::vector<std::string> ports;
  HKEY key;
  // A key that cannot be opened gives an empty list, not an error.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SERIALCOMM_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return ports;
  for (DWORD i = 0;; ++i) {
    wchar_t name[MAX_REGISTRY_NAME];
    // Both lengths are overwritten by each call and so are reset on every pass; this one counts
    // characters, the data length counts bytes.
    DWORD name_len = MAX_REGISTRY_NAME;
    wchar_t data[MAX_REGISTRY_NAME + 1] = {};
    DWORD data_bytes = MAX_REGISTRY_NAME * sizeof(wchar_t);  // leaves room for a terminator
    DWORD type = 0;
    LONG r = RegEnumValueW(key, i, name, &name_len, nullptr, &type, reinterpret_cast<BYTE*>(data), &data_bytes);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS || type != REG_SZ) continue;
    // A registry string may be stored without a terminator, so the search for its end is bounded.
    std::wstring port(data, wcsnlen(data, MAX_REGISTRY_NAME));
    if (port.empty()) continue;
    try {
      ports.push_back(utf8_text(port));
    } catch (const std::runtime_error& e) {
      spdlog::warn("a serial port's name is unreadable: {}", e.what());
    }
  }
  RegCloseKey(key);
  sort_port_names(ports);
  return ports;
}

}  // namespace devices
