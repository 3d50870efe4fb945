/*
 * Relays loopback connections over Winsock: mux_bind starts the library and opens the listener,
 * mux_serve starts a detached thread for each accepted socket, and that thread chooses an upstream
 * by the first byte and copies until one side ends. mux_bind has to run before mux_serve, because
 * Winsock calls fail until WSAStartup has succeeded.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <thread>

#include "tools/standin/mux.h"

namespace standin {

namespace {

constexpr int FIRST_BYTE_TIMEOUT_MS = 10000;
constexpr int PUMP_BUFFER = 16384;
constexpr unsigned char TLS_HANDSHAKE = 0x16;

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Owns `client` from here on: each way out closes it, and the upstream socket too if one was
// opened.
void pump(SOCKET client, int https_port, int http_port) {
  WSAPOLLFD first{client, POLLRDNORM, 0};
  char byte = 0;
  // Peeking leaves the byte in the socket, so the upstream later receives the stream whole.
  if (WSAPoll(&first, 1, FIRST_BYTE_TIMEOUT_MS) <= 0 || recv(client, &byte, 1, MSG_PEEK) != 1) {
    closesocket(client);
    return;
  }
  SOCKET upstream = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to = loopback(static_cast<unsigned char>(byte) == TLS_HANDSHAKE ? https_port : http_port);
  if (upstream == INVALID_SOCKET || connect(upstream, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (upstream != INVALID_SOCKET) closesocket(upstream);
    closesocket(client);
    return;
  }
  WSAPOLLFD fds[2] = {{client, POLLRDNORM, 0}, {upstream, POLLRDNORM, 0}};
  char buf[PUMP_BUFFER];
  for (bool open = true; open && WSAPoll(fds, 2, -1) > 0;) {
    for (int i = 0; i < 2 && open; ++i) {
      // A hang-up or error also goes to recv, whose result of zero or less then ends the loop;
      // skipping these flags would make WSAPoll return at once again and again.
      if (!(fds[i].revents & (POLLRDNORM | POLLHUP | POLLERR))) continue;
      int n = recv(fds[i].fd, buf, sizeof buf, 0);
      if (n <= 0 || send(fds[1 - i].fd, buf, n, 0) != n) open = false;
    }
  }
  closesocket(upstream);
  closesocket(client);
}

}  // namespace

// Socket handles fit an int on Windows (they are small kernel handle values).
int mux_bind(int port, int& bound) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return -1;
  SOCKET fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(port);
  if (fd == INVALID_SOCKET || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0)
    return -1;
  int len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // For port 0 this is the number the system picked.
  bound = ntohs(a.sin_port);
  return static_cast<int>(fd);
}

void mux_serve(int listen_fd, int https_port, int http_port) {
  for (;;) {
    SOCKET client = accept(static_cast<SOCKET>(listen_fd), nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    std::thread(pump, client, https_port, http_port).detach();
  }
}

}  // namespace standin
