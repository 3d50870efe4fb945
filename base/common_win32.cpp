#include <winsock2.h>
#include <ws2tcpip.h>

#include "base/common.h"

std::string get_host_ip(const std::string& probe_host) {
  const std::string fallback = "127.0.0.1";
  if (probe_host.empty()) return fallback;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return fallback;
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
