#include "outside/certificate_store.h"

namespace web {

// Follows SSL_CERT_FILE and SSL_CERT_DIR, like the rest of OpenSSL.
void add_system_certificates(X509_STORE* store) { X509_STORE_set_default_paths(store); }

}  // namespace web
