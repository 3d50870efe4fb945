#include "web/http/connection_loop.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>

#include "web/http/body_input.h"
#include "web/http/call.h"
#include "web/http/connection_slots.h"
#include "web/http/handler_pool.h"
#include "web/http/open_files.h"
#include "web/http/server.h"
#include "web/http/socket_numbers.h"

namespace web {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// How often deadlines are looked at.
constexpr std::chrono::milliseconds SWEEP_EVERY{100};
// A connection's head beyond this is handed over as it stands, and the
// library answers it (414 for a long line, 400 otherwise).
constexpr size_t HEAD_LIMIT = 16u << 10;
// A handler's answer is written out once this much waits; the handler
// waits while more than this is unwritten.
constexpr size_t ANSWER_HIGH_WATER = 256u << 10;
constexpr size_t WRITE_PIECE = 64u << 10;
// What a handler thread reads of a body at once, straight from the socket.
constexpr size_t HANDLER_READ_PIECE = 256u << 10;
// Files kept free beside the connections: the database, logs, pictures,
// outside calls.
constexpr size_t FILES_BESIDE_CONNECTIONS = 256;
// After its last answer a connection is read and dropped for this long (at
// most this much), so that closing it with unread input does not reset it
// before the client has read the answer: a client still sending a refused
// body loses what it had received at a reset, on Windows at least.
constexpr std::chrono::milliseconds DRAIN_TIME{1000};
constexpr size_t DRAIN_BYTES = 16u << 20;
constexpr const char* CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";

constexpr const char* BUSY_BODY =
    "<!doctype html>\n<title>503 Service Unavailable</title>\n<h1>503 Service Unavailable</h1>\n";

std::string busy_answer() {
  return std::string("HTTP/1.1 503 Service Unavailable\r\nContent-Type: ") + TEXT_TYPE +
         "\r\nContent-Length: " + std::to_string(std::strlen(BUSY_BODY)) +
         "\r\nRetry-After: 5\r\nConnection: close\r\n\r\n" + BUSY_BODY;
}

std::chrono::milliseconds paced(size_t bytes) {
  return std::chrono::milliseconds(bytes / BODY_MIN_BYTES_PER_SECOND * 1000 +
                                   bytes % BODY_MIN_BYTES_PER_SECOND * 1000 / BODY_MIN_BYTES_PER_SECOND);
}

struct Connection {
  explicit Connection(tcp::socket s) : sock(std::move(s)) {}
  tcp::socket sock;
  std::string address;
  int port = 0;
  std::string local_address;
  int local_port = 0;
  bool has_slot = false;
  std::list<std::shared_ptr<Connection>>::iterator place;

  // The loop's own.
  // waiting: accepted beyond the total, not read until there is room.
  enum class Phase { waiting, idle, head, body, handling, draining, closed } phase = Phase::idle;
  Clock::time_point since;  // of the phase
  bool reading = false;     // a wait for input is armed
  bool writing = false;     // a write is under way
  Clock::time_point write_since;
  std::string on_the_wire;  // what the write under way sends
  size_t wire_sent = 0;     // of it
  size_t served = 0;
  size_t head_size = 0;
  size_t read_ahead = 0;
  bool chunked = false;
  size_t drained = 0;

  // Shared with the handler thread.
  std::mutex m;
  std::condition_variable changed;
  std::string in;                // input not yet read by the handler, from `taken` on
  size_t taken = 0;
  bool input_ended = false;      // no more input will come
  bool wants_input = false;      // the handler waits for input
  Clock::time_point wants_since;
  bool in_body = false;          // input now is the request's body
  Clock::time_point body_start;
  size_t body_bytes = 0;
  std::string out;               // answer bytes not yet written
  bool flush_posted = false;
  bool continue_sent = false;    // the loop answered an Expect itself
  bool answered = false;         // the handler is done
  bool close_after = false;
  bool gone = false;             // closed; the handler's writes fail

