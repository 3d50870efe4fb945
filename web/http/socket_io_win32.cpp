/*
 * Implements the same socket calls on Winsock: waiting through WSAPoll, looking up addresses,
 * sending and shutting down. The shutdown calls do not release the socket handle, so the caller
 * still has to close it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>

#include "web/http/socket_io.h"

namespace web {

namespace {

// A timeout gives 0 and a failure a negative result, so both read as not ready; a hang-up counts
// as ready.
bool wait_for(socket_t sock, short events, int ms) {
  WSAPOLLFD p{sock, events, 0};
  return ::WSAPoll(&p, 1, ms) > 0;
}

}  // namespace

bool wait_readable(socket_t sock, int ms) { return wait_for(sock, POLLRDNORM, ms); }

bool wait_writable(socket_t sock, int ms) { return wait_for(sock, POLLWRNORM, ms); }

bool socket_address(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  // Winsock takes the address length as an int, where POSIX has socklen_t.
  int len = sizeof addr;
  auto* a = reinterpret_cast<sockaddr*>(&addr);
  if ((peer ? ::getpeername(sock, a, &len) : ::getsockname(sock, a, &len)) != 0) return false;
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (::getnameinfo(a, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return false;
  ip = host;
  port = std::atoi(serv);
  return true;
}

ssize_t send_some(socket_t sock, const char* data, size_t size) {
  // Windows has no SIGPIPE, so no flag is needed to keep a closed peer from raising a signal.
  return httplib::detail::send_socket(sock, data, size, 0);
}

void end_sending(socket_t sock) { ::shutdown(sock, SD_SEND); }

void end_connection(socket_t sock) { ::shutdown(sock, SD_BOTH); }

}  // namespace web
