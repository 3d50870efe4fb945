#include "raw_request.h"

#include <algorithm>
#include <thread>

namespace testsupport {

std::string raw_exchange(int port, const std::string& head, const std::function<void(Socket)>& send_body, bool whole) {
  Socket sock = connect_loopback(port);
  if (sock == INVALID_SOCKET) return "no connection";
  limit_receive_wait(sock, 30);
  send_text(sock, head);
  std::thread sender([&] {
    if (send_body) send_body(sock);
  });
  std::string answer;
  char buf[4096];
  while (whole || answer.find("\r\n\r\n") == std::string::npos) {
    long n = receive_some(sock, buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  // Ends a sender that the service no longer reads.
  shut_down(sock);
  sender.join();
  close_socket(sock);
  return answer;
}

void send_filler(Socket socket, size_t n) {
  // One piece for all senders: many at once must not grow the test's own memory.
  static const std::string piece(1 << 20, 'x');
  while (n > 0) {
    size_t size = std::min(n, piece.size());
    if (!send_text(socket, std::string_view(piece).substr(0, size))) return;
    n -= size;
  }
}

std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

}  // namespace testsupport