  size_t buffered() const { return in.size() - taken; }
};

// A connection's input and output as the HTTP library reads and writes them
// on a handler thread.
class LoopStream : public BodyInput {
 public:
  LoopStream(std::shared_ptr<Connection> c, HandlerPool& pool, std::function<void()> want,
             std::function<void()> flush)
      : c_(std::move(c)), pool_(pool), want_(std::move(want)), flush_(std::move(flush)) {}

  bool is_readable() const override {
    std::lock_guard<std::mutex> lock(c_->m);
    return c_->buffered() > 0 || !c_->input_ended;
  }
  bool is_writable() const override {
    std::lock_guard<std::mutex> lock(c_->m);
    return !c_->gone;
  }
  ssize_t read(char* ptr, size_t size) override {
    std::unique_lock<std::mutex> lock(c_->m);
    if (c_->buffered() == 0 && !c_->input_ended) read_arrived();
    if (!wait_for_input(lock)) return -1;
    size_t n = std::min(size, c_->buffered());
    std::memcpy(ptr, c_->in.data() + c_->taken, n);
    taken(n);
    return static_cast<ssize_t>(n);
  }
  ssize_t read_into(std::string& to, size_t most) override {
    std::unique_lock<std::mutex> lock(c_->m);
    if (c_->buffered() == 0 && !c_->input_ended)
      if (size_t n = read_arrived(to, most)) return static_cast<ssize_t>(n);
    if (!wait_for_input(lock)) return -1;
    size_t n = std::min(most, c_->buffered());
    to.append(c_->in, c_->taken, n);
    taken(n);
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    std::unique_lock<std::mutex> lock(c_->m);
    if (c_->continue_sent && std::string_view(ptr, size) == CONTINUE) {
      c_->continue_sent = false;
      return static_cast<ssize_t>(size);
    }
    if (c_->gone) return -1;
    c_->out.append(ptr, size);
    bool post = !c_->flush_posted && c_->out.size() >= ANSWER_HIGH_WATER;
    if (post) c_->flush_posted = true;
    lock.unlock();
    if (post) flush_();
    lock.lock();
    auto written = [&] { return c_->gone || c_->out.size() < ANSWER_HIGH_WATER; };
    if (!written()) {
      lock.unlock();
      HandlerPool::Waiting waiting(pool_);
      lock.lock();
      auto until = Clock::now() + std::chrono::seconds(WRITE_TIMEOUT_SECONDS);
      if (!c_->changed.wait_until(lock, until, written)) return -1;
    }
    return c_->gone ? -1 : static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = c_->address;
    port = c_->port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = c_->local_address;
    port = c_->local_port;
  }
  // No socket of its own for the library to wait on.
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  // Reads what has arrived of a body here, in large pieces: having the
  // connections' thread read each 64 KiB cost two thread switches a piece,
  // 3 to 5 ms of a held print's 35 for a picture of megabytes. Only when
  // nothing has arrived does the loop wait for more. The loop reads the
  // socket only when asked to (Step::read), and closes it only once `gone`
  // is set under the lock held here, so the two never read it at once.
  void read_arrived() {
    c_->in.clear();
    c_->taken = 0;
    read_arrived(c_->in, HANDLER_READ_PIECE);
  }

  // Appends to `to` what has arrived, at most `most` bytes; the count. Only
  // what has arrived is asked for, so that `to` grows by what came, not by
  // what was asked.
  size_t read_arrived(std::string& to, size_t most) {
    if (!c_->in_body || c_->gone) return 0;
    asio::error_code ec;
    size_t ready = std::min(most, c_->sock.available(ec));
    // An error, the end of the input included, is the loop's to find.
    if (ec || ready == 0) return 0;
    size_t at = to.size();
    to.resize(at + ready);
    size_t n = c_->sock.read_some(asio::buffer(to.data() + at, ready), ec);
    to.resize(at + (ec ? 0 : n));
    c_->body_bytes += to.size() - at;
    return to.size() - at;
  }

