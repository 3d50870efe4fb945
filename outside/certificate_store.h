// The certificates that outside services are checked against: the system's
// store plus CA_FILE, read once and shared by every client of the program.
#pragma once

#include <httplib.h>
#include <openssl/x509_vfy.h>

#include <string>

#include "base/settings.h"

namespace web {

// The shared store for these settings. OpenSSL's system store follows
// SSL_CERT_FILE and SSL_CERT_DIR, so a store is kept for each CA_FILE and
// system store location; a running program reads exactly one. Throws when
// CA_FILE is set but cannot be read.
X509_STORE* certificate_store(const Settings& settings);

// For the outside calls: OpenSSL itself checks the chain against the shared
// store and the name against `host` during the handshake. Does nothing to a
// plain http client. The client must not follow redirects.
void verify_in_handshake(httplib::Client& client, const Settings& settings, const std::string& host);

// Certificate verification for a client of our own (the update download),
// against the same shared store. Throws when CA_FILE is set but cannot be
// read. Does nothing to a plain http client.
void prepare_client(httplib::Client& client, const Settings& settings);

// Adds the operating system's trusted roots to `store`: OpenSSL's default
// locations on Linux, the ROOT store of CryptoAPI on Windows (OpenSSL does
// not read it). Per platform: certificate_store_posix/_win32.cpp.
void add_system_certificates(X509_STORE* store);

}  // namespace web
