#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "loopback_socket.h"

namespace testsupport {

bool send_text(Socket sock, std::string_view data) {
  while (!data.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and by default end
    // the test program.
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
  // poll also reports hang-ups and errors, which count as readable here; a timeout (0) or failure
  // (-1) gives false.
  return ::poll(&p, 1, ms) > 0;
}

void limit_receive_wait(Socket sock, int seconds) {
  timeval limit{seconds, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void shut_down(Socket sock) {
  ::shutdown(sock, SHUT_RDWR);
}

void end_sending(Socket sock) {
  ::shutdown(sock, SHUT_WR);
}

void close_socket(Socket sock) {
  ::close(sock);
}

}  // namespace testsupport