  // Waits, when nothing is buffered, until input arrives or ends; false
  // when it has ended with nothing buffered.
  bool wait_for_input(std::unique_lock<std::mutex>& lock) {
    if (c_->buffered() == 0 && !c_->input_ended) {
      c_->wants_input = true;
      c_->wants_since = Clock::now();
      lock.unlock();
      HandlerPool::Waiting waiting(pool_);
      want_();
      lock.lock();
      c_->changed.wait(lock, [&] { return c_->buffered() > 0 || c_->input_ended; });
      c_->wants_input = false;
    }
    return c_->buffered() > 0;
  }

  void taken(size_t n) {
    c_->taken += n;
    if (c_->taken == c_->in.size()) {
      c_->in.clear();
      c_->taken = 0;
    }
  }

  std::shared_ptr<Connection> c_;
  HandlerPool& pool_;
  std::function<void()> want_;
  std::function<void()> flush_;
};

}  // namespace

struct ConnectionLoop::Impl {
  using Ptr = std::shared_ptr<Connection>;

  Hooks hooks;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer sweeper{io};
  asio::steady_timer accept_pause{io};
  HandlerPool pool{HANDLER_THREADS, MOST_HANDLER_THREADS, std::chrono::seconds(HANDLER_IDLE_SECONDS)};
  ConnectionSlots slots{MAX_CONNECTIONS_PER_ADDRESS};
  std::list<Ptr> connections;
  size_t limit;
  // The connection accepted beyond the total; no more are accepted while it
  // waits.
  Ptr held_back;
  bool stopping = false;
  std::array<char, 64u << 10> buffer{};

  explicit Impl(Hooks h) : hooks(std::move(h)) {
    size_t files = raise_open_file_limit();
    size_t room = files > 2 * FILES_BESIDE_CONNECTIONS ? files - FILES_BESIDE_CONNECTIONS : files / 2;
    // Each connection is one file; a handler's own files come from the rest.
    limit = std::min(MAX_CONNECTIONS, room);
  }

  // ---- accepting ---------------------------------------------------------

