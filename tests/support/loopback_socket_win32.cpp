#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "loopback_socket.h"

namespace testsupport {

namespace {
sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

bool bind_source(Socket sock, const char* source) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  return ::inet_pton(AF_INET, source, &a.sin_addr) == 1 && ::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

Socket connect_loopback(int port, const char* source) {
  Socket sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return INVALID_SOCKET;
  sockaddr_in to = loopback(port);
  if ((source && !bind_source(sock, source)) || ::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::closesocket(sock);
    return INVALID_SOCKET;
  }
  return sock;
}

Socket listen_loopback(int& port, int backlog) {
  Socket sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = loopback(0);
  int len = sizeof a;
  if (sock == INVALID_SOCKET || ::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(sock, backlog) != 0 || ::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (sock != INVALID_SOCKET) ::closesocket(sock);
    return INVALID_SOCKET;
  }
  port = ntohs(a.sin_port);
  return sock;
}

Socket accept_connection(Socket listener) {
  return ::accept(listener, nullptr, nullptr);
}

bool send_text(Socket sock, std::string_view data) {
  while (!data.empty()) {
    int n = ::send(sock, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)), 0);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long receive_some(Socket sock, char* buffer, std::size_t size) {
  return ::recv(sock, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
}

bool wait_readable(Socket sock, int ms) {
  WSAPOLLFD p{sock, POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, ms) > 0;
}

void limit_receive_wait(Socket sock, int seconds) {
  DWORD limit = static_cast<DWORD>(seconds) * 1000;
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

void shut_down(Socket sock) {
  ::shutdown(sock, SD_BOTH);
}

void close_socket(Socket sock) {
  ::closesocket(sock);
}

}  // namespace testsupport
