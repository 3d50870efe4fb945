#include "devices/plotter_ports.h"

#include "devices/serial_port.h"

namespace devices {

namespace {

bool separator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view name) {
  // Iterative with one back-track point: a `*` never needs more, since it
  // cannot cross a separator and anything after it restarts from the latest.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == name[n] || (pattern[p] == '?' && !separator(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos && !separator(name[resume])) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool port_allowed(const std::string& port, const std::vector<std::string>& listed,
                  const std::vector<std::string>& patterns) {
  auto key = SerialPort::port_key(port);
  if (!key) return false;
  for (const auto& port : listed)
    if (SerialPort::port_key(port) == key) return true;
  for (const auto& pattern : patterns)
    if (glob_match(SerialPort::pattern_key(pattern), *key)) return true;
  return false;
}

}  // namespace devices