  void accept_next() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket sock) {
      if (stopping) return;
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of files, say: tried again shortly, not at once and for ever.
        spdlog::warn("accepting a connection: {}", ec.message());
        accept_pause.expires_after(SWEEP_EVERY);
        accept_pause.async_wait([this](const asio::error_code& e) {
          if (!e && !stopping) accept_next();
        });
        return;
      }
      admit(std::move(sock));
      if (!held_back) accept_next();
    });
  }

  // Lets the connection held back in once there is room, or once one that
  // waits for its next request can be closed for it.
  void make_room() {
    if (!held_back) return;
    Ptr c = std::move(held_back);
    held_back.reset();
    if (connections.size() > limit && !close_longest_idle()) {
      held_back = c;
      return;
    }
    begin(c);
    if (!stopping) accept_next();
  }

  void admit(tcp::socket sock) {
    keep_low_numbers_free(sock);
    auto c = std::make_shared<Connection>(std::move(sock));
    asio::error_code ec;
    auto peer = c->sock.remote_endpoint(ec);
    auto local = c->sock.local_endpoint(ec);
    if (ec) return;
    c->address = peer.address().to_string();
    c->port = peer.port();
    c->local_address = local.address().to_string();
    c->local_port = local.port();
    // Without it every small answer on a kept-alive connection waits ~26 ms.
    c->sock.set_option(tcp::no_delay(true), ec);
    c->sock.non_blocking(true, ec);
    c->since = Clock::now();
    connections.push_front(c);
    c->place = connections.begin();
    c->phase = Connection::Phase::waiting;
    if (connections.size() > limit && !close_longest_idle()) {
      held_back = c;
      return;
    }
    begin(c);
  }

  void begin(const Ptr& c) {
    c->phase = Connection::Phase::idle;
    c->since = Clock::now();
    c->has_slot = slots.take(c->address);
    if (c->has_slot) {
      arm_read(c);
      return;
    }
    // Beyond its address's share: answered at once, its request unread.
    c->out = busy_answer();
    end_after_answer(c);
  }

  // Closes the connection that has waited longest for its next request;
  // false when none waits. One whose request has come but is not read yet
  // does not wait.
  bool close_longest_idle() {
    Ptr idle;
    asio::error_code ec;
    for (const auto& c : connections)
      if (c->phase == Connection::Phase::idle && c->buffered() == 0 && (!idle || c->since < idle->since) &&
          c->sock.available(ec) == 0 && !ec)
        idle = c;
    if (!idle) return false;
    close(idle);
    return true;
  }

  // ---- reading -----------------------------------------------------------

  void arm_read(const Ptr& c) {
    if (c->reading || c->phase == Connection::Phase::closed) return;
    c->reading = true;
    c->sock.async_wait(tcp::socket::wait_read, [this, c](const asio::error_code& ec) {
      c->reading = false;
      if (ec || c->phase == Connection::Phase::closed) return;
      on_readable(c);
    });
  }

  void on_readable(const Ptr& c) {
    asio::error_code ec;
    size_t n = c->sock.read_some(asio::buffer(buffer), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      arm_read(c);
      return;
    }
    if (c->phase == Connection::Phase::draining) {
      c->drained += n;
      if (ec || c->drained >= DRAIN_BYTES) close(c);
      else arm_read(c);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(c->m);
      if (ec) {
        c->input_ended = true;
      } else {
        c->in.append(buffer.data(), n);
        if (c->in_body) c->body_bytes += n;
      }
    }
    c->changed.notify_all();
    if (ec && c->phase == Connection::Phase::idle && c->buffered() == 0) {
      close(c);
      return;
    }
    advance(c);
  }

  enum class Step { wait, read, hand_over, close };

  // Moves a connection on with what it has read.
  void advance(const Ptr& c) {
    bool send_continue = false;
    Step next = step(*c, send_continue);
    if (send_continue) flush(c);
    switch (next) {
      case Step::read: return arm_read(c);
      case Step::hand_over: return hand_over(c);
      case Step::close: return close(c);
      case Step::wait: return;
    }
  }

  // What the connection needs next, by its phase and what it has read.
  Step step(Connection& c, bool& send_continue) {
    using Phase = Connection::Phase;
    std::lock_guard<std::mutex> lock(c.m);
    if (c.phase == Phase::handling)
      // Read on only once the handler has taken what came.
      return c.wants_input && !c.input_ended && c.buffered() == 0 ? Step::read : Step::wait;
    if (c.phase == Phase::idle) {
      if (c.buffered() == 0) return c.input_ended ? Step::close : Step::read;
      c.phase = Phase::head;
      c.since = Clock::now();
    }
    std::string_view input(c.in.data() + c.taken, c.buffered());
    if (c.phase == Phase::head) {
      auto head = scan_head(input);
      if (!head) {
        if (input.size() >= HEAD_LIMIT) c.input_ended = true;
        return c.input_ended ? Step::hand_over : Step::read;
      }
      c.head_size = head->size;
      c.chunked = head->chunked;
      c.read_ahead = hooks.read_ahead(*head);
      c.phase = Phase::body;
      c.in_body = true;
      c.body_start = Clock::now();
      c.body_bytes = c.buffered() - c.head_size;
      if (c.read_ahead > 0 && head->expects_continue) {
        c.continue_sent = send_continue = true;
        c.out += CONTINUE;
      }
    }
    std::string_view body = input.substr(std::min(c.head_size, input.size()));
    bool whole = body.size() >= c.read_ahead || (c.chunked && chunked_body_ends(body));
    return whole || c.input_ended ? Step::hand_over : Step::read;
  }

  // ---- handling ----------------------------------------------------------

  void hand_over(const Ptr& c) {
    c->phase = Connection::Phase::handling;
    bool last = c->served + 1 >= KEEP_ALIVE_MAX_REQUESTS;
    pool.post([this, c, last] {
      LoopStream stream(
          c, pool, [this, c] { asio::post(io, [this, c] { advance(c); }); },
          [this, c] { asio::post(io, [this, c] { flush(c); }); });
      bool close = false;
      bool kept = false;
      try {
        kept = hooks.serve(stream, last, close);
      } catch (const std::exception& e) {
        spdlog::error("serving a request: {}", e.what());
      }
      {
        std::lock_guard<std::mutex> lock(c->m);
        c->answered = true;
        c->close_after = !kept || close || c->input_ended;
        c->flush_posted = true;
      }
      asio::post(io, [this, c] { flush(c); });
    });
  }

  // ---- writing -----------------------------------------------------------

  void flush(const Ptr& c) {
    if (c->writing || c->phase == Connection::Phase::closed) return;
    std::unique_lock<std::mutex> lock(c->m);
    c->flush_posted = false;
    if (c->out.empty()) {
      bool done = c->answered;
      lock.unlock();
      if (done) answered(c);
      return;
    }
    c->on_the_wire.swap(c->out);
    c->out.clear();
    lock.unlock();
    c->changed.notify_all();
    c->writing = true;
    c->wire_sent = 0;
    write_on(c);
  }

  // Writes what is on the wire in pieces; the write time-out counts from
  // the last piece, so that a slow reader of a long answer is not cut off.
  void write_on(const Ptr& c) {
    c->write_since = Clock::now();
    auto rest = asio::buffer(c->on_the_wire) + c->wire_sent;
    c->sock.async_write_some(asio::buffer(rest, WRITE_PIECE), [this, c](const asio::error_code& ec, size_t n) {
      if (c->phase == Connection::Phase::closed) return;
      if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
        c->writing = false;
        close(c);
        return;
      }
      c->wire_sent += n;
      if (c->wire_sent < c->on_the_wire.size()) return write_on(c);
      c->writing = false;
      std::string().swap(c->on_the_wire);
      flush(c);
    });
  }

  // The handler's answer is written: the next request, or the end.
  void answered(const Ptr& c) {
    if (c->phase == Connection::Phase::draining) {
      // The refusal or last answer is out: read and drop what else comes.
      asio::error_code ec;
      c->sock.shutdown(tcp::socket::shutdown_send, ec);
      c->since = Clock::now();
      arm_read(c);
      return;
    }
    std::unique_lock<std::mutex> lock(c->m);
    if (c->close_after) {
      lock.unlock();
      end_after_answer(c);
      return;
    }
    ++c->served;
    c->answered = false;
    c->in_body = false;
    c->continue_sent = false;
    if (c->buffered() == 0) {
      std::string().swap(c->in);
      c->taken = 0;
    }
    lock.unlock();
    c->phase = Connection::Phase::idle;
    c->since = Clock::now();
    advance(c);
  }

  // Writes what is left of the last answer, then drains and closes.
  void end_after_answer(const Ptr& c) {
    c->phase = Connection::Phase::draining;
    c->since = Clock::now();
    {
      std::lock_guard<std::mutex> lock(c->m);
      c->answered = true;
      c->input_ended = true;
      std::string().swap(c->in);
      c->taken = 0;
    }
    c->changed.notify_all();
    flush(c);
  }

  // By value: the caller's pointer may be the one in `connections`.
  void close(Ptr c) {
    if (c->phase == Connection::Phase::closed) return;
    c->phase = Connection::Phase::closed;
    {
      std::lock_guard<std::mutex> lock(c->m);
      c->gone = true;
      c->input_ended = true;
    }
    c->changed.notify_all();
    asio::error_code ec;
    c->sock.shutdown(tcp::socket::shutdown_both, ec);
    c->sock.close(ec);
    if (c->has_slot) slots.give_back(c->address);
    connections.erase(c->place);
    if (c == held_back) held_back.reset();
    if (!stopping) make_room();
  }

  // ---- deadlines ---------------------------------------------------------

  void sweep() {
    sweeper.expires_after(SWEEP_EVERY);
    sweeper.async_wait([this](const asio::error_code& ec) {
      if (ec || stopping) return;
      auto now = Clock::now();
      for (auto it = connections.begin(); it != connections.end();) {
        Ptr c = *it++;
        check(c, now);
      }
      // One of them may have come to wait for its next request.
      make_room();
      sweep();
    });
  }

  void check(const Ptr& c, Clock::time_point now) {
    using Phase = Connection::Phase;
    if (c->writing && now - c->write_since > std::chrono::seconds(WRITE_TIMEOUT_SECONDS)) {
      close(c);
      return;
    }
    switch (c->phase) {
      case Phase::idle:
        if (now - c->since > std::chrono::seconds(KEEP_ALIVE_SECONDS)) close(c);
        return;
      case Phase::head:
        if (now - c->since > HEADER_DEADLINE) cut_off(c);
        return;
      case Phase::body: {
        std::unique_lock<std::mutex> lock(c->m);
        bool late = now > body_deadline(*c, c->body_start);
        lock.unlock();
        if (late) cut_off(c);
        return;
      }
      case Phase::handling: {
        std::unique_lock<std::mutex> lock(c->m);
        if (!c->wants_input || c->input_ended) return;
        bool late = now > body_deadline(*c, c->wants_since);
        if (late) c->input_ended = true;
        lock.unlock();
        if (late) c->changed.notify_all();
        return;
      }
      case Phase::draining:
        if (!c->writing && now - c->since > DRAIN_TIME) close(c);
        return;
      case Phase::waiting:
      case Phase::closed:
        return;
    }
  }

  // When a body that has come so far must have come on: at the pace
  // server.h sets, within its deadline, and no read waiting longer than
  // the read time-out since `waiting_since`.
  static Clock::time_point body_deadline(const Connection& c, Clock::time_point waiting_since) {
    auto until = std::min(c.body_start + BODY_RATE_GRACE + paced(c.body_bytes), c.body_start + BODY_DEADLINE);
    return std::min(until, waiting_since + std::chrono::seconds(READ_TIMEOUT_SECONDS));
  }

  // A request that came too slowly goes over as it stands, without more
  // input: the library answers what it has (400 for a head or body cut
  // short), and the connection ends.
  void cut_off(const Ptr& c) {
    {
      std::lock_guard<std::mutex> lock(c->m);
      c->input_ended = true;
    }
    hand_over(c);
  }

  void shut_down() {
    stopping = true;
    asio::error_code ec;
    acceptor.close(ec);
    sweeper.cancel();
    accept_pause.cancel();
    while (!connections.empty()) close(connections.front());
  }
};

ConnectionLoop::ConnectionLoop(Hooks hooks) : impl_(std::make_unique<Impl>(std::move(hooks))) {}

ConnectionLoop::~ConnectionLoop() {
  stop();
  impl_->pool.stop();
}

int ConnectionLoop::bind(const std::string& host, int port) {
  asio::error_code ec;
  auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return 0;
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (ec) return 0;
#ifndef _WIN32
  // On Windows the option would let a second program take the port too.
  a.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  a.bind(endpoint, ec);
  if (!ec) a.listen(LISTEN_BACKLOG, ec);
  if (ec) {
    a.close(ec);
    return 0;
  }
  return a.local_endpoint(ec).port();
}

socket_t ConnectionLoop::listening_socket() { return impl_->acceptor.native_handle(); }

void ConnectionLoop::run() {
  impl_->accept_next();
  impl_->sweep();
  impl_->io.run();
}

void ConnectionLoop::stop() {
  asio::post(impl_->io, [this] {
    impl_->shut_down();
    impl_->io.stop();
  });
}

size_t ConnectionLoop::max_connections() const { return impl_->limit; }

}  // namespace web
