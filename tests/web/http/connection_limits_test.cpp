// What one client can take of the service: connections per address and in
// total, and how long its request headers may take. Clients on other
// loopback addresses (127.0.0.2, ...) stand for other machines.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "loopback_socket.h"
#include "pictures.h"
#include "program_folder.h"
#include "raw_request.h"
#include "test_service.h"
#include "web/http/server.h"

using testsupport::close_socket;
using testsupport::connect_loopback;
using testsupport::send_text;
using testsupport::Socket;
using testsupport::TestService;
using Clock = std::chrono::steady_clock;

namespace {

// What arrives within `ms` (until the answer's head is in, or the end).
std::string receive(Socket sock, int ms) {
  std::string got;
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (got.find("\r\n\r\n") == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    if (left <= 0 || !testsupport::wait_readable(sock, left)) break;
    char buf[4096];
    long n = testsupport::receive_some(sock, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// The answer to one request on its own connection from `source`.
std::string ask(const char* source, int port, int ms = 10'000) {
  Socket sock = connect_loopback(port, source);
  if (sock == INVALID_SOCKET) return "no connection";
  send_text(sock, "GET /progress HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string answer = receive(sock, ms);
  close_socket(sock);
  return answer.substr(0, answer.find("\r\n"));
}

struct Held {
  std::vector<Socket> sockets;
  ~Held() { close_all(); }
  void close_all() {
    for (Socket s : sockets) close_socket(s);
    sockets.clear();
  }
};

}  // namespace

TEST(ConnectionLimits, OneAddressHoldingManyConnectionsLeavesTheOthersServed) {
  TestService service;
  constexpr size_t OPENED = web::MAX_CONNECTIONS_PER_ADDRESS + 100;
  Held hostile;
  for (size_t i = 0; i < OPENED; ++i) {
    Socket s = connect_loopback(service.port(), "127.0.0.2");
    ASSERT_NE(s, INVALID_SOCKET);
    hostile.sockets.push_back(s);
  }
  // Those beyond its share are refused at once, without a request; the
  // rest are held, idle. Looked at until the refusals are in (a busy
  // machine takes a while to answer a hundred), then once more for any
  // beyond them, well within the time the held ones may stay idle.
  constexpr size_t BEYOND = OPENED - web::MAX_CONNECTIONS_PER_ADDRESS;
  std::vector<std::string> got(OPENED);
  auto refused = [&] {
    size_t n = 0;
    for (size_t i = 0; i < OPENED; ++i) {
      if (got[i].find("\r\n\r\n") == std::string::npos) got[i] += receive(hostile.sockets[i], 5);
      if (got[i].rfind("HTTP/1.1 503 ", 0) == 0) ++n;
    }
    return n;
  };
  const auto until = Clock::now() + std::chrono::seconds(6);
  size_t n = refused();
  while (n < BEYOND && Clock::now() < until) n = refused();
  EXPECT_EQ(refused(), BEYOND);
  EXPECT_EQ(ask("127.0.0.2", service.port(), 2000), "HTTP/1.1 503 Service Unavailable");

  EXPECT_EQ(ask("127.0.0.1", service.port()), "HTTP/1.1 200 OK");
  EXPECT_EQ(ask("127.0.0.3", service.port()), "HTTP/1.1 200 OK");

  // Its connections closed, the address is served again.
  hostile.close_all();
  std::string again;
  for (int i = 0; i < 50 && again != "HTTP/1.1 200 OK"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    again = ask("127.0.0.2", service.port());
  }
  EXPECT_EQ(again, "HTTP/1.1 200 OK");
}

namespace {

// Whole shares from enough addresses to fill the total; each connection
// sends `first` (nothing: it waits for its first request).
void fill_the_total(const TestService& service, size_t total, Held& held, const std::string& first) {
  for (size_t i = 0; held.sockets.size() < total; ++i) {
    std::string source = "127.0.1." + std::to_string(i + 1);
    for (size_t j = 0; j < web::MAX_CONNECTIONS_PER_ADDRESS && held.sockets.size() < total; ++j) {
      Socket s = connect_loopback(service.port(), source.c_str());
      ASSERT_NE(s, INVALID_SOCKET);
      if (!first.empty()) {
        ASSERT_TRUE(send_text(s, first));
      }
      held.sockets.push_back(s);
    }
  }
}

// True when the service has closed the connection (within `ms`).
bool closed_by_service(Socket sock, int ms) {
  if (!testsupport::wait_readable(sock, ms)) return false;
  char c;
  return testsupport::receive_some(sock, &c, 1) <= 0;
}

std::string form_encoded(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

TEST(ConnectionLimits, AtTheTotalTheConnectionIdleLongestMakesRoom) {
  TestService service;
  Held held;
  fill_the_total(service, service.max_connections(), held, "");
  EXPECT_EQ(ask("127.0.0.1", service.port()), "HTTP/1.1 200 OK");
  EXPECT_TRUE(closed_by_service(held.sockets.front(), 5'000));
  EXPECT_FALSE(closed_by_service(held.sockets.back(), 0));
}

TEST(ConnectionLimits, BeyondATotalOfBusyConnectionsNewOnesWaitUntilOneEnds) {
  TestService service;
  // Each has begun a request: none is idle.
  Held held;
  fill_the_total(service, service.max_connections(), held, "GET /progress HTTP/1.1\r\n");
  auto answer = std::async(std::launch::async, [&] { return ask("127.0.0.1", service.port(), 20'000); });
  // Waiting in the backlog: neither refused nor served.
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
  held.close_all();
  EXPECT_EQ(answer.get(), "HTTP/1.1 200 OK");
}

// Many addresses, each within its share, trickling request heads or bodies,
// or keeping connections open after a request: none of it takes the threads
// that serve requests, so another phone's page loads and prints are answered
// while they are all still held.
TEST(ConnectionLimits, SlowAndIdleConnectionsFromManyAddressesLeaveOthersServed) {
  TestService service([](web::Service& svc) {
    svc.settings.printer.backend = PrinterBackend::simulated;
    svc.settings.printer.output = (svc.root / "photo" / "printed").string();
  });
  constexpr int ADDRESSES = 8;
  Held trickling, kept;
  for (int a = 1; a <= ADDRESSES; ++a)
    for (size_t j = 0; j < web::MAX_CONNECTIONS_PER_ADDRESS; ++j) {
      Socket s = connect_loopback(service.port(), ("127.0.2." + std::to_string(a)).c_str());
      ASSERT_NE(s, INVALID_SOCKET);
      trickling.sockets.push_back(s);
      send_text(s, "GET /photo/phone HTTP/1.1\r\n");
      s = connect_loopback(service.port(), ("127.0.3." + std::to_string(a)).c_str());
      ASSERT_NE(s, INVALID_SOCKET);
      kept.sockets.push_back(s);
      send_text(s, "GET /progress HTTP/1.1\r\nHost: x\r\n\r\n");
    }
  // And more bodies than there are handler threads, each of whose first
  // part came at once and whose rest comes a byte at a time.
  Held bodies;
  const std::string body_head =
      "POST /photo/print HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " + std::to_string(web::MAX_BODY_BYTES) + "\r\n\r\nimage=" +
      std::string(web::BODY_READ_AHEAD, 'x');
  for (size_t i = 0; i < web::HANDLER_THREADS + 8; ++i) {
    Socket s = connect_loopback(service.port(), ("127.0.4." + std::to_string(1 + i % ADDRESSES)).c_str());
    ASSERT_NE(s, INVALID_SOCKET);
    bodies.sockets.push_back(s);
    send_text(s, body_head);
  }
  // A header line on each trickling connection every half second, for as
  // long as the others' requests last, or at most a few seconds (well
  // within the header deadline, which would end them).
  std::atomic<bool> done{false};
  auto trickler = std::async(std::launch::async, [&] {
    auto until = Clock::now() + std::chrono::seconds(8);
    for (int line = 0; !done && Clock::now() < until; ++line) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      for (Socket s : trickling.sockets) send_text(s, "X-Line-" + std::to_string(line) + ": x\r\n");
      for (Socket s : bodies.sockets) send_text(s, "x");
    }
  });

  auto picture = testsupport::make_picture(30, 20, [](int, int) { return testsupport::Rgba{10, 20, 200, 255}; });
  std::string form = "width=30&height=20&image=" + form_encoded(testsupport::data_url(testsupport::png_bytes(picture)));
  std::vector<std::string> answers;
  for (int i = 0; i < 4; ++i) {
    answers.push_back(testsupport::status_line(testsupport::raw_exchange(
        service.port(), "GET /photo/phone HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", [](Socket) {})));
    answers.push_back(testsupport::status_line(testsupport::raw_exchange(
        service.port(),
        "POST /photo/print HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(form.size()) + "\r\n\r\n" + form,
        [](Socket) {})));
  }
  bool held_throughout = trickler.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
  done = true;
  trickler.get();
  for (const auto& answer : answers) EXPECT_EQ(answer, "HTTP/1.1 200 OK");
  EXPECT_TRUE(held_throughout) << "answered only once the slow connections had stopped";
  for (Socket s : kept.sockets) EXPECT_EQ(receive(s, 5'000).substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(ConnectionLimits, HeadersMustArriveWholeWithinTheDeadline) {
  TestService service;
  // A header line every second: each read is well within the read time-out,
  // the whole is not.
  auto trickled = std::async(std::launch::async, [&] {
    Socket sock = connect_loopback(service.port());
    send_text(sock, "GET /progress HTTP/1.1\r\n");
    auto begun = Clock::now();
    std::string got;
    for (int i = 0; i < 40; ++i) {
      send_text(sock, "X-Line-" + std::to_string(i) + ": x\r\n");
      if (testsupport::wait_readable(sock, 1000)) {
        got = receive(sock, 1000);
        break;
      }
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - begun);
    close_socket(sock);
    return std::make_pair(got, seconds);
  });
  // A kept-alive connection whose requests, each quick, span more than the
  // deadline: each request has its own.
  Socket sock = connect_loopback(service.port());
  for (int i = 0; i < 3; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::seconds(4));
    send_text(sock, "GET /progress HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string answer = receive(sock, 10'000);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK") << "request " << i;
    // The body, so that the next answer starts clean.
    receive(sock, 100);
  }
  close_socket(sock);

  auto [got, seconds] = trickled.get();
  EXPECT_EQ(got.rfind("HTTP/1.1 400 ", 0), 0u) << got;
  EXPECT_GE(seconds.count(), web::HEADER_DEADLINE.count() - 1);
  EXPECT_LT(seconds.count(), web::HEADER_DEADLINE.count() + web::READ_TIMEOUT_SECONDS);
}

// A form body that declares the largest length and sends a byte a second
// takes memory only for what it sent, so another phone's print and the
// owner's log-in go ahead at once; after its first seconds it is below the
// least rate a body must keep, and is cut off.
TEST(ConnectionLimits, ATrickledBodyHoldsNoMemoryAheadAndIsCutOffBelowTheLeastRate) {
  TestService service([](web::Service& svc) {
    svc.settings.printer.backend = PrinterBackend::simulated;
    svc.settings.printer.output = (svc.root / "photo" / "printed").string();
  });
  std::atomic<bool> headers_sent{false};
  auto trickled = std::async(std::launch::async, [&] {
    Socket sock = connect_loopback(service.port(), "127.0.0.3");
    send_text(sock, "POST /photo/print HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                    "Content-Length: " + std::to_string(web::MAX_BODY_BYTES) + "\r\n\r\nimage=");
    headers_sent = true;
    auto begun = Clock::now();
    std::string got;
    for (int i = 0; i < 60 && got.empty(); ++i) {
      if (!send_text(sock, "x") || testsupport::wait_readable(sock, 1000)) got = receive(sock, 1000) + "(end)";
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - begun);
    close_socket(sock);
    return std::make_pair(got, seconds);
  });
  while (!headers_sent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Time for the service to take the trickled body in.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  auto picture = testsupport::make_picture(30, 20, [](int, int) { return testsupport::Rgba{10, 20, 200, 255}; });
  auto http = service.client();
  auto print = http.Post("/photo/print", httplib::Params{{"width", "30"}, {"height", "20"},
                                                         {"image", testsupport::data_url(testsupport::png_bytes(picture))}});
  ASSERT_TRUE(print);
  EXPECT_EQ(print->status, 200) << print->body;
  EXPECT_EQ(print->body, R"({"ret": 0, "info": "success"})");
  auto login = http.Post("/login", "name=admin&password=" + std::string(testsupport::ADMIN_PASSWORD),
                         "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 302);
  EXPECT_TRUE(login->has_header("Set-Cookie"));

  auto [got, seconds] = trickled.get();
  EXPECT_EQ(got.rfind("HTTP/1.1 400 ", 0), 0u) << got;
  EXPECT_GE(seconds.count(), web::BODY_RATE_GRACE.count() - 1);
  EXPECT_LT(seconds.count(), web::BODY_RATE_GRACE.count() + web::READ_TIMEOUT_SECONDS);
}
