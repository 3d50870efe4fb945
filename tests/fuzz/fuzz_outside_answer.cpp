// Answers of an outside service: any bytes a loopback "service" sends back
// for a GET are either taken (status, type and a body within
// OUTSIDE_MAX_BODY) or refused with an exception, within the deadline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "outside/outside_client.h"

namespace {

std::mutex m;
std::string next_answer;

// Answers each connection with next_answer once its request head is in, then
// closes it.
int start_service() {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener, 16) != 0) __builtin_trap();
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread([listener] {
    for (;;) {
      int sock = ::accept(listener, nullptr, nullptr);
      if (sock < 0) continue;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(sock, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(m);
        answer = next_answer;
      }
      ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
    }
  }).detach();
  return ntohs(addr.sin_port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int port = start_service();
  static const Settings settings;
  {
    std::lock_guard<std::mutex> lock(m);
    next_answer.assign(reinterpret_cast<const char*>(data), size);
  }
  auto begun = std::chrono::steady_clock::now();
  try {
    auto answer = web::outside_get(settings, "http://127.0.0.1:" + std::to_string(port) + "/list",
                                   std::chrono::seconds(2));
    if (answer.body.size() > web::OUTSIDE_MAX_BODY) __builtin_trap();
  } catch (const std::exception&) {
  }
  // Well past the 2 s deadline, so that a run starved of the processor by
  // other work (seen once at nice 19, after 9 million runs) is not taken for
  // a client that ignores its deadline, which would hang far longer.
  if (std::chrono::steady_clock::now() - begun > std::chrono::seconds(30)) __builtin_trap();
  return 0;
}
