#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "loopback_socket.h"

namespace testsupport {

namespace {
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
  return ::inet_pton(AF_INET, source, &a.sin_addr) == 1 && ::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

Socket connect_loopback(int port, const char* source) {
  Socket sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return INVALID_SOCKET;
  sockaddr_in to = loopback(port);
  if ((source && !bind_source(sock, source)) || ::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(sock);
    return INVALID_SOCKET;
  }
  return sock;
}

Socket listen_loopback(int& port, int backlog) {
  Socket sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (sock < 0 || ::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(sock, backlog) != 0 ||
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (sock >= 0) ::close(sock);
    return INVALID_SOCKET;
  }
  port = ntohs(a.sin_port);
  return sock;
}

Socket accept_connection(Socket listener) {
  Socket sock = ::accept(listener, nullptr, nullptr);
  return sock < 0 ? INVALID_SOCKET : sock;
}

bool send_text(Socket sock, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(sock, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

long receive_some(Socket sock, char* buffer, std::size_t size) {
  return ::recv(sock, buffer, size, 0);
}

bool wait_readable(Socket sock, int ms) {
  pollfd p{sock, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

void limit_receive_wait(Socket sock, int seconds) {
  timeval limit{seconds, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void shut_down(Socket sock) {
  ::shutdown(sock, SHUT_RDWR);
}

void close_socket(Socket sock) {
  ::close(sock);
}

}  // namespace testsupport
