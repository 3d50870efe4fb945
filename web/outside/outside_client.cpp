#include "web/outside/outside_client.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "web/outside/sigpipe.h"

namespace web {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_escape(std::string& out, unsigned char c) {
  out += '%';
  out += HEX_DIGITS[c >> 4];
  out += HEX_DIGITS[c & 15];
}

// Characters that a query may carry as they are; the rest (blanks, controls,
// bytes of non-ASCII characters, quotes, "#") would break the request line or
// be read as a fragment.
bool allowed_in_query(unsigned char c) {
  if (is_unreserved(c)) return true;
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
      return true;
    default:
      return false;
  }
}

std::string query_encode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (allowed_in_query(c) || (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])))
      out += static_cast<char>(c);
    else
      append_escape(out, c);
  }
  return out;
}

struct SplitUrl {
  std::string origin;  // scheme://host[:port]
  std::string target;  // path and query, as sent in the request line
};

SplitUrl split_url(const std::string& url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) throw std::invalid_argument("not an absolute URL: " + url);
  std::string scheme = url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") throw std::invalid_argument("not an http or https URL: " + url);
  size_t host_begin = scheme_end + 3;
  size_t host_end = url.find_first_of("/?#", host_begin);
  if (host_end == std::string::npos) host_end = url.size();
  if (host_end == host_begin) throw std::invalid_argument("URL without a host: " + url);
  SplitUrl split{url.substr(0, host_end), ""};
  std::string rest = url.substr(host_end);
  size_t fragment = rest.find('#');
  if (fragment != std::string::npos) rest.resize(fragment);
  size_t query = rest.find('?');
  std::string path = url_path_encode(rest.substr(0, query));
  split.target = path.empty() ? "/" : path;
  if (query != std::string::npos) {
    split.target += '?';
    split.target += query_encode(std::string_view(rest).substr(query + 1));
  }
  return split;
}

// Ends the call from another thread when the deadline passes: the library's
// time-outs count per read, so a peer that trickles its answer would hold the
// request thread for ever. stop() shuts the socket down under the client's
// own lock, which wakes the blocked read.
class Watchdog {
 public:
  Watchdog(httplib::Client& client, std::chrono::steady_clock::time_point until)
      : thread_([this, &client, until] {
          SigpipeBlock quiet;  // stop() may close the TLS session
          std::unique_lock<std::mutex> lock(m_);
          if (cv_.wait_until(lock, until, [this] { return done_; })) return;
          fired_ = true;
          lock.unlock();
          client.stop();
        }) {}
  ~Watchdog() { finish(); }

  // Returns true when the deadline passed before the call ended.
  bool finish() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// Reading the system store costs tens of milliseconds, more than a preview;
// so the store of the system plus CA_FILE is read once and shared by every
// call. OpenSSL's system store follows SSL_CERT_FILE and SSL_CERT_DIR, so
// they are part of what a store is kept for.
struct StoreCache {
  std::mutex m;
  std::map<std::string, X509_STORE*> stores;
  ~StoreCache() {
    for (auto& [key, store] : stores) X509_STORE_free(store);
  }
};

X509_STORE* shared_store(const Settings& settings) {
  static StoreCache cache;
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  std::string key = settings.CA_FILE + '\n' + env("SSL_CERT_FILE") + '\n' + env("SSL_CERT_DIR");
  std::lock_guard<std::mutex> lock(cache.m);
  auto it = cache.stores.find(key);
  if (it != cache.stores.end()) return it->second;
  X509_STORE* store = X509_STORE_new();
  if (!store) throw std::runtime_error("cannot make a certificate store");
  X509_STORE_set_default_paths(store);
  if (!settings.CA_FILE.empty() && X509_STORE_load_file(store, settings.CA_FILE.c_str()) != 1) {
    X509_STORE_free(store);
    throw std::runtime_error("CA_FILE cannot be read: " + settings.CA_FILE);
  }
  cache.stores.emplace(key, store);
  return store;
}

// OpenSSL itself checks the chain against the shared store and the name
// against `host` during the handshake, which fails otherwise. The library's
// own check stays off: it would read the system store again for each call.
void verify_in_handshake(httplib::Client& client, const Settings& settings, const std::string& host) {
  SSL_CTX* ctx = client.ssl_context();
  if (!ctx) return;
  SSL_CTX_set1_cert_store(ctx, shared_store(settings));
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An address literal is checked against the certificate's IP entries.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1 &&
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1)
    throw std::runtime_error("cannot check the name " + host);
  client.enable_server_certificate_verification(false);
}

