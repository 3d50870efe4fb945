/*
 * Implements the socket calls on POSIX systems: waiting through poll, looking up addresses,
 * sending without SIGPIPE and shutting down one or both directions. The shutdown calls leave the
 * descriptor open, so closing it remains with the caller.
 */
#include <netdb.h>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>

#include "web/http/socket_io.h"

namespace web {

namespace {

// A signal that interrupts poll starts the wait again with the full ms. A hang-up or socket error
// also counts as ready, so the caller's next read or write reports it.
bool wait_for(socket_t sock, short events, int ms) {
  pollfd p{sock, events, 0};
  int n;
  do n = ::poll(&p, 1, ms);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

}  // namespace

bool wait_readable(socket_t sock, int ms) { return wait_for(sock, POLLIN, ms); }

bool wait_writable(socket_t sock, int ms) { return wait_for(sock, POLLOUT, ms); }

bool socket_address(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* a = reinterpret_cast<sockaddr*>(&addr);
  if ((peer ? ::getpeername(sock, a, &len) : ::getsockname(sock, a, &len)) != 0) return false;
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  // The numeric flags avoid any name lookup; ip and port are written only once everything has
  // succeeded.
  if (::getnameinfo(a, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return false;
  ip = host;
  port = std::atoi(serv);
  return true;
}

ssize_t send_some(socket_t sock, const char* data, size_t size) {
  return httplib::detail::send_socket(sock, data, size, MSG_NOSIGNAL);
}

void end_sending(socket_t sock) { ::shutdown(sock, SHUT_WR); }

void end_connection(socket_t sock) { ::shutdown(sock, SHUT_RDWR); }

}  // namespace web
