#include "devices/serial_port.h"

#include <algorithm>
#include <tuple>

namespace devices {

namespace {

// A name split into the text before its trailing digits and their value
// (leading zeros dropped, so the digit count compares the magnitude).
struct PortOrder {
  std::string_view stem;
  std::string_view digits;
  bool operator<(const PortOrder& other) const {
    return std::tuple(stem, digits.size(), digits) < std::tuple(other.stem, other.digits.size(), other.digits);
  }
};

PortOrder port_order(std::string_view name) {
  std::size_t end = name.size();
  std::size_t start = end;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  std::size_t first = start;
  while (first + 1 < end && name[first] == '0') ++first;
  return {name.substr(0, start), name.substr(first)};
}

}  // namespace

void sort_port_names(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return port_order(a) < port_order(b); });
}

}  // namespace devices