// The host of scheme://host[:port], without brackets or port.
std::string host_of(const std::string& origin) {
  std::string authority = origin.substr(origin.find("://") + 3);
  if (!authority.empty() && authority.front() == '[') return authority.substr(1, authority.find(']') - 1);
  return authority.substr(0, authority.rfind(':') == std::string::npos ? authority.size() : authority.rfind(':'));
}

OutsideAnswer send_call(const Settings& settings, const std::string& url, httplib::Request& req,
                        std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  SplitUrl split = split_url(url);
  httplib::Client client(split.origin);
  if (!client.is_valid()) throw std::runtime_error("cannot make a client for " + split.origin);
  verify_in_handshake(client, settings, host_of(split.origin));
  client.set_url_encode(false);  // the target is encoded already
  client.set_keep_alive(false);
  client.set_follow_location(false);
  auto sec = std::chrono::duration_cast<std::chrono::seconds>(deadline);
  auto usec = std::chrono::duration_cast<std::chrono::microseconds>(deadline - sec);
  client.set_connection_timeout(sec.count(), usec.count());
  client.set_read_timeout(sec.count(), usec.count());
  client.set_write_timeout(sec.count(), usec.count());

  OutsideAnswer answer;
  bool too_large = false;
  req.path = split.target;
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
    Watchdog watchdog(client, until);
    ok = client.send(req, res, error);
    if (watchdog.finish()) throw std::runtime_error("no answer within the deadline from " + split.origin);
  }
  if (too_large) throw std::runtime_error("answer too large from " + split.origin);
  if (!ok) throw std::runtime_error("outside call to " + split.origin + " failed: " + httplib::to_string(error));
  answer.status = res.status;
  answer.content_type = res.get_header_value("Content-Type");
  return answer;
}

}  // namespace

std::string url_path_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool keep = allowed_in_query(c) && c != '?';
    if (c == '%') keep = i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]);
    if (keep)
      out += static_cast<char>(c);
    else
      append_escape(out, c);
  }
  return out;
}

std::string form_encode(const FormFields& fields) {
  auto encode = [](std::string& out, const std::string& text) {
    for (unsigned char c : text) {
      if (is_unreserved(c))
        out += static_cast<char>(c);
      else if (c == ' ')
        out += '+';
      else
        append_escape(out, c);
    }
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    encode(body, name);
    body += '=';
    encode(body, value);
  }
  return body;
}

void prepare_client(httplib::Client& client, const Settings& settings) {
  SSL_CTX* ctx = client.ssl_context();
  if (!ctx) return;
  // The library loads the system store only when no CA file is given, and a
  // CA file given to it replaces the system store; so both go into one
  // store of our own. The library still adds the system store again when
  // it connects: it verifies, so the work is done twice.
  X509_STORE* store = X509_STORE_new();
  if (!store) throw std::runtime_error("cannot make a certificate store");
  X509_STORE_set_default_paths(store);
  if (!settings.CA_FILE.empty() && X509_STORE_load_file(store, settings.CA_FILE.c_str()) != 1) {
    X509_STORE_free(store);
    throw std::runtime_error("CA_FILE cannot be read: " + settings.CA_FILE);
  }
  SSL_CTX_set_cert_store(ctx, store);  // the context owns it from here
  client.enable_server_certificate_verification(true);
}

OutsideAnswer outside_get(const Settings& settings, const std::string& url, std::chrono::milliseconds deadline) {
  httplib::Request req;
  req.method = "GET";
  return send_call(settings, url, req, deadline);
}

OutsideAnswer outside_post(const Settings& settings, const std::string& url, const FormFields& fields,
                           std::chrono::milliseconds deadline) {
  httplib::Request req;
  req.method = "POST";
  if (!fields.empty()) {
    req.body = form_encode(fields);
    req.set_header("Content-Type", "application/x-www-form-urlencoded");
  }
  return send_call(settings, url, req, deadline);
}

}  // namespace web
