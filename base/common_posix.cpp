#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "base/common.h"

std::string get_host_ip(const std::string& probe_host) {
  const std::string fallback = "127.0.0.1";
  if (probe_host.empty()) return fallback;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(probe_host.c_str(), "80", &hints, &found) != 0 || !found) return fallback;
  std::string ip = fallback;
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
