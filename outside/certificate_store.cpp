#include "outside/certificate_store.h"

#include <openssl/ssl.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace web {

namespace {

// Reading the system store costs tens of milliseconds, more than a preview.
struct StoreCache {
  std::mutex m;
  std::map<std::string, X509_STORE*> stores;
  ~StoreCache() {
    for (auto& [key, store] : stores) X509_STORE_free(store);
  }
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

X509_STORE* certificate_store(const Settings& settings) {
  static StoreCache cache;
  std::string key = settings.CA_FILE + '\n' + env("SSL_CERT_FILE") + '\n' + env("SSL_CERT_DIR");
  std::lock_guard<std::mutex> lock(cache.m);
  auto it = cache.stores.find(key);
  if (it != cache.stores.end()) return it->second;
  X509_STORE* store = X509_STORE_new();
  if (!store) throw std::runtime_error("cannot make a certificate store");
  add_system_certificates(store);
  if (!settings.CA_FILE.empty() && X509_STORE_load_file(store, settings.CA_FILE.c_str()) != 1) {
    X509_STORE_free(store);
    throw std::runtime_error("CA_FILE cannot be read: " + settings.CA_FILE);
  }
  cache.stores.emplace(key, store);
  return store;
}

// The library's own check stays off: it would read the system store again
// for each call.
void verify_in_handshake(httplib::Client& client, const Settings& settings, const std::string& host) {
  SSL_CTX* ctx = client.ssl_context();
  if (!ctx) return;
  SSL_CTX_set1_cert_store(ctx, certificate_store(settings));
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An address literal is checked against the certificate's IP entries.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1 &&
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1)
    throw std::runtime_error("cannot check the name " + host);
  client.enable_server_certificate_verification(false);
}

// The library's own check stays on here: a redirect to another host makes a
// new client that copies that switch and nothing of the context, and would
// otherwise verify nothing. When it connects, the library adds the system
// store to the shared one again; those certificates are there already.
void prepare_client(httplib::Client& client, const Settings& settings) {
  SSL_CTX* ctx = client.ssl_context();
  if (!ctx) return;
  SSL_CTX_set1_cert_store(ctx, certificate_store(settings));
  client.enable_server_certificate_verification(true);
}

}  // namespace web
