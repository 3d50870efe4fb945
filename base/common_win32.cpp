/*
 * Finds this machine's IPv4 address from the routing and address tables, or, given a probe host,
 * from the local end of a UDP socket connected to it. The two ways share nothing but the loopback
 * fallback, which also stands for each failure. Only the probe starts Winsock here, and it stops
 * it again before returning.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>

#include <vector>

#include "base/common.h"

namespace {

// The address of the interface that holds the default route with the lowest
// metric, from the routing table; the fallback when there is none.
std::string default_route_address(const std::string& fallback) {
  ULONG size = 0;
  // Called without a buffer, the function fails on purpose and reports the bytes needed in size.
  // The second call fills the buffer; if the table outgrew it in between, that call fails and the
  // fallback is returned.
  if (GetIpForwardTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return fallback;
  std::vector<unsigned char> routes_buffer(size);
  auto* routes = reinterpret_cast<MIB_IPFORWARDTABLE*>(routes_buffer.data());
  if (GetIpForwardTable(routes, &size, FALSE) != NO_ERROR) return fallback;
  const MIB_IPFORWARDROW* best = nullptr;
  for (DWORD i = 0; i < routes->dwNumEntries; ++i) {
    const auto& r = routes->table[i];
    if (r.dwForwardDest == 0 && r.dwForwardMask == 0 && (!best || r.dwForwardMetric1 < best->dwForwardMetric1))
      best = &r;
  }
  if (!best) return fallback;
  size = 0;
  if (GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return fallback;
  std::vector<unsigned char> addresses_buffer(size);
  auto* addresses = reinterpret_cast<MIB_IPADDRTABLE*>(addresses_buffer.data());
  if (GetIpAddrTable(addresses, &size, FALSE) != NO_ERROR) return fallback;
  for (DWORD i = 0; i < addresses->dwNumEntries; ++i) {
    const auto& a = addresses->table[i];
    // The interface index ties the address table to the route found above. A zero address means
    // the interface has none assigned, so the search goes on.
    if (a.dwIndex != best->dwForwardIfIndex || a.dwAddr == 0) continue;
    in_addr address{};
    address.s_addr = a.dwAddr;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &address, text, sizeof text)) return text;
  }
  return fallback;
}

}  // namespace

std::string get_host_ip(const std::string& probe_host) {
  const std::string fallback = "127.0.0.1";
  if (probe_host.empty()) return default_route_address(fallback);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return fallback;
  // From here on there is no early return: the socket, the address list and Winsock are released
  // in the reverse order of their making, whatever step fails.
  std::string ip = fallback;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(probe_host.c_str(), "80", &hints, &found) == 0 && found) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s != INVALID_SOCKET) {
      sockaddr_in self{};
      int len = sizeof self;
      // Connecting a UDP socket sends nothing; it only picks the route.
      if (connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
          getsockname(s, reinterpret_cast<sockaddr*>(&self), &len) == 0) {
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &self.sin_addr, text, sizeof text)) ip = text;
      }
      closesocket(s);
    }
    freeaddrinfo(found);
  }
  WSACleanup();
  return ip;
}
