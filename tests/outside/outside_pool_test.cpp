#include "outside/outside_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../support/loopback_socket.h"
#include "../support/standin_process.h"
#include "../support/temp_folder.h"
#include "../support/test_ca.h"

namespace {

using namespace std::chrono_literals;

// What the scripted server does with one request.
enum class Reply {
  answer,            // "ok", the connection kept
  answer_and_close,  // "ok" with Connection: close
  drop,              // closes the connection without a byte
  half,              // the head and part of the body, then closes
  stall_then_drop,   // waits STALL, then closes without a byte
};
constexpr auto STALL = 1500ms;

// A plain HTTP server on loopback that answers by a script of (connection
// number, request number on that connection), both from 0, and counts both.
class ScriptedServer {
 public:
  using Script = std::function<Reply(int connection, int request)>;
  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    listener_ = testsupport::listen_loopback(port_);
    if (listener_ == INVALID_SOCKET) throw std::runtime_error("cannot listen on loopback");
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~ScriptedServer() {
    // A connection of its own wakes the acceptor, which then sees it is to stop.
    stopping_ = true;
    testsupport::close_socket(testsupport::connect_loopback(port_));
    acceptor_.join();
    testsupport::close_socket(listener_);
    {
      std::lock_guard<std::mutex> lock(m_);
      for (Socket fd : open_) testsupport::shut_down(fd);
    }
    for (auto& t : connections_) t.join();
  }

  std::string url(const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + "/x";
  }
  int connections() const { return connection_count_; }
  std::vector<std::string> bodies() const {
    std::lock_guard<std::mutex> lock(m_);
    return bodies_;
  }

 private:
  Script script_;
  using Socket = testsupport::Socket;
  Socket listener_ = INVALID_SOCKET;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // the acceptor's own
  mutable std::mutex m_;
  std::vector<Socket> open_;
  std::vector<std::string> bodies_;  // of every request, in order
  std::atomic<int> connection_count_{0};

  void accept_loop() {
    for (;;) {
      Socket fd = testsupport::accept_connection(listener_);
      if (fd == INVALID_SOCKET) return;
      if (stopping_) {
        testsupport::close_socket(fd);
        return;
      }
      int number = connection_count_++;
      {
        std::lock_guard<std::mutex> lock(m_);
        open_.push_back(fd);
      }
      connections_.emplace_back([this, fd, number] { serve(fd, number); });
    }
  }

  // One request's head and body; false when the connection ends first.
  static bool read_request(Socket fd, std::string& pending, std::string& body) {
    char buf[4096];
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      long n = testsupport::receive_some(fd, buf, sizeof buf);
      if (n <= 0) return false;
      pending.append(buf, static_cast<size_t>(n));
    }
    size_t length = 0;
    size_t at = pending.find("Content-Length: ");
    if (at != std::string::npos && at < end) length = std::stoul(pending.substr(at + 16));
    while (pending.size() < end + 4 + length) {
      long n = testsupport::receive_some(fd, buf, sizeof buf);
      if (n <= 0) return false;
      pending.append(buf, static_cast<size_t>(n));
    }
    body = pending.substr(end + 4, length);
    pending.erase(0, end + 4 + length);
    return true;
  }

  static void send_all(Socket fd, const std::string& text) { testsupport::send_text(fd, text); }

  void serve(Socket fd, int connection) {
    std::string pending, body;
    for (int request = 0; read_request(fd, pending, body); ++request) {
      {
        std::lock_guard<std::mutex> lock(m_);
        bodies_.push_back(body);
      }
      Reply reply = script_(connection, request);
      if (reply == Reply::answer) {
        send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        continue;
      }
      if (reply == Reply::answer_and_close)
        send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
      if (reply == Reply::half) send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nok");
      if (reply == Reply::stall_then_drop) std::this_thread::sleep_for(STALL);
      break;
    }
    testsupport::shut_down(fd);
    std::lock_guard<std::mutex> lock(m_);
    std::erase(open_, fd);
    testsupport::close_socket(fd);
  }
};

std::string get(web::OutsidePool& pool, const std::string& url, std::chrono::milliseconds deadline = 5s) {
  httplib::Request req;
  req.method = "GET";
  return pool.send(Settings{}, url, req, deadline).body;
}

std::string post(web::OutsidePool& pool, const std::string& url, const std::string& body) {
  httplib::Request req;
  req.method = "POST";
  req.body = body;
  req.set_header("Content-Type", "text/plain");
  return pool.send(Settings{}, url, req, 5s).body;
}

TEST(OutsidePool, KeepsAConnectionForItsOriginOnly) {
  ScriptedServer server([](int, int) { return Reply::answer; });
  web::OutsidePool pool;
  EXPECT_EQ(get(pool, server.url()), "ok");
  EXPECT_EQ(get(pool, server.url()), "ok");
  EXPECT_EQ(server.connections(), 1);
  // The same server under another name is another origin.
  EXPECT_EQ(get(pool, server.url("localhost")), "ok");
  EXPECT_EQ(server.connections(), 2);
}

