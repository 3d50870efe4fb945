#include <winsock2.h>

#include <algorithm>

#include "loopback_socket.h"

namespace testsupport {

bool send_text(Socket sock, std::string_view data) {
  while (!data.empty()) {
    // Capping each piece at 1 << 30 bytes keeps the cast to int from overflowing; the loop sends
    // the rest.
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
  // Windows takes a DWORD of milliseconds here, not a timeval: 5 seconds become 5000.
  DWORD limit = static_cast<DWORD>(seconds) * 1000;
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

void shut_down(Socket sock) {
  ::shutdown(sock, SD_BOTH);
}

void end_sending(Socket sock) {
  ::shutdown(sock, SD_SEND);
}

void close_socket(Socket sock) {
  ::closesocket(sock);
}

}  // namespace testsupport
