/*
 * Accepts loopback connections and gives each its own detached thread, which picks the upstream
 * port from the first byte and then copies bytes both ways until one side ends. mux_bind must come
 * first, since mux_serve accepts on the socket it returns. The threads share no data with each
 * other.
 */
#include "tools/standin/mux.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace standin {

namespace {

constexpr int FIRST_BYTE_TIMEOUT_MS = 10000;
constexpr size_t PUMP_BUFFER = 16384;
constexpr unsigned char TLS_HANDSHAKE = 0x16;

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

void pump(int client, int https_port, int http_port) {
  pollfd first{client, POLLIN, 0};
  unsigned char byte = 0;
  // The byte is only peeked at, so it stays queued and the chosen listener still gets the
  // handshake or request from its start. A client silent for 10 seconds is dropped.
  if (poll(&first, 1, FIRST_BYTE_TIMEOUT_MS) <= 0 || recv(client, &byte, 1, MSG_PEEK) != 1) {
    close(client);
    return;
  }
  int upstream = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to = loopback(byte == TLS_HANDSHAKE ? https_port : http_port);
  if (upstream < 0 || connect(upstream, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (upstream >= 0) close(upstream);
    close(client);
    return;
  }
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  char buf[PUMP_BUFFER];
  for (bool open = true; open && poll(fds, 2, -1) > 0;) {
    for (int i = 0; i < 2 && open; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
      // fds[1 - i] is the opposite end. End of stream, an error or a short send ends both
      // directions at once.
      if (n <= 0 || send(fds[1 - i].fd, buf, size_t(n), MSG_NOSIGNAL) != n) open = false;
    }
  }
  close(upstream);
  close(client);
}

}  // namespace

int mux_bind(int port, int& bound) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a = loopback(port);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // With port 0 the system chooses during bind, so the number has to be read back.
  bound = ntohs(a.sin_port);
  return fd;
}

void mux_serve(int listen_fd, int https_port, int http_port) {
  for (;;) {
    int client = accept(listen_fd, nullptr, nullptr);
    if (client < 0) continue;
    std::thread(pump, client, https_port, http_port).detach();
  }
}

}  // namespace standin
