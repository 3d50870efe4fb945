/*
 * Finds this machine's IPv4 address in one of two ways. With no probe host, the routing table
 * yields an interface name and the interface list yields that interface's address. With one, the
 * host is resolved, a socket is connected to it and its local end is read back. A step that fails
 * leaves the loopback address as the answer, so the caller sees no error.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/common.h"

namespace {

constexpr const char* FALLBACK = "127.0.0.1";

// The interface of the default route with the lowest metric, from the
// kernel's routing table; empty when there is none.
std::string default_route_interface() {
  std::ifstream table("/proc/net/route");
  std::string line, best;
  long best_metric = LONG_MAX;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string name, destination, gateway, mask;
    unsigned flags = 0;
    long refs = 0, use = 0, metric = 0;
    // Only the flags column is hexadecimal. Without the switch back to decimal a metric of 100
    // would be read as 256 and the comparison of routes would go wrong.
    if (!(row >> name >> destination >> gateway >> std::hex >> flags >> std::dec >> refs >> use >> metric >> mask))
      continue;
    constexpr unsigned RTF_UP = 0x1;
    // Zero destination with zero mask matches every address, which makes a route the default one.
    // Of equal metrics the first row stays.
    if (destination == "00000000" && mask == "00000000" && (flags & RTF_UP) && metric < best_metric) {
      best = name;
      best_metric = metric;
    }
  }
  return best;
}

std::string address_of_interface(const std::string& name) {
  ifaddrs* all = nullptr;
  if (name.empty() || getifaddrs(&all) != 0) return FALLBACK;
  std::string ip = FALLBACK;
  for (ifaddrs* a = all; a; a = a->ifa_next) {
    // An interface can be listed without an address, so the null test must come before the family
    // is read.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || name != a->ifa_name) continue;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text)) {
      ip = text;
      break;
    }
  }
  freeifaddrs(all);
  return ip;
}

}  // namespace

std::string get_host_ip(const std::string& probe_host) {
  if (probe_host.empty()) return address_of_interface(default_route_interface());
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(probe_host.c_str(), "80", &hints, &found) != 0 || !found) return FALLBACK;
  std::string ip = FALLBACK;
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s >= 0) {
    sockaddr_in self{};
    socklen_t len = sizeof self;
    if (::connect(s, found->ai_addr, found->ai_addrlen) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&self), &len) == 0) {
      char text[INET_ADDRSTRLEN];
      if (inet_ntop(AF_INET, &self.sin_addr, text, sizeof text)) ip = text;
    }
    ::close(s);
  }
  freeaddrinfo(found);
  return ip;
}
