/*
 * Exchanges raw HTTP bytes with a service on loopback. The calling thread sends the head and reads
 * the answer while a second thread sends the body, so an answer that comes before the body is
 * complete is still seen. Both use one socket, which is closed only after the sender has been
 * joined.
 */
#include "raw_request.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace testsupport {

std::string raw_exchange(int port, const std::string& head, const std::function<void(int)>& send_body, bool whole) {
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval limit{30, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(sock);
    return "no connection";
  }
  ::send(sock, head.data(), head.size(), MSG_NOSIGNAL);
  std::thread sender([&] {
    if (send_body) send_body(sock);
  });
  std::string answer;
  char buf[4096];
  // Searches all the text so far, as the blank line may be split over two reads; the start of a
  // body may follow it.
  while (whole || answer.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(sock, buf, sizeof buf, 0);
    // Ends on a close, an error, or 30 s without a byte.
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  // Ends a sender that the service no longer reads.
  ::shutdown(sock, SHUT_RDWR);
  sender.join();
  ::close(sock);
  return answer;
}

void send_filler(int socket, size_t n) {
  // One piece for all senders: many at once must not grow the test's own memory.
  static const std::string piece(1 << 20, 'x');
  while (n > 0) {
    size_t size = std::min(n, piece.size());
    if (::send(socket, piece.data(), size, MSG_NOSIGNAL) < 0) return;
    n -= size;
  }
}

// Without a line break the whole text comes back, such as "no connection".
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

}  // namespace testsupport