TEST(OutsidePool, DropsWhatIsIdleOrClosedOrUnfinished) {
  struct Case {
    const char* name;
    Reply first;
    std::chrono::milliseconds pause;
    int connections;  // after a second call
  };
  const Case cases[] = {
      {"kept", Reply::answer, 0ms, 1},
      {"idle too long", Reply::answer, 400ms, 2},
      {"closed by the server", Reply::answer_and_close, 0ms, 2},
  };
  for (const Case& c : cases) {
    ScriptedServer server(
        [&](int connection, int request) { return connection == 0 && request == 0 ? c.first : Reply::answer; });
    web::OutsidePool pool(200ms);
    EXPECT_EQ(get(pool, server.url()), "ok") << c.name;
    std::this_thread::sleep_for(c.pause);
    EXPECT_EQ(get(pool, server.url()), "ok") << c.name;
    EXPECT_EQ(server.connections(), c.connections) << c.name;
  }
  // An answer cut short fails its call, and its connection is not kept.
  ScriptedServer cut([](int connection, int) { return connection == 0 ? Reply::half : Reply::answer; });
  web::OutsidePool pool;
  EXPECT_THROW(get(pool, cut.url()), std::runtime_error);
  EXPECT_EQ(get(pool, cut.url()), "ok");
  EXPECT_EQ(cut.connections(), 2);
}

TEST(OutsidePool, SendsOnceMoreWhenAKeptConnectionFailsBeforeTheAnswer) {
  // The server closes the kept connection as the second call arrives.
  ScriptedServer server(
      [](int connection, int request) { return connection == 0 && request == 1 ? Reply::drop : Reply::answer; });
  web::OutsidePool pool;
  EXPECT_EQ(post(pool, server.url(), "first"), "ok");
  EXPECT_EQ(post(pool, server.url(), "second"), "ok");
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(server.bodies(), (std::vector<std::string>{"first", "second", "second"}));
}

TEST(OutsidePool, NeverSendsMoreThanOnceMore) {
  struct Case {
    const char* name;
    ScriptedServer::Script script;
    int requests;
  };
  const Case cases[] = {
      // A fresh connection that fails: nothing to blame on keeping it.
      {"fresh connection", [](int, int) { return Reply::drop; }, 1},
      // The answer had begun: the server may have acted on the call.
      {"answer begun", [](int c, int r) { return c == 0 && r == 1 ? Reply::half : Reply::answer; }, 2},
      // The fresh connection fails as well.
      {"both fail", [](int c, int r) { return c == 0 && r == 0 ? Reply::answer : Reply::drop; }, 3},
  };
  for (const Case& c : cases) {
    ScriptedServer server(c.script);
    web::OutsidePool pool;
    if (c.requests > 1) {
      EXPECT_EQ(get(pool, server.url()), "ok") << c.name;
    }
    EXPECT_THROW(get(pool, server.url()), std::runtime_error) << c.name;
    EXPECT_EQ(server.bodies().size(), static_cast<size_t>(c.requests)) << c.name;
  }
}

TEST(OutsidePool, TheDeadlineCoversTheSecondSending) {
  // The kept connection is dropped after STALL; the fresh one stalls again.
  ScriptedServer server([](int c, int r) { return c == 0 && r == 0 ? Reply::answer : Reply::stall_then_drop; });
  web::OutsidePool pool;
  EXPECT_EQ(get(pool, server.url()), "ok");
  auto deadline = STALL + 500ms;
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(get(pool, server.url(), std::chrono::duration_cast<std::chrono::milliseconds>(deadline)),
               std::runtime_error);
  // A deadline counted again for the second sending would end at 2 × STALL.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * STALL);
  EXPECT_EQ(server.connections(), 2);
}

TEST(OutsidePool, NeverTakesAVerifiedConnectionToAnotherName) {
  testsupport::TempFolder folder("corvanta-pool");
  std::filesystem::create_directories(folder / "model");
  std::ofstream(folder / "model" / "a.plt") << "IN;";
  // A certificate for the address only: the name "localhost" does not verify.
  testsupport::TestCa by_address = testsupport::make_test_ca(folder, "Address CA", "IP:127.0.0.1");
  testsupport::StandinProcess store(folder, testsupport::TEST_BLT_KEY, &by_address);
  Settings settings;
  settings.CA_FILE = by_address.ca_cert.string();
  web::OutsidePool pool;
  auto call = [&](const std::string& host, const Settings& trust) {
    httplib::Request req;
    req.method = "GET";
    return pool.send(trust, "https://" + host + ":" + std::to_string(store.https_port()) + "/model/a.plt", req, 5s);
  };
  EXPECT_EQ(call("127.0.0.1", settings).body, "IN;");
  EXPECT_EQ(call("127.0.0.1", settings).body, "IN;");
  EXPECT_THROW(call("localhost", settings), std::runtime_error);
  // Nor one verified against other trust.
  EXPECT_THROW(call("127.0.0.1", Settings{}), std::runtime_error);
  EXPECT_EQ(store.requests().size(), 2u);
}

}  // namespace
