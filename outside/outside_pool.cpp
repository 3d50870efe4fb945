#include "outside/outside_pool.h"

#include <openssl/ssl.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "outside/certificate_store.h"
#include "outside/sigpipe.h"
#include "outside/watchdog.h"

namespace web {

struct OutsidePool::Origin {
  struct Idle {
    std::unique_ptr<httplib::Client> client;
    std::chrono::steady_clock::time_point since;
  };
  std::list<Idle> idle;  // most recently used last; under the pool's lock
  std::mutex session_m;
  SSL_SESSION* session = nullptr;  // the last one the server gave, owned
  ~Origin() {
    if (session) SSL_SESSION_free(session);
  }
};

struct OutsidePool::Taken {
  Origin* origin;
  std::unique_ptr<httplib::Client> client;  // null: make a new one
};

namespace {

// The origin a client's TLS context belongs to, for the session callbacks.
int origin_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

OutsidePool::Origin* origin_of(const SSL* ssl) {
  return static_cast<OutsidePool::Origin*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), origin_index()));
}

// A session the server handed out (with TLS 1.3, after the handshake, as
// the answer is read) replaces the origin's last one.
int keep_session(SSL* ssl, SSL_SESSION* session) {
  OutsidePool::Origin* origin = origin_of(ssl);
  if (!origin) return 0;
  std::lock_guard<std::mutex> lock(origin->session_m);
  if (origin->session) SSL_SESSION_free(origin->session);
  origin->session = session;
  return 1;  // the reference is ours now
}

// The library makes and connects the TLS object itself; the start of its
// handshake is the one moment left to offer the origin's session.
void offer_session(const SSL* ssl, int where, int) {
  if (!(where & SSL_CB_HANDSHAKE_START) || SSL_get_session(ssl)) return;
  OutsidePool::Origin* origin = origin_of(ssl);
  if (!origin) return;
  std::lock_guard<std::mutex> lock(origin->session_m);
  if (origin->session) SSL_set_session(const_cast<SSL*>(ssl), origin->session);
}

std::unique_ptr<httplib::Client> new_client(const Settings& settings, const OutsideUrl& split,
                                            OutsidePool::Origin& origin) {
  auto client = std::make_unique<httplib::Client>(split.origin);
  if (!client->is_valid()) throw std::runtime_error("cannot make a client for " + split.origin);
  verify_in_handshake(*client, settings, split.host);
  client->set_url_encode(false);  // the target is encoded already
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);  // a request's head and body go out at once
  client->set_follow_location(false);
  if (SSL_CTX* ctx = client->ssl_context()) {
    SSL_CTX_set_ex_data(ctx, origin_index(), &origin);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, keep_session);
    SSL_CTX_set_info_callback(ctx, offer_session);
  }
  return client;
}

void set_timeouts(httplib::Client& client, std::chrono::steady_clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
  if (left.count() < 1) left = std::chrono::microseconds(1);
  auto sec = std::chrono::duration_cast<std::chrono::seconds>(left);
  auto usec = left - sec;
  client.set_connection_timeout(sec.count(), usec.count());
  client.set_read_timeout(sec.count(), usec.count());
  client.set_write_timeout(sec.count(), usec.count());
}

// Closing a TLS connection writes to it: the peer may be gone.
void close_quietly(std::vector<std::unique_ptr<httplib::Client>>& clients) {
  SigpipeBlock quiet;
  clients.clear();
}

}  // namespace

OutsidePool::OutsidePool(std::chrono::milliseconds idle) : idle_(idle) {}

OutsidePool::~OutsidePool() {
  std::vector<std::unique_ptr<httplib::Client>> closing;
  for (auto& [key, origin] : origins_)
    for (auto& i : origin->idle) closing.push_back(std::move(i.client));
  close_quietly(closing);
}

OutsidePool::Taken OutsidePool::take(const Settings& settings, const std::string& origin, const std::string& host) {
  // The same server under another name, or verified against other trust,
  // is another origin: its connections were checked for what they were.
  std::string key = origin + '\n' + host;
  if (origin.rfind("https:", 0) == 0)
    key += '\n' + std::to_string(reinterpret_cast<uintptr_t>(certificate_store(settings)));
  std::vector<std::unique_ptr<httplib::Client>> closing;
  Taken taken{};
  {
    std::lock_guard<std::mutex> lock(m_);
    auto now = std::chrono::steady_clock::now();
    for (auto& [k, o] : origins_)
      while (!o->idle.empty() && now - o->idle.front().since >= idle_) {
        closing.push_back(std::move(o->idle.front().client));
        o->idle.pop_front();
      }
    auto& slot = origins_[key];
    if (!slot) slot = std::make_unique<Origin>();
    taken.origin = slot.get();
    if (!slot->idle.empty()) {
      taken.client = std::move(slot->idle.back().client);
      slot->idle.pop_back();
    }
  }
  close_quietly(closing);
  return taken;
}

void OutsidePool::give_back(Origin& origin, std::unique_ptr<httplib::Client> client) {
  std::vector<std::unique_ptr<httplib::Client>> closing;
  {
    std::lock_guard<std::mutex> lock(m_);
    origin.idle.push_back({std::move(client), std::chrono::steady_clock::now()});
    if (origin.idle.size() > OUTSIDE_KEPT_PER_ORIGIN) {
      closing.push_back(std::move(origin.idle.front().client));
      origin.idle.pop_front();
    }
  }
  close_quietly(closing);
}

OutsideAnswer OutsidePool::send(const Settings& settings, const std::string& url, httplib::Request& req,
                                std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  OutsideUrl split = split_url(url);
  Taken taken = take(settings, split.origin, split.host);
  bool reused = taken.client && taken.client->is_socket_open();
  std::unique_ptr<httplib::Client> client =
      taken.client ? std::move(taken.client) : new_client(settings, split, *taken.origin);

  OutsideAnswer answer;
  bool too_large = false;
  bool answer_began = false;
  req.path = split.target;
  req.response_handler = [&](const httplib::Response&) {
    answer_began = true;
    return true;
  };
  req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
    if (answer.body.size() + n > OUTSIDE_MAX_BODY) {
      too_large = true;
      return false;
    }
    answer.body.append(data, n);
    return true;
  };

  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  bool ok;
  {
    SigpipeBlock quiet;
    Watchdog watchdog(*client, until);
    set_timeouts(*client, until);
    ok = client->send(req, res, error);
    // The library closes a connection whose call failed; sent again, the
    // call goes out on a fresh one.
    if (!ok && reused && !answer_began && !watchdog.fired() &&
        (error == httplib::Error::Read || error == httplib::Error::Write)) {
      res = httplib::Response();
      error = httplib::Error::Success;
      set_timeouts(*client, until);
      ok = client->send(req, res, error);
    }
    if (watchdog.finish()) throw std::runtime_error("no answer within the deadline from " + split.origin);
  }
  if (too_large) throw std::runtime_error("answer too large from " + split.origin);
  if (!ok) throw std::runtime_error("outside call to " + split.origin + " failed: " + httplib::to_string(error));
  answer.status = res.status;
  answer.content_type = res.get_header_value("Content-Type");
  // Kept only when the server keeps it too: otherwise the library has
  // closed it after the answer.
  if (client->is_socket_open()) give_back(*taken.origin, std::move(client));
  return answer;
}

}  // namespace web
