// What both platforms' socket calls do alike; loopback_socket_<platform>.cpp
// hold the rest.
#include "loopback_socket.h"

namespace testsupport {

namespace {
// Port and address go in network byte order. Port 0 asks the system for a free port.
sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

bool bind_source(Socket sock, const char* source) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // inet_pton gives 1 only for a well-formed IPv4 address, so other text returns false before
  // bind. The port stays 0, which leaves its choice to the system.
  return inet_pton(AF_INET, source, &a.sin_addr) == 1 && bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

Socket connect_loopback(int port, const char* source) {
  Socket sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return INVALID_SOCKET;
  sockaddr_in to = loopback(port);
  // The source must be bound before connecting, since connect otherwise picks the local address
  // itself.
  if ((source && !bind_source(sock, source)) || connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close_socket(sock);
    return INVALID_SOCKET;
  }
  return sock;
}

Socket listen_loopback(int& port, int backlog) {
  Socket sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return INVALID_SOCKET;
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  // getsockname overwrites `a` with the address really bound, which is where the chosen port comes
  // from. On failure the caller's `port` is left as it was.
  if (bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(sock, backlog) != 0 ||
      getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close_socket(sock);
    return INVALID_SOCKET;
  }
  port = ntohs(a.sin_port);
  return sock;
}

bool port_is_free(int port) {
  Socket sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return false;
  sockaddr_in a = loopback(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  bool free = bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close_socket(sock);
  return free;
}

Socket accept_connection(Socket listener) { return accept(listener, nullptr, nullptr); }

}  // namespace testsupport
